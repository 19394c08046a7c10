#pragma once
// What decoding a held page through found of its data (WpIdleJudge.h), kept by what the page is
// (WpHeldPicture::Key: the checksum and the size its package's directory declares, and its header),
// not by where it lies: a page judged in one file is judged in a copy of that file, and in the same
// file opened again. Each page is judged once.
//
// The pages found sound are also kept between sessions, in a small file of the program's
// (keepPageVerdictsIn(); the editor keeps it in the data folder), so that a court file judged once
// is never judged again, however busy the machine is when the user exports it. What that file says
// is a hint that spares a page's decoding, never its checksum: every writer compares each page's
// bytes with the checksum of its directory as it reads them (WpPictureReads), and writes none that
// does not read whole, whatever the file says. A file that does not read whole by its own
// checksum, or is of another kind, is taken for empty, and written again from what this session
// finds; pages found damaged are kept for the session only, so that the file can never leave out a
// page without its being judged again.

#include "wordproc/WpHeldPicture.h"

#include <QString>

#include <optional>

namespace wordproc {

// What was found of the page known by `key`: nothing yet, or whether its data decoded sound.
[[nodiscard]] std::optional<bool> pageVerdict(const WpHeldPicture::Key& key);
// Notes what decoding it through found.
void notePageVerdict(const WpHeldPicture::Key& key, bool sound);

// Keeps the pages found sound in the file at `path`, from now on, and takes those it holds (an
// empty path: for the session only). Written through the program's one door for files.
void keepPageVerdictsIn(const QString& path);
// Writes the pages found sound since the file was last written, merged with what another copy of
// the program wrote to it meanwhile; false when that could not be written (they are tried again
// at the next store). Called once the judging has nothing more to do, and as the program ends.
bool storePageVerdicts();
// Whether pages were found sound that the file does not hold yet.
[[nodiscard]] bool pageVerdictsToStore();

// The most pages the file keeps: the newest, some thousands of court files' worth.
inline constexpr int kMostPageVerdictsKept = 200000;

// For the tests: what a new session knows, nothing but what the file holds.
void forgetPageVerdicts();

} // namespace wordproc
