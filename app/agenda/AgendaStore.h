#pragma once
// The agenda's tasks, kept twice: the agenda file "Datos.dat" in the data folder (one fixed
// record per task, with everything a desktop note needs and whether it was shown) and the table
// `agenda` (text, date, time and type, for the printed listings).
//
// The records are held in memory as well, so the once-a-second alarm check costs nothing while
// nothing is due and the file has not changed. The file is locked for the whole run by the first
// copy of the program; a second copy only reads it (and re-reads it when the first one writes),
// until the first one ends: its next write, or a task falling due, takes the agenda over. An
// update writes what its user changed over the task as the file holds it then.
// Every write (an add, an update, a mark, a delete) writes the whole file anew into "Temporal.tmp"
// beside it, flushes it to the disk and renames it over the file: the file is never missing nor
// half written, and is never written through its name, so a second name of it (a hard link made
// by a backup tool) keeps its old contents. A trailing partial record (an interrupted write by an
// older version) is not a task.
//
// The file is the firm's: it is created readable by the user alone, never opened through a
// symbolic link (a link planted at its name would have the agenda read another file), and a file
// far larger than any agenda is refused before it is read; an add that would make it so is
// refused.

#include "AgendaRecord.h"

#include <QDateTime>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

namespace data {
class DataEnvironment;
}

namespace agenda {

// What the agenda window hands over for a task it places.
struct TaskInput {
    QDate fecha;
    QTime hora;
    QString nota; // the prefix already put before the typed text
    QString tipo;
    qint64 foreColor = 0;
    qint64 backColor = kDefaultNoteColor;
    qint32 x = 0; // twips
    qint32 y = 0;
    int size = 300;
    bool sound = false;
};

struct StoreResult {
    bool ok = true;
    QString message; // Spanish, for the user
    // An update not written because another copy stored another note in the task since the user
    // loaded it, while the user changed it too: that note, for the user to choose.
    std::optional<QString> otherNote;
    explicit operator bool() const { return ok; }
    static StoreResult failure(QString m) { return {false, std::move(m)}; }
};

// The most tasks an agenda file may hold: a firm placing a hundred tasks every working day for
// four years stays below it. A larger file is not an agenda (or is a damaged one) and is refused
// whole, before any of it is read.
inline constexpr qint64 kMaxTasks = 100000;
inline constexpr qint64 kMaxFileBytes = kMaxTasks * kRecordLength;

class AgendaStore {
public:
    // folder: the data folder; env: the data environment whose `rsagenda` keeps the table (none:
    // the file alone, as in tools and benchmarks).
    AgendaStore(QString folder, data::DataEnvironment* env);
    ~AgendaStore();

    [[nodiscard]] QString filePath() const;
    // Open and count: creates a missing file, takes the lock when it can, reads every record.
    StoreResult open();
    // Records whose date or flag could not be read are left out of the list; one message tells
    // how many there are.
    [[nodiscard]] QStringList takeWarnings();

    [[nodiscard]] int count() const { return int(records_.size()); }
    // Record n, counted from 1 as in the file.
    [[nodiscard]] const AgendaRecord& record(int n) const { return records_.at(n - 1); }
    [[nodiscard]] const QVector<AgendaRecord>& records() const { return records_; }
    // The record number of the task whose table key is autoId; 0 when none.
    [[nodiscard]] int findByKey(qint64 autoId) const;
    // The record number of that task as the file holds it now, wherever adds and deletes moved it:
    // by its table key, or, for a task that has none, by its contents (its shown mark aside); 0
    // when the agenda no longer has it.
    [[nodiscard]] int find(const AgendaRecord& task) const;
    // How many times the records were read from the file: another copy's change read at an alarm
    // tick counts, so that a window listing them knows to list them again.
    [[nodiscard]] int reads() const { return reads_; }
    [[nodiscard]] bool readOnly() const { return readOnly_; }
    // A copy that only reads the agenda takes it over once the copy that held it has ended;
    // whether it may write it now.
    bool takeOverWhenFree();

