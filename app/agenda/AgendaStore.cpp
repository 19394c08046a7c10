#include "AgendaStore.h"

#include "data/DataEnvironment.h"
#include "data/PrivateFiles.h"
#include "data/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace agenda {

namespace {

const char* const kFileName = "Datos.dat";
const char* const kTempName = "Temporal.tmp";
// Where a record keeps its flag: right after the 20 characters of its date and time.
constexpr qsizetype kFlagOffset = 20;

AgendaStore::FailingStep g_failingStep = AgendaStore::FailingStep::None;

QString numberText(qint64 v) {
    return QString::number(v);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What the system reported, in the user's words: the system's own text is in English.
QString systemError(int error) {
    return data::systemErrorText(error, QStringLiteral("la carpeta de datos"));
}

StoreResult fileError(const QString& what, const QString& path, int error) {
    // A step that writes leaves the agenda as it was: the file is replaced only once written whole.
    const bool writing = what != QLatin1String("leer");
    return StoreResult::failure(
        QStringLiteral("No se pudo %1 el archivo de la agenda (%2): %3.%4")
            .arg(what, native(path), systemError(error),
                 writing ? QStringLiteral(" La agenda quedó como estaba.") : QString()));
}

// The agenda writes its file anew under the name "Temporal.tmp" beside it: something it cannot
// remove standing there (a folder someone made, a file of another user) stops every write.
StoreResult temporaryInTheWay(const QString& tempPath) {
    struct stat st {};
    if (::lstat(QFile::encodeName(tempPath).constData(), &st) != 0) return {};
    const QString folder = native(QFileInfo(tempPath).absolutePath());
    return StoreResult::failure(
        S_ISDIR(st.st_mode)
            ? QStringLiteral(
                  "La agenda no pudo guardar: en la carpeta de datos (%1) hay una carpeta llamada "
                  "\"Temporal.tmp\", el nombre con que la agenda escribe su archivo. Cámbiele el nombre "
                  "o muévala a otro lugar; la agenda quedó como estaba.")
                  .arg(folder)
            : QStringLiteral(
                  "La agenda no pudo guardar: en la carpeta de datos (%1) hay un archivo llamado "
                  "\"Temporal.tmp\" que la agenda no puede reemplazar (el nombre con que escribe su "
                  "archivo). Cámbiele el nombre o muévalo a otro lugar; la agenda quedó como estaba.")
                  .arg(folder));
}

// A write of the agenda that failed: what stood in the way, or what the system reported.
StoreResult writeFailure(const QString& path, const QString& tempPath, int error) {
    if (error == EEXIST || error == EISDIR || error == EPERM || error == EACCES)
        if (StoreResult inTheWay = temporaryInTheWay(tempPath); !inTheWay) return inTheWay;
    return fileError(QStringLiteral("escribir"), path, error);
}

// Whether the folder takes a new file: 0, or what the system reported when one byte was written
// and flushed (a read-only folder or disk refuses the file, a full disk the byte).
int writeProbe(const QString& folder) {
    const QByteArray name =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".agenda-prueba-%1").arg(::getpid())));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    if (::write(fd, "x", 1) != 1 || ::fsync(fd) != 0) error = errno != 0 ? errno : EIO;
    ::close(fd);
    (void)::unlink(name.constData());
    return error;
}

StoreResult linkRefused(const QString& path) {
    return StoreResult::failure(
        QStringLiteral("El archivo de la agenda (%1) es un enlace a otro archivo: la agenda no lo abre ni "
                       "lo modifica. Reemplace el enlace por el archivo mismo.")
            .arg(native(path)));
}

StoreResult notAFile(const QString& path) {
    return StoreResult::failure(
        QStringLiteral("%1 no es un archivo común: la agenda no lo abre.").arg(native(path)));
}

StoreResult tooLarge(const QString& path, qint64 size) {
    return StoreResult::failure(
        QStringLiteral("El archivo de la agenda (%1) ocupa %2 MB, mucho más que cualquier agenda (a lo "
                       "sumo %3 tareas, %4 MB): no se lo abre. Revíselo o retírelo de la carpeta de "
                       "datos; la agenda empezará entonces un archivo nuevo.")
            .arg(native(path))
            .arg(size / (1024 * 1024))
            .arg(kMaxTasks)
            .arg(kMaxFileBytes / (1024 * 1024)));
}

