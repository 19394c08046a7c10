#pragma once
// The pages of a scanned court file judged while the user reads it. The open reads none of a court
// file's pages (WpHeldPicture.h); a print or an export leaves out, and asks about once before it
// goes, every page it cannot show: one that no longer reads whole from its file, and one damaged
// inside its JPEG data, which only decoding it through tells (picturesDecode(), WpImages.h). For
// 450 pages that decoding is some ten seconds of a processor, against the seconds the export's own
// writing takes. Once a court file is open, its pages are judged here, a page at a time, on
// threads of a low priority: they take the processor after the program's other threads and the
// user's other programs, but not only when the machine is idle (on a machine busy with other
// programs there is no idle time). What a page is found to be is kept by what it is
// (WpPageVerdicts.h): a page is judged once, in this session and, found sound, in the next ones.
//
// A print or an export judges the pages not judged yet before it goes (lookAtHeldPages()), on the
// machine's cores at the program's own priority, while the judging here takes no new page; a page
// being judged here then is waited for, never judged twice. Each page judged is read whole into
// memory of its own: here and in that look, only as many pages are judged at once as some
// megabytes hold (two at least), however many cores the machine has, so that what a job holds
// does not grow with them. A document closed takes its pages out of
// the judging: what is waiting holds none of them.

#include "wordproc/WpHeldPicture.h"

#include <QList>

#include <functional>

namespace wordproc {

// Gives `pages` (a document's held JPEG pages, in its order) to be judged while the user reads.
void judgeHeldPagesWhileIdle(const QList<WpHeldPicture>& pages);

// What a save, a print or an export must know of `pages` before it goes, found now on threads at
// the program's own priority: each page held in a file changed since it was opened is read again
// (whether it still reads whole: WpHeldPicture::fileAsOpened()), and with `judge` each page not
// judged yet is read and decoded through (pictureVerdict()). False when `keepGoing`, told how many
// pages are done of how many, stopped it.
[[nodiscard]] bool lookAtHeldPages(const QList<WpHeldPicture>& pages, bool judge,
                                   const std::function<bool(int done, int total)>& keepGoing = {});

// While one lives, no page is taken for judging while idle (one being judged ends first).
class WpIdleJudgingHeld {
public:
    WpIdleJudgingHeld();
    ~WpIdleJudgingHeld();
    WpIdleJudgingHeld(const WpIdleJudgingHeld&) = delete;
    WpIdleJudgingHeld& operator=(const WpIdleJudgingHeld&) = delete;
};

// The niceness of the judges while the user reads: below the program's other threads, which the
// user waits for, but never of the idle class, which a busy machine never serves.
inline constexpr int kIdleJudgesNiceness = 10;

// For the tests, which run beside others on a loaded machine: the judges take their turn at the
// program's own priority. Set before the first pages are given.
void setIdleJudgesTakeTheirTurn(bool on);

// The cores the pages are judged and read ahead on: the machine's (QThread::idealThreadCount()), or
// those the tests set.
[[nodiscard]] int coresForPages();
// For the tests: the pages are judged and read ahead as on a machine of `cores` cores (0: this
// machine's own), so that what a job holds on a machine of many cores is seen on any.
void setCoresForPages(int cores);

// For the tests and the benchmarks: waits, at most `ms` milliseconds, until no page waits to be
// judged nor is being judged; whether it came to that.
[[nodiscard]] bool idleJudgingDone(int ms);
// How many pages were judged while idle since the program started.
[[nodiscard]] qint64 pagesJudgedWhileIdle();
// How many pages were judged by prints and exports before they went since the program started.
[[nodiscard]] qint64 pagesJudgedBeforeAJob();

} // namespace wordproc
