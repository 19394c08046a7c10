#pragma once
// A picture of a large package held where it lies: in the DOCX file it came in, read again when it
// is needed (drawn at a new size, printed, exported, saved). A court file of 450 pages scanned at
// 2 MB each is near a gigabyte of JPEG, which Word moreover compresses again in the package:
// unpacking every page at the open took most of a minute, and holding them all as much memory as
// the file. What is held of each is what its header says (its size in pixels, its colours) and
// where it lies; the screen decodes it at the size it shows it (WpImages.h) and keeps that, within
// a bound.
//
// The package stays open as long as a picture of it is held (in a document, its undo history, a
// copy pasted elsewhere), so that the file replaced by a save, renamed or deleted meanwhile still
// gives the pictures it had. A file changed in place by another program gives the pictures it
// gives; one whose data no longer reads whole as the package's directory declares it (its size and
// its checksum) is damaged, as a damaged picture of any file is: never drawn, never written as the
// picture, and told before a save, a print or an export.

#include <QByteArray>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>

namespace wordproc {

class WpHeldPicture {
public:
    WpHeldPicture() = default;

    [[nodiscard]] bool isNull() const { return !d_; }
    // The name its document knows it by (its resource's).
    [[nodiscard]] QString name() const;
    // "jpeg" (the pictures held so are JPEG).
    [[nodiscard]] QByteArray kind() const;
    // Its size in pixels, from its header.
    [[nodiscard]] QSize size() const;
    // Its bytes up to its data: the segments its header and colours are read from.
    [[nodiscard]] QByteArray head() const;
    // How many bytes it is.
    [[nodiscard]] qint64 byteCount() const;
    // Its bytes, read from the package (the last ones read are kept for a moment: a page drawn at
    // two sizes is read once, unless its file changed since the open). When they no longer read
    // whole as they were, what reads of them, and foundDamaged() says so: a damaged picture is not
    // drawn, and never written as the picture.
    [[nodiscard]] QByteArray bytes() const;
    // Its bytes for one use, as a save or an export that goes over every page once wants them: the
    // last ones read when they are still there, else read from the package and not kept.
    // `whole` says whether they read whole (as foundDamaged() will).
    [[nodiscard]] QByteArray read(bool* whole) const;
    // The same into `room`, made by the caller with a capacity of byteCount() and packedRoom()
    // bytes (a deflated page is read at its end and unpacked in place): a thread that reads
    // pictures for another then allocates nothing, and the memory goes back where it came from.
    [[nodiscard]] QByteArray read(bool* whole, QByteArray room) const;
    [[nodiscard]] qsizetype packedRoom() const;
    // Whether its bytes were found not to read whole when they were last read (false until then).
    [[nodiscard]] bool foundDamaged() const;
    // Whether the file it lies in is as it was when it was opened: its size, the time of its last
    // change, and the time its state last changed, which no program can put back. Once it is not,
    // every page of it is read again before a save, a print or an export asks what it leaves out
    // (lookAtHeldPages(), WpIdleJudge.h): a page that no longer reads whole as the package's
    // directory declares it (its number of bytes and its checksum) is found damaged, and left out.
    // A writer never writes a page that does not read whole as it reads it to write it.
    [[nodiscard]] bool fileAsOpened() const;

    // What the picture is, whatever file it lies in: the checksum and the size the package's
    // directory declares for its bytes, and a digest of its header. A page judged once is known by
    // it (WpPageVerdicts.h) in this file, in another copy of it, in a later session.
    struct Key {
        quint32 crc = 0;
        qint64 size = 0;
        quint64 head = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept {
            return size_t(key.head ^ (quint64(key.crc) << 32) ^ quint64(key.size));
        }
    };
    [[nodiscard]] Key key() const;

    bool operator==(const WpHeldPicture& other) const { return d_ == other.d_; }

    struct Data;

    // A hold that keeps neither the picture nor its package: lock() gives the picture while some
    // document still holds it, else a null one.
    class Weak {
    public:
        Weak() = default;
        explicit Weak(const WpHeldPicture& picture) : d_(picture.d_) {}
        [[nodiscard]] WpHeldPicture lock() const { return WpHeldPicture(d_.lock()); }

    private:
        std::weak_ptr<Data> d_;
    };

    explicit WpHeldPicture(std::shared_ptr<Data> d) : d_(std::move(d)) {}

private:
    std::shared_ptr<Data> d_;
};

// Pictures held at once by all the documents open (for the tests: a closed document gives its
// package back).
[[nodiscard]] int heldPicturesAlive();
// How many times pictures were read from their packages since the program started (for the tests:
// a save reads each page once).
[[nodiscard]] qint64 heldPictureReads();
// How many of those (and of the idle reads) read a page again through the zip library, after what
// was taken from where it lies did not unpack whole to its checksum (a damaged page, or one whose
// packed end is longer than unpacking in place leaves room for).
[[nodiscard]] qint64 heldPictureReadsAgain();
// While one lives, what this thread reads of held pictures is the reading of pages judged while the
// program is idle (WpIdleJudge.h): counted by heldPictureReadsWhileIdle(), not by
// heldPictureReads(), which counts what the user's own work read.
class WpIdleReads {
public:
    WpIdleReads();
    ~WpIdleReads();
    WpIdleReads(const WpIdleReads&) = delete;
    WpIdleReads& operator=(const WpIdleReads&) = delete;
};
[[nodiscard]] qint64 heldPictureReadsWhileIdle();
// How many of those were taken from the file where the entry lies, beside the other threads' reads
// (for the tests: the others go through the zip library one at a time).
[[nodiscard]] qint64 heldPictureReadsWhereTheyLie();

} // namespace wordproc

Q_DECLARE_METATYPE(wordproc::WpHeldPicture)