// Opens the agenda file itself, never a symbolic link at its name, and only when it is a regular
// file of an agenda's size. A second name of the file (a hard link a backup tool made) is no harm:
// the agenda is only read through it, and every write replaces the name (see replaceWhole), so the
// other name keeps what it held. O_NONBLOCK keeps a FIFO planted at the name from blocking the
// window; it has no effect on a regular file.
struct OpenedFile {
    int fd = -1;
    qint64 size = 0;
    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (fd >= 0) ::close(fd);
    }
};

StoreResult openAgendaFile(const QString& path, int flags, OpenedFile* out) {
    const QByteArray name = QFile::encodeName(path);
    out->fd = ::open(name.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (out->fd < 0) {
        const int error = errno;
        if (error == ELOOP) return linkRefused(path);
        return fileError(flags == O_RDONLY ? QStringLiteral("leer") : QStringLiteral("escribir"), path,
                         error);
    }
    struct stat st {};
    if (::fstat(out->fd, &st) != 0) return fileError(QStringLiteral("leer"), path, errno);
    if (!S_ISREG(st.st_mode)) return notAFile(path);
    if (st.st_size > kMaxFileBytes) return tooLarge(path, st.st_size);
    out->size = st.st_size;
    return {};
}

// The whole file, read through the descriptor that was checked (never more than the bound, even
// when the file grows while it is read).
StoreResult readAgendaFile(const QString& path, QByteArray* bytes) {
    OpenedFile f;
    if (auto r = openAgendaFile(path, O_RDONLY, &f); !r) return r;
    bytes->resize(qsizetype(f.size));
    qsizetype done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(f.fd, bytes->data() + done, size_t(bytes->size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fileError(QStringLiteral("leer"), path, errno);
        if (n == 0) break; // shortened meanwhile
        done += n;
    }
    bytes->resize(done);
    return {};
}

// rename(2) replaces the name in one step, whatever stood there (a link included, which is
// replaced, not followed): there is always a whole agenda file on disk.
bool replaceFile(const QString& from, const QString& to) {
    if (g_failingStep == AgendaStore::FailingStep::Replace) {
        errno = EIO;
        return false;
    }
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The temporary copy is created new (never through a leftover link) and readable by the user
// alone, so the agenda file that replaces the old one is too.
bool writeTemporary(const QString& path, const QByteArray& bytes) {
    (void)::unlink(QFile::encodeName(path).constData()); // what an interrupted delete left behind
    if (g_failingStep == AgendaStore::FailingStep::Write) {
        errno = EIO;
        return false;
    }
    return data::privatefiles::createExclusive(path, bytes);
}

// The folder's entry of a replaced file reaches the disk with it.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A record's bytes as they are once it is marked shown: what identifies it in shownUnsaved_.
QByteArray shownBytes(AgendaRecord r) {
    r.Flag = QStringLiteral("1");
    return r.encode();
}

} // namespace

void AgendaStore::setFailingStepForTesting(FailingStep step) {
    g_failingStep = step;
}

bool isDue(const AgendaRecord& r, const QDateTime& now) {
    if (!r.flagReadable() || r.number(r.Flag) != 0) return false;
    const auto when = r.when();
    return when && *when < now;
}

AgendaStore::AgendaStore(QString folder, data::DataEnvironment* env)
    : folder_(std::move(folder)), env_(env) {}

AgendaStore::~AgendaStore() = default;

QString AgendaStore::filePath() const {
    return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

QStringList AgendaStore::takeWarnings() {
    QStringList w;
    w.swap(warnings_);
    return w;
}

StoreResult AgendaStore::open() {
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(filePath() + QStringLiteral(".lck"));
        lock_->setStaleLockTime(0); // held for the whole run; a dead holder's lock is taken over
        takeLock();
        if (!writeProblem_.isEmpty()) warnings_ << writeProblem_;
    }
    const QString path = filePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT) return fileError(QStringLiteral("leer"), path, errno);
        // A folder that takes no file lists no task until it does.
        if (!readOnly_ && writeProblem_.isEmpty() && !data::privatefiles::createIfMissing(path))
            return fileError(QStringLiteral("crear"), path, errno);
    }
    return reload();
}

