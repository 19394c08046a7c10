#include "AgendaStore.h"

#include "data/DataEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace agenda {

namespace {

const char* const kFileName = "Datos.dat";
const char* const kTempName = "Temporal.tmp";

QString numberText(qint64 v) {
    return QString::number(v);
}

StoreResult fileError(const QString& what, const QFile& f) {
    return StoreResult::failure(QStringLiteral("No se pudo %1 el archivo de la agenda (%2): %3")
                                    .arg(what, QDir::toNativeSeparators(f.fileName()), f.errorString()));
}

} // namespace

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
        readOnly_ = !lock_->tryLock(0);
    }
    QFile f(filePath());
    if (!f.exists() && !readOnly_) {
        if (!f.open(QIODevice::WriteOnly)) return fileError(QStringLiteral("crear"), f);
        f.close();
    }
    return reload();
}

StoreResult AgendaStore::reload() {
    records_.clear();
    when_.clear();
    fileIndex_.clear();
    fileCount_ = 0;
    QFile f(filePath());
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) return fileError(QStringLiteral("leer"), f);
        const QByteArray all = f.readAll();
        // Only whole records count: a partial one at the end is what an interrupted write left.
        fileCount_ = int(all.size() / kRecordLength);
        records_.reserve(fileCount_);
        when_.reserve(fileCount_);
        fileIndex_.reserve(fileCount_);
        for (int n = 1; n <= fileCount_; ++n) {
            AgendaRecord r = AgendaRecord::decode(all.mid(qsizetype(n - 1) * kRecordLength, kRecordLength));
            const auto when = r.when();
            if (!when || !r.flagReadable()) {
                warnings_ << QStringLiteral("La tarea %1 de la agenda tiene una fecha o una marca ilegible "
                                            "(\"%2\"); no se la muestra ni se la borra.")
                                 .arg(n)
                                 .arg(r.FechaHora.trimmed() + QLatin1Char(' ') + r.Flag.trimmed());
                continue;
            }
            records_.append(std::move(r));
            when_.append(*when);
            fileIndex_.append(n);
        }
    }
    noteFileState();
    recomputeNextDue();
    return {};
}

void AgendaStore::noteFileState() {
    const QFileInfo info(filePath());
    lastSize_ = info.exists() ? info.size() : -1;
    lastModified_ = info.exists() ? info.lastModified() : QDateTime();
}

