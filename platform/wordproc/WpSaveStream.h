#pragma once
// A save or an export as it goes out to its file. A scanned court file holds a gigabyte of pages
// where they lie in its package (WpHeldPicture.h); a writer that gathered its file in memory held
// every page twice or three times over. Here a writer makes its file's text with each picture
// left as a hole (WpWrittenFile), which gives the file's size before anything is written; then
// the text goes out with every picture read into its hole as it comes, each once, a few pages
// read ahead on other threads while the writing goes on (WpPictureReads), never more at once.

#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpImages.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QIODevice;

namespace wordproc {

// The pictures a save or an export writes, in the order it writes them: those held where they
// lie are read from their packages ahead of the writing, on threads of their own, at most some
// megabytes of them waiting to be written (and never fewer than one). Each is read once; a
// picture taken out of turn is read when it is taken.
// With `checkBudget`, a held picture's data is also judged as it is read, on the thread that reads
// it (pictureDataSound(): a JPEG's scans decoded through whatever its size, as picturesDecode()
// does; any other's within the budget, in turn), as a print or an export judges what it draws.
class WpPictureReads {
public:
    explicit WpPictureReads(QList<WpPictureBytes> pictures, qint64 checkBudget = -1);
    ~WpPictureReads();
    WpPictureReads(const WpPictureReads&) = delete;
    WpPictureReads& operator=(const WpPictureReads&) = delete;

    struct Read {
        QByteArray bytes;
        bool whole = true; // false: what read of a picture whose bytes no longer read whole
        bool sound = true; // whole, and its data judged sound when it is judged
    };
    // Reads a held picture (into `room`: see WpHeldPicture::read()), judged with `budget` when it is
    // not null.
    [[nodiscard]] static Read readHeld(const WpHeldPicture& held, qint64* budget, QByteArray room = {});
    // Picture i's bytes (i in the order given).
    [[nodiscard]] Read take(qsizetype i);
    // Bytes taken and written, handed back: their memory takes a page read later (a fresh page's
    // memory is given by the system a piece at a time, which costs a gigabyte's export more than
    // reading it).
    void giveBack(QByteArray bytes);
    [[nodiscard]] qsizetype size() const { return pictures_.size(); }
    [[nodiscard]] const WpPictureBytes& picture(qsizetype i) const { return pictures_[i]; }
    // The names of the held pictures found so far not to read whole, or not sound.
    [[nodiscard]] QSet<QString> damaged() const;

    // How many bytes of pictures were read and waiting to be written at most, in all the reads
    // since the program started (for the tests: a save holds a few pages at a time).
    [[nodiscard]] static qint64 mostBytesWaiting();
    static void resetMostBytesWaiting();

private:
    // Waiting; Ready to be read (its memory made); Reading; Read; Taken by the writing.
    enum class State { Waiting, Ready, Reading, Read, Taken };
    struct Slot {
        State state = State::Waiting;
        QByteArray room;   // made for it while it is Ready
        qint64 weight = 0; // what it takes, counted in the bytes waiting until it is taken
        Read read;
        qint64 checkBudget = -1;   // what judging it may spend; -1: not judged
        bool foundDamaged = false; // judged while idle and found damaged inside its data
    };
    // Makes the pictures after the last taken Ready, as far as the bytes waiting allow (the mutex
    // held, on the writing thread).
    void schedule();
    void work();
    bool held(qsizetype i) const { return !pictures_[i].held.isNull(); }
    [[nodiscard]] qint64 sizeOf(qsizetype i) const { return pictures_[i].byteCount(); }

    const QList<WpPictureBytes> pictures_;
    std::vector<Slot> slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    qsizetype next_ = 0; // the first not taken in turn
    qint64 waiting_ = 0; // bytes made ready, being read or read, in the writer's hand, or handed back
    qint64 inHand_ = 0;  // what the page last taken weighs, until it is handed back
    std::vector<QByteArray> givenBack_;
    bool stopping_ = false;
    QSet<QString> damaged_;
    std::vector<std::thread> workers_;
    // The judging while idle waits for an export that judges its pages itself.
    std::optional<WpIdleJudgingHeld> idleJudgingHeld_;
};

// How a picture's bytes go into a file.
enum class WpPictureEncoding {
    Bytes,      // as they are
    SizedBytes, // their number as four bytes (least significant first), then themselves
    HexLines,   // two hexadecimal digits a byte, a line ending after every 64 bytes (RTF)
};

// A file as a writer made it: its bytes, with the pictures it carries left as holes, each filled
// as the file is written.
class WpWrittenFile {
public:
    QByteArray text;

    // A picture at the end of the text so far.
    void picture(const WpPictureBytes& picture, WpPictureEncoding encoding);
    // Puts `head` before all that is written so far.
    void prepend(const QByteArray& head);
    // What the file will be, with every picture as many bytes as it is.
    [[nodiscard]] qint64 size() const;
    [[nodiscard]] bool hasPictures() const { return !holes_.empty(); }

    // Writes the file to `out`, the pictures read as they go; false when `out` refused it,
    // `keepGoing` (told how many pictures are written of how many) said to stop, or a picture held
    // where it lies did not read whole (its checksum): none is written as a picture that it is
    // not, and `notWhole` gets it.
    bool writeTo(QIODevice* out, QSet<QString>* notWhole = nullptr,
                 const std::function<bool(int done, int total)>& keepGoing = {}) const;
    // The whole file in memory (what writeTo() would write).
    [[nodiscard]] QByteArray bytes() const;

private:
    struct Hole {
        qsizetype at; // in text
        WpPictureBytes picture;
        WpPictureEncoding encoding;
    };
    std::vector<Hole> holes_;
};

// Writes a picture's bytes to `out` in `encoding`; false when `out` refused them.
bool writePicture(QIODevice* out, const QByteArray& bytes, WpPictureEncoding encoding);
// How many bytes a picture of `bytes` bytes takes in `encoding`.
[[nodiscard]] qint64 encodedSize(qint64 bytes, WpPictureEncoding encoding);

} // namespace wordproc