// The lock is taken by the first copy of the program for its whole run. When it cannot be taken,
// the folder says why: a folder that takes a new file is locked by another copy, and this one only
// reads; one that takes none (read-only, a full disk) is told for what it is, and the lock is tried
// again before each write.
void AgendaStore::takeLock() {
    if (data::privatefiles::tryLock(*lock_)) {
        writeProblem_.clear();
        return;
    }
    const QString folder = native(QFileInfo(filePath()).absolutePath());
    if (const int error = writeProbe(folder_); error != 0) {
        const QString until =
            QStringLiteral("La agenda se muestra, pero no se podrán colocar, cambiar ni borrar "
                           "tareas, ni marcar las notas ya mostradas, hasta que %1.");
        writeProblem_ =
            error == ENOSPC || error == EDQUOT
                ? QStringLiteral("El disco de la carpeta de datos (%1) está lleno. ").arg(folder) +
                      until.arg(QStringLiteral("se libere espacio en él"))
            : error == EROFS || error == EACCES || error == EPERM
                ? QStringLiteral("La carpeta de datos (%1) no admite escritura: %2. ")
                          .arg(folder, systemError(error)) +
                      until.arg(QStringLiteral("se pueda escribir en ella"))
                : QStringLiteral("No se puede escribir en la carpeta de datos (%1): %2. ")
                          .arg(folder, systemError(error)) +
                      until.arg(QStringLiteral("se pueda escribir en ella"));
        return;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        readOnly_ = true;
        return;
    }
    writeProblem_ =
        QStringLiteral("No se pudo tomar el archivo de bloqueo de la agenda (%1.lck) aunque la carpeta "
                       "de datos admite escritura; se lo intentará de nuevo al guardar.")
            .arg(native(filePath()));
}

StoreResult AgendaStore::reload() {
    ++reads_;
    records_.clear();
    when_.clear();
    fileIndex_.clear();
    fileCount_ = 0;
    noteFileState();
    QByteArray all;
    loadFailure_.clear();
    if (lastState_) {
        if (auto r = readAgendaFile(filePath(), &all); !r) {
            // Nothing is listed and nothing is written until the file can be read.
            loadFailure_ = r.message;
            recomputeNextDue();
            return r;
        }
    }
    // Only whole records count: a partial one at the end is what an interrupted write left.
    fileCount_ = int(all.size() / kRecordLength);
    records_.reserve(fileCount_);
    when_.reserve(fileCount_);
    fileIndex_.reserve(fileCount_);
    int unreadable = 0;
    QString firstUnreadable;
    for (int n = 1; n <= fileCount_; ++n) {
        AgendaRecord r = AgendaRecord::decode(all.mid(qsizetype(n - 1) * kRecordLength, kRecordLength));
        const auto when = r.when();
        if (!when || !r.flagReadable()) {
            if (unreadable++ == 0)
                firstUnreadable = QStringLiteral("la %1: \"%2\"")
                                      .arg(n)
                                      .arg(r.FechaHora.trimmed() + QLatin1Char(' ') + r.Flag.trimmed());
            continue;
        }
        // A note shown this run whose mark could not be written stays shown.
        if (!shownUnsaved_.isEmpty() && shownUnsaved_.contains(shownBytes(r))) r.Flag = QStringLiteral("1");
        records_.append(std::move(r));
        when_.append(*when);
        fileIndex_.append(n);
    }
    // However many there are, the user is told once.
    if (unreadable == 1)
        warnings_ << QStringLiteral("Una tarea de la agenda (%1) tiene una fecha o una marca ilegible; no se "
                                    "la muestra ni se la borra.")
                         .arg(firstUnreadable);
    else if (unreadable > 1)
        warnings_ << QStringLiteral(
                         "%1 tareas de la agenda tienen una fecha o una marca ilegible (la primera, "
                         "%2); no se las muestra ni se las borra.")
                         .arg(unreadable)
                         .arg(firstUnreadable);
    recomputeNextDue();
    return {};
}