bool AgendaStore::fileChanged() const {
    const QFileInfo info(filePath());
    const qint64 size = info.exists() ? info.size() : -1;
    return size != lastSize_ || (info.exists() && info.lastModified() != lastModified_);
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

StoreResult AgendaStore::refuseWhenReadOnly() const {
    if (!readOnly_) return {};
    return StoreResult::failure(QStringLiteral("La agenda está abierta en otra copia del programa: aquí solo "
                                               "puede consultarse. Cierre la otra copia para modificarla."));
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
    QFile f(filePath());
    if (!f.open(QIODevice::ReadWrite)) return fileError(QStringLiteral("escribir"), f);
    const QByteArray bytes = r.encode();
    if (!f.seek(qint64(fileNumber - 1) * kRecordLength) || f.write(bytes) != bytes.size() || !f.flush())
        return fileError(QStringLiteral("escribir"), f);
    f.close();
    noteFileState();
    return {};
}

StoreResult AgendaStore::add(const TaskInput& task, AgendaRecord* written) {
    if (auto r = refuseWhenReadOnly(); !r) return r;
    if (fileChanged()) (void)reload();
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
    // A partial record that was at the end is overwritten; anything past it is cut off.
    {
        QFile f(filePath());
        if (f.size() > qint64(fileNumber) * kRecordLength) (void)f.resize(qint64(fileNumber) * kRecordLength);
    }
    if (written) *written = rec;
    return reload();
}

StoreResult AgendaStore::update(qint64 autoId, int fallbackNumber, const TaskInput& task) {
    if (auto r = refuseWhenReadOnly(); !r) return r;
    if (fileChanged()) (void)reload();
    int n = findByKey(autoId);
    if (n == 0 && autoId <= 0) n = fallbackNumber;
    if (n < 1 || n > records_.size())
        return StoreResult::failure(
            QStringLiteral("La tarea que se estaba editando ya no está en la agenda."));
    AgendaRecord rec = fill(task);
    rec.Id = records_[n - 1].Id;
    rec.AutoId = records_[n - 1].AutoId;
    if (env_ && autoId > 0) {
        data::Recordset& rs = env_->rsagenda();
        if (auto r =
                data::ReopenRecordset(rs, QStringLiteral("select * from agenda where autoid = ?"), {autoId});
            !r.ok())
            return StoreResult::failure(r.message());
        if (rs.recordCount() > 0) {
            for (const auto& [name, value] : {std::pair<const char*, QVariant>{"Nota", task.nota},
                                              {"fecha", task.fecha},
                                              {"hora", formatHora(task.hora)},
                                              {"tipo", task.tipo}})
                if (auto r = rs.setValue(QString::fromLatin1(name), value); !r.ok()) {
                    rs.cancelUpdate();
                    return StoreResult::failure(QStringLiteral("No se pudo actualizar la tarea: ") +
                                                r.message());
                }
            if (auto r = rs.update(); !r.ok()) {
                rs.cancelUpdate();
                return StoreResult::failure(QStringLiteral("No se pudo actualizar la tarea: ") + r.message());
            }
        }
    }
    if (auto r = writeAt(fileIndex_[n - 1], rec); !r) return r;
    records_[n - 1] = rec;
    when_[n - 1] = QDateTime(task.fecha, QTime(task.hora.hour(), task.hora.minute()));
    recomputeNextDue();
    return {};
}

StoreResult AgendaStore::markShown(int n) {
    if (n < 1 || n > records_.size()) return StoreResult::failure(QStringLiteral("No existe esa tarea."));
    AgendaRecord rec = records_[n - 1];
    rec.Flag = QStringLiteral("1");
    if (!readOnly_)
        if (auto r = writeAt(fileIndex_[n - 1], rec); !r) return r;
    records_[n - 1] = rec;
    recomputeNextDue();
    return {};
}

StoreResult AgendaStore::remove(int n) {
    if (auto r = refuseWhenReadOnly(); !r) return r;
    if (n < 1 || n > records_.size()) return StoreResult::failure(QStringLiteral("No existe esa tarea."));
    const int fileNumber = fileIndex_[n - 1];
    const qint64 key = records_[n - 1].autoId();
    const QString tempPath = QDir(folder_).filePath(QString::fromLatin1(kTempName));
    QFile::remove(tempPath); // what an interrupted delete left behind
    QByteArray all;
    {
        QFile f(filePath());
        if (!f.open(QIODevice::ReadOnly)) return fileError(QStringLiteral("leer"), f);
        all = f.readAll();
    }
    const int whole = int(all.size() / kRecordLength);
    QByteArray kept;
    kept.reserve(all.size());
    for (int i = 1; i <= whole; ++i)
        if (i != fileNumber) kept.append(all.mid(qsizetype(i - 1) * kRecordLength, kRecordLength));
    {
        QFile temp(tempPath);
        if (!temp.open(QIODevice::WriteOnly) || temp.write(kept) != kept.size() || !temp.flush())
            return fileError(QStringLiteral("escribir"), temp);
        temp.close();
    }
    if (env_ && key > 0) {
        data::Recordset& rs = env_->rsagenda();
        if (auto r = data::ReopenRecordset(rs, QStringLiteral("delete from agenda where autoid = ?"), {key});
            !r.ok()) {
            QFile::remove(tempPath);
            return StoreResult::failure(QStringLiteral("No se pudo borrar la tarea: ") + r.message());
        }
        (void)data::ReopenRecordset(rs, QStringLiteral("select * from agenda"));
    }
    // rename(2) replaces the file in one step: there is always a whole agenda file on disk.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(filePath()).constData()) != 0)
        return StoreResult::failure(QStringLiteral("No se pudo reemplazar el archivo de la agenda."));
    return reload();
}

} // namespace agenda