    // Adds the task: the table row first (for its key), then the record at the end of the file.
    // The record is returned with its Id and AutoId. A file that holds kMaxTasks records takes
    // no more.
    StoreResult add(const TaskInput& task, AgendaRecord* written = nullptr);
    // Rewrites the task with that table key (found in the file by its key, wherever deletes have
    // moved it; with no key, the record at fallbackNumber), pending again. The table row, when
    // there is one, takes the new text, date, time and type. Given the task as the window showed
    // it (asShown), only what the user changed since is written, over the task as the file holds
    // it now: what another copy of the program stored meanwhile in the fields this user left alone
    // stays. A note that both changed is not written over: the update writes nothing and gives the
    // other copy's note in `otherNote`, unless it is `overruled`, the note the user chose to write
    // over.
    StoreResult update(qint64 autoId, int fallbackNumber, const TaskInput& task,
                       const std::optional<TaskInput>& asShown = std::nullopt,
                       const std::optional<QString>& overruled = std::nullopt);
    // Deletes the task at record number n from the file and its row from the table: both go, or
    // neither does.
    StoreResult remove(int n);
    // Marks record n shown and writes it back. When the write fails the task still counts as
    // shown for the rest of the run (its note is on screen), so it does not fall due again every
    // second; the failure is returned for the user.
    StoreResult markShown(int n);
    // Marks those records shown with one write of the file.
    StoreResult markShown(const QVector<int>& numbers);

    // Record numbers of the tasks due at `now`: pending, dated before now.
    [[nodiscard]] QVector<int> due(const QDateTime& now) const;
    // One alarm tick: re-reads the file when another copy changed it, and answers at once when
    // nothing can be due before the earliest pending task.
    [[nodiscard]] bool mayBeDue(const QDateTime& now);

    // Tests: makes one kind of file step fail, as a full or failing disk would.
    enum class FailingStep { None, Write, Replace };
    static void setFailingStepForTesting(FailingStep step);

private:
    StoreResult reload();
    StoreResult writeAt(int n, const AgendaRecord& r);
    StoreResult replaceWhole(const QByteArray& contents);
    StoreResult refuseWhenReadOnly();
    void takeLock();
    void noteFileState();
    [[nodiscard]] bool fileChanged() const;
    void recomputeNextDue();
    AgendaRecord fill(const TaskInput& task) const;
    // The task as stored, with the fields of `task` that differ from the task as shown.
    AgendaRecord changedOver(const AgendaRecord& stored, const TaskInput& task,
                             const TaskInput& asShown) const;
    [[nodiscard]] bool pending(int index) const;

    QString folder_;
    data::DataEnvironment* env_;
    std::unique_ptr<QLockFile> lock_;
    bool readOnly_ = false; // another copy holds the lock: this one only reads
    QString writeProblem_;  // why the folder took no file when the lock was tried (empty: it did)
    QVector<AgendaRecord> records_;
    QVector<QDateTime> when_; // each record's date and time, read once
    QVector<int> fileIndex_;  // record number in the file of each readable record
    int fileCount_ = 0;       // complete records in the file, readable or not
    QStringList warnings_;
    QString loadFailure_; // why the file could not be read last time (empty: it could)
    // What the file looked like when it was last read or written (size, change time, inode), so
    // that another copy's change is noticed; nullopt when there was no file.
    struct FileState {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
        bool operator==(const FileState&) const = default;
    };
    std::optional<FileState> lastState_;
    // Records marked shown in memory whose mark could not be written (as their shown bytes).
    QSet<QByteArray> shownUnsaved_;
    std::optional<QDateTime> nextDue_;
    int reads_ = 0;
};

// The due rule: pending (flag 0) and dated before now.
[[nodiscard]] bool isDue(const AgendaRecord& r, const QDateTime& now);

} // namespace agenda