void AgendaStore::noteFileState() {
    struct stat st {};
    if (::lstat(QFile::encodeName(filePath()).constData(), &st) != 0) {
        lastState_.reset();
        return;
    }
    lastState_ = FileState{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                           quint64(st.st_ino)};
}

bool AgendaStore::fileChanged() const {
    const std::optional<FileState> before = lastState_;
    struct stat st {};
    if (::lstat(QFile::encodeName(filePath()).constData(), &st) != 0) return before.has_value();
    const FileState now{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        quint64(st.st_ino)};
    return !before || !(*before == now);
}

bool AgendaStore::pending(int i) const {
    const QString& f = records_[i].Flag;
    return !f.isEmpty() && f.at(0) == QLatin1Char('0');
}

void AgendaStore::recomputeNextDue() {
    nextDue_.reset();
    for (int i = 0; i < records_.size(); ++i)
        if (pending(i) && (!nextDue_ || when_[i] < *nextDue_)) nextDue_ = when_[i];
}

bool AgendaStore::mayBeDue(const QDateTime& now) {
    if (fileChanged()) (void)reload();
    return nextDue_ && *nextDue_ < now;
}

QVector<int> AgendaStore::due(const QDateTime& now) const {
    QVector<int> out;
    for (int i = 0; i < records_.size(); ++i)
        if (pending(i) && when_[i] < now) out << i + 1;
    return out;
}

int AgendaStore::findByKey(qint64 autoId) const {
    if (autoId <= 0) return 0;
    for (int i = 0; i < records_.size(); ++i)
        if (records_[i].autoId() == autoId) return i + 1;
    return 0;
}

int AgendaStore::find(const AgendaRecord& task) const {
    if (const qint64 key = task.autoId(); key > 0) return findByKey(key);
    AgendaRecord pending = task;
    pending.Flag = QStringLiteral("0");
    const QByteArray wanted = pending.encode();
    for (int i = 0; i < records_.size(); ++i) {
        if (records_[i].autoId() > 0) continue;
        AgendaRecord other = records_[i];
        other.Flag = QStringLiteral("0");
        if (other.encode() == wanted) return i + 1;
    }
    return 0;
}

StoreResult AgendaStore::refuseWhenReadOnly() {
    if (!loadFailure_.isEmpty()) return StoreResult::failure(loadFailure_);
    // A folder that took no file at the open may take one now (space was freed): the lock is
    // taken then, unless another copy took it meanwhile. Otherwise the write itself says why.
    if (!readOnly_ && lock_ && !lock_->isLocked()) takeLock();
    if (takeOverWhenFree()) return {};
    return StoreResult::failure(QStringLiteral("La agenda está abierta en otra copia del programa: aquí solo "
                                               "puede consultarse. Cierre la otra copia para modificarla."));
}

bool AgendaStore::takeOverWhenFree() {
    // The copy that held the agenda may have ended since: this one takes it over then.
    if (readOnly_ && lock_ && data::privatefiles::tryLock(*lock_)) readOnly_ = false;
    return !readOnly_;
}

AgendaRecord AgendaStore::fill(const TaskInput& t) const {
    AgendaRecord r;
    r.FechaHora = formatFechaHora(t.fecha, t.hora);
    r.Flag = QStringLiteral("0");
    r.Nota = t.nota;
    r.Tipo = t.tipo;
    r.ForeColor = numberText(t.foreColor);
    r.BackColor = numberText(t.backColor);
    r.X = numberText(t.x);
    r.Y = numberText(t.y);
    r.Size = numberText(t.size);
    r.Sound = t.sound ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

StoreResult AgendaStore::writeAt(int fileNumber, const AgendaRecord& r) {
    const QString path = filePath();
    QByteArray all;
    // No file at the last look (an agenda never written, on a folder that took no file at the open):
    // the agenda is empty, and the write below makes the file, or says why the disk would not.
    if (lastState_)
        if (auto res = readAgendaFile(path, &all); !res) return res;
    const qsizetype at = qsizetype(fileNumber - 1) * kRecordLength;
    // A partial record that was at the end is overwritten by an added one; nothing stays past it.
    if (fileNumber > fileCount_) all.truncate(std::min(all.size(), at));
    if (all.size() < at) all.append(QByteArray(at - all.size(), ' '));
    all.replace(at, std::min<qsizetype>(kRecordLength, all.size() - at), r.encode());
    if (auto res = replaceWhole(all); !res) return res;
    noteFileState();
    return {};
}

// The file is never written through its name: the new contents are written beside it, flushed to
// the disk, and renamed over it in one step. Another name of the old file (a hard link) keeps the
// old contents, a crash leaves the old file or the new one whole, and a second copy reading the
// file never sees a record half written.
StoreResult AgendaStore::replaceWhole(const QByteArray& contents) {
    const QString path = filePath();
    const QString tempPath = QDir(folder_).filePath(QString::fromLatin1(kTempName));
    if (!writeTemporary(tempPath, contents)) {
        const int error = errno;
        (void)::unlink(QFile::encodeName(tempPath).constData());
        return writeFailure(path, tempPath, error);
    }
    if (!replaceFile(tempPath, path)) {
        const int error = errno;
        (void)::unlink(QFile::encodeName(tempPath).constData());
        return writeFailure(path, tempPath, error);
    }
    syncFolder(folder_);
    return {};
}

StoreResult AgendaStore::add(const TaskInput& task, AgendaRecord* written) {
    if (fileChanged()) (void)reload();
    if (auto r = refuseWhenReadOnly(); !r) return r;
    // One record more would make a file that the next open refuses whole: the add is refused
    // before the table or the file is touched.
    if (fileCount_ >= kMaxTasks)
        return StoreResult::failure(
            QStringLiteral("La agenda ya tiene %1 tareas, las más que caben en su archivo: la tarea nueva no "
                           "se agregó. Borre las tareas que ya no necesite y vuelva a colocarla.")
                .arg(fileCount_));
    const int fileNumber = fileCount_ + 1;
    AgendaRecord rec = fill(task);
    rec.Id = numberText(fileNumber);
    qint64 key = 0;
    if (env_) {
        data::Recordset& rs = env_->rsagenda();
        if (auto r = data::ReopenRecordset(rs, QStringLiteral("select * from agenda")); !r.ok())
            return StoreResult::failure(r.message());
        auto fail = [&rs](const data::DbResult& r) {
            rs.cancelUpdate();
            return StoreResult::failure(QStringLiteral("No se pudo guardar la tarea: ") + r.message());
        };
        if (auto r = rs.addNew(); !r.ok()) return fail(r);
        for (const auto& [name, value] : {std::pair<const char*, QVariant>{"Nota", task.nota},
                                          {"fecha", task.fecha},
                                          {"hora", formatHora(task.hora)},
                                          {"tipo", task.tipo},
                                          {"id", fileNumber}})
            if (auto r = rs.setValue(QString::fromLatin1(name), value); !r.ok()) return fail(r);
        if (auto r = rs.update(); !r.ok()) return fail(r);
        key = rs.value(QStringLiteral("autoid")).toLongLong();
    }
    rec.AutoId = numberText(key);
    if (auto r = writeAt(fileNumber, rec); !r) {
        // The row without its record would print a task the agenda does not have.
        if (env_ && key > 0)
            (void)env_->execute(QStringLiteral("delete from agenda where autoid = ?"), {key});
        return r;
    }
    if (written) *written = rec;
    return reload();
}

StoreResult AgendaStore::update(qint64 autoId, int fallbackNumber, const TaskInput& task,
                                const std::optional<TaskInput>& asShown,
                                const std::optional<QString>& overruled) {
    if (fileChanged()) (void)reload();
    if (auto r = refuseWhenReadOnly(); !r) return r;
    int n = findByKey(autoId);
    if (n == 0 && autoId <= 0) n = fallbackNumber;
    if (n < 1 || n > records_.size())
        return StoreResult::failure(
            QStringLiteral("La tarea que se estaba editando ya no está en la agenda: otro "
                           "usuario o programa la quitó. No se guardó nada."));
    const AgendaRecord& stored = records_[n - 1];
    AgendaRecord rec = fill(task);
    // The table's columns this update writes, with their values.
    QStringList columns{QStringLiteral("Nota"), QStringLiteral("fecha"), QStringLiteral("hora"),
                        QStringLiteral("tipo")};
    QVariantList values{task.nota, task.fecha, formatHora(task.hora), task.tipo};
    if (asShown) {
        // The note as the file would hold it: cut to its field.
        const auto filed = [this](const TaskInput& t) {
            return AgendaRecord::decode(fill(t).encode()).Nota.trimmed();
        };
        const QString mine = filed(task), shown = filed(*asShown), now = stored.Nota.trimmed();
        if (mine != shown && now != shown && now != mine && overruled != now) {
            StoreResult changedElsewhere;
            changedElsewhere.ok = false;
            changedElsewhere.otherNote = now;
            return changedElsewhere;
        }
        rec = changedOver(stored, task, *asShown);
        // The date and time as the record has them now, on 24 hours; the text and the type when
        // the user changed them.
        if (const std::optional<QDateTime> at = rec.when()) {
            values[1] = at->date();
            values[2] = formatHora(at->time());
        }
        const bool changed[] = {task.nota != asShown->nota, true, true, task.tipo != asShown->tipo};
        for (int i = 3; i >= 0; --i)
            if (!changed[i]) {
                columns.removeAt(i);
                values.removeAt(i);
            }
    }
    rec.Id = stored.Id;
    rec.AutoId = stored.AutoId;
    rec.Flag = QStringLiteral("0");
    const std::optional<QDateTime> when = rec.when();
    if (!env_ || autoId <= 0) {
        if (auto r = writeAt(fileIndex_[n - 1], rec); !r) return r;
    } else {
        // The row changes in a transaction committed only once the file has been replaced: a write
        // of the file that fails (a full disk) leaves the row as it was, as the file is.
        StoreResult written;
        bool replaced = false;
        const data::DbResult r = env_->transaction([&]() -> data::DbResult {
            QStringList sets;
            for (const QString& c : columns)
                sets << c + QStringLiteral(" = ?");
            if (!sets.isEmpty())
                if (auto u = env_->execute(QStringLiteral("update agenda set %1 where autoid = ?")
                                               .arg(sets.join(QStringLiteral(", "))),
                                           values + QVariantList{autoId});
                    !u.ok())
                    return u;
            written = writeAt(fileIndex_[n - 1], rec);
            replaced = written.ok;
            return written ? data::DbResult{} : data::DbResult::failure(written.message);
        });
        (void)data::ReopenRecordset(env_->rsagenda(), QStringLiteral("select * from agenda"));
        if (!written) return written;
        if (!r.ok()) {
            // The file was replaced but the row could not change (the commit failed): the record as
            // it was goes back, so that both still hold the same task.
            if (replaced) (void)writeAt(fileIndex_[n - 1], records_[n - 1]);
            return StoreResult::failure(QStringLiteral("No se pudo actualizar la tarea: ") + r.message());
        }
    }
    records_[n - 1] = rec;
    when_[n - 1] = when ? *when : QDateTime(task.fecha, QTime(task.hora.hour(), task.hora.minute()));
    recomputeNextDue();
    return {};
}

AgendaRecord AgendaStore::changedOver(const AgendaRecord& stored, const TaskInput& task,
                                      const TaskInput& asShown) const {
    const AgendaRecord typed = fill(task);
    const AgendaRecord shown = fill(asShown);
    AgendaRecord rec = stored;
    for (QString AgendaRecord::*field :
         {&AgendaRecord::Nota, &AgendaRecord::Tipo, &AgendaRecord::ForeColor, &AgendaRecord::BackColor,
          &AgendaRecord::X, &AgendaRecord::Y, &AgendaRecord::Size, &AgendaRecord::Sound})
        if (typed.*field != shown.*field) rec.*field = typed.*field;
    // The date and the time are one field of the file: each goes over the other as it is stored,
    // written on 24 hours (an older file's "10:29 pm" is the same moment).
    const bool dateChanged = task.fecha != asShown.fecha;
    const bool timeChanged = formatHora(task.hora) != formatHora(asShown.hora);
    const std::optional<QDateTime> was = stored.when();
    rec.FechaHora = formatFechaHora(dateChanged || !was ? task.fecha : was->date(),
                                    timeChanged || !was ? task.hora : was->time());
    return rec;
}

StoreResult AgendaStore::markShown(int n) {
    return markShown(QVector<int>{n});
}

StoreResult AgendaStore::markShown(const QVector<int>& numbers) {
    for (const int n : numbers)
        if (n < 1 || n > records_.size()) return StoreResult::failure(QStringLiteral("No existe esa tarea."));
    if (numbers.isEmpty()) return {};
    // All the marks of one alarm tick go in one replacement of the file, not one each.
    StoreResult written;
    if (!readOnly_) {
        const QString path = filePath();
        QByteArray all;
        written = readAgendaFile(path, &all);
        for (const int n : numbers) {
            const qsizetype at = qsizetype(fileIndex_[n - 1] - 1) * kRecordLength + kFlagOffset;
            if (written && at < all.size()) all[at] = '1';
        }
        if (written) written = replaceWhole(all);
        if (written) noteFileState();
    }
    for (const int n : numbers) {
        AgendaRecord& rec = records_[n - 1];
        rec.Flag = QStringLiteral("1");
        if (!written) shownUnsaved_.insert(rec.encode());
    }
    recomputeNextDue();
    return written;
}

StoreResult AgendaStore::remove(int n) {
    if (auto r = refuseWhenReadOnly(); !r) return r;
    if (n < 1 || n > records_.size()) return StoreResult::failure(QStringLiteral("No existe esa tarea."));
    const int fileNumber = fileIndex_[n - 1];
    const qint64 key = records_[n - 1].autoId();
    const QString path = filePath();
    const QString tempPath = QDir(folder_).filePath(QString::fromLatin1(kTempName));
    QByteArray all;
    if (auto r = readAgendaFile(path, &all); !r) return r;
    const int whole = int(all.size() / kRecordLength);
    QByteArray kept;
    kept.reserve(all.size());
    for (int i = 1; i <= whole; ++i)
        if (i != fileNumber) kept.append(all.mid(qsizetype(i - 1) * kRecordLength, kRecordLength));
    if (!writeTemporary(tempPath, kept)) {
        const int error = errno;
        (void)::unlink(QFile::encodeName(tempPath).constData());
        return writeFailure(path, tempPath, error);
    }
    QString replaceFailure;
    const auto replace = [&] {
        if (replaceFile(tempPath, path)) return true;
        replaceFailure = QStringLiteral("No se pudo reemplazar el archivo de la agenda (%1): %2. La tarea no "
                                        "se borró.")
                             .arg(native(path), systemError(errno));
        (void)::unlink(QFile::encodeName(tempPath).constData());
        return false;
    };
    if (!env_ || key <= 0) {
        if (!replace()) return StoreResult::failure(replaceFailure);
        return reload();
    }
    // The row goes in a transaction that is committed only once the file has been replaced: a
    // failed replace takes the row back, so the task keeps both its record and its row.
    bool replaced = false;
    const data::DbResult r = env_->transaction([&]() -> data::DbResult {
        if (auto d = env_->execute(QStringLiteral("delete from agenda where autoid = ?"), {key}); !d.ok())
            return d;
        if (!replace()) return data::DbResult::failure(replaceFailure);
        replaced = true;
        return {};
    });
    data::Recordset& rs = env_->rsagenda();
    (void)data::ReopenRecordset(rs, QStringLiteral("select * from agenda"));
    if (!r.ok()) {
        // The file was replaced but the row could not go (the commit failed): the old file comes
        // back, so that both still hold the task.
        if (replaced && !(writeTemporary(tempPath, all) && replaceFile(tempPath, path)))
            (void)::unlink(QFile::encodeName(tempPath).constData());
        (void)reload();
        return StoreResult::failure(!replaceFailure.isEmpty()
                                        ? replaceFailure
                                        : QStringLiteral("No se pudo borrar la tarea: ") + r.message());
    }
    return reload();
}

} // namespace agenda
