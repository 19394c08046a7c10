// The agenda file and table: the record codec, counting, adding, updating, deleting and marking
// tasks, the due rule, and what a damaged or shared file does.

#include "agenda/AgendaStore.h"
#include "testsupport/TestFirm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace agenda;

namespace {

// A pending record whose values exercise the codec: the date is in the am/pm form, day first, and
// the note holds accents, guillemets and the euro sign, which each take one byte in Windows-1252.
// Several tests write it straight to the file with encode(), so it then has no row in the table.
AgendaRecord sample() {
    AgendaRecord r;
    r.FechaHora = QStringLiteral("03/12/2009 02:05 pm");
    r.Flag = QStringLiteral("0");
    r.Nota = QStringLiteral("Audiencia en el juzgado Nº 5: llevar la cédula «urgente» €");
    r.Tipo = QStringLiteral("Procuracion");
    r.ForeColor = QStringLiteral("255");
    r.BackColor = QStringLiteral("12579839");
    r.X = QStringLiteral("400");
    r.Y = QStringLiteral("0");
    r.Size = QStringLiteral("300");
    r.Sound = QStringLiteral("1");
    r.Id = QStringLiteral("7");
    r.AutoId = QStringLiteral("12");
    return r;
}

// Fields not set here keep the defaults of TaskInput. The update cases further down rely on that:
// the colour 12579839 they expect in the file comes from the default, not from this helper.
TaskInput task(const QString& text, const QDateTime& when, const QString& tipo = QStringLiteral("Civil")) {
    TaskInput t;
    t.fecha = when.date();
    t.hora = when.time();
    t.nota = text;
    t.tipo = tipo;
    return t;
}

// Reads the file from the disk instead of asking the store, so a check on it proves what was
// written and not what the store holds in memory. When the file cannot be opened, the failure is
// recorded and the result is empty.
QByteArray fileBytes(const AgendaStore& s) {
    QFile f(s.filePath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(AgendaRecordTest, RoundTripKeepsAccentsAndFixedWidths) {
    const AgendaRecord r = sample();
    const QByteArray bytes = r.encode();
    // This must stop the test on a wrong size, because the checks below index into the bytes at
    // fixed offsets up to the end of the record.
    ASSERT_EQ(bytes.size(), kRecordLength);
    // Field offsets as laid out in the file.
    EXPECT_EQ(bytes.mid(0, 20), QByteArray("03/12/2009 02:05 pm "));
    // The flag is the single byte after the 20 of the date. The note's 250 bytes then fill offsets
    // 21 to 270, which is why the type starts at 271. markShown is checked through this same
    // offset in other tests.
    EXPECT_EQ(bytes.at(20), '0');
    EXPECT_EQ(bytes.mid(271, 11), QByteArray("Procuracion"));
    EXPECT_EQ(bytes.mid(336, 15), QByteArray("12579839       "));
    EXPECT_EQ(bytes.mid(361, 3), QByteArray("300"));
    // The key is the last field: 373 + 8 = 381, the record length. Values shorter than their field
    // are padded with blanks on the right.
    EXPECT_EQ(bytes.mid(373, 8), QByteArray("12      "));
    // Windows-1252: "º" is one byte 0xBA, "€" is 0x80.
    EXPECT_TRUE(bytes.contains(char(0xBA)));
    EXPECT_TRUE(bytes.contains(char(0x80)));
    const AgendaRecord back = AgendaRecord::decode(bytes);
    // The note is trimmed before comparing because its field is 250 characters wide and the text
    // is far shorter.
    EXPECT_EQ(back.Nota.trimmed(), r.Nota);
    EXPECT_EQ(back.autoId(), 12);
    EXPECT_EQ(back.when(), QDateTime(QDate(2009, 12, 3), QTime(14, 5)));
}

TEST(AgendaRecordTest, LongValuesAreCutToTheirFields) {
    AgendaRecord r = sample();
    r.Nota = QString(300, QLatin1Char('a'));
    r.X = QStringLiteral("123456");
    // The letter takes one byte in Windows-1252 but two in UTF-8. Getting 50 of them back from a
    // 50-byte field shows that the cut is made on the encoded single bytes and splits no
    // character.
    r.Tipo = QStringLiteral("ñ").repeated(60);
    const AgendaRecord back = AgendaRecord::decode(r.encode());
    EXPECT_EQ(back.Nota, QString(250, QLatin1Char('a')));
    EXPECT_EQ(back.X, QStringLiteral("12345"));
    EXPECT_EQ(back.Tipo, QStringLiteral("ñ").repeated(50));
}

TEST(AgendaRecordTest, DatesAreWrittenInOneFixedFormWhateverTheLocale) {
    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // first check, so a failing check cannot leave the United States locale set for the tests that
    // follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 2 January tells the two orders apart: written month first, as that locale does, it would
    // read 01/02/2024. The hour 0 likewise shows that no 12-hour clock is used, which would give
    // 12:07.
    const QString text = formatFechaHora(QDate(2024, 1, 2), QTime(0, 7));
    const QString evening = formatHora(QTime(22, 29));
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("02/01/2024 00:07"));
    EXPECT_EQ(evening, QStringLiteral("22:29")) << "on 24 hours, as the user typed it";
    EXPECT_EQ(parseFechaHora(text), QDateTime(QDate(2024, 1, 2), QTime(0, 7)));
    EXPECT_EQ(formatHora(QTime(12, 30)), QStringLiteral("12:30"));
}

// The 24-hour form the agenda writes and the "am/pm" form of older agenda files and tables read as
// the same moment; what is neither is no time.
TEST(AgendaRecordTest, TimesOfBothFormsReadAsTheSameMoment) {
    // An invalid QTime stands for text that must be refused. The am/pm form takes hours 1 to 12
    // only, so "12:15 am" is 00:15 while "13:00 pm" and "00:10 am" are refused. Hours and minutes
    // need two digits, seconds may follow, and other trailing text is an error.
    const struct {
        const char* text;
        QTime time; // invalid: refused
    } cases[] = {
        {"22:29", QTime(22, 29)},     {"10:29 pm", QTime(22, 29)},
        {"00:15", QTime(0, 15)},      {"12:15 am", QTime(0, 15)},
        {"12:30", QTime(12, 30)},     {"12:30 pm", QTime(12, 30)},
        {"09:05", QTime(9, 5)},       {"09:05 am", QTime(9, 5)},
        {"02:05 p.m.", QTime(14, 5)}, {"23:59:30", QTime(23, 59, 30)},
        {"24:00", QTime()},           {"13:00 pm", QTime()},
        {"00:10 am", QTime()},        {"9:5", QTime()},
        {"22:29 hs", QTime()},        {"", QTime()},
    };
    for (const auto& c : cases) {
        const auto read = parseHora(QString::fromLatin1(c.text));
        // A refused text gives no value, which value_or turns into the invalid QTime of the table,
        // so one comparison covers both the accepted and the refused cases.
        EXPECT_EQ(read.value_or(QTime()), c.time) << c.text;
        const auto dated = parseFechaHora(QStringLiteral("10/05/2024 ") + QString::fromLatin1(c.text));
        // With a date in front, the text must be accepted exactly when its time is. The empty case
        // thus becomes a date followed by a blank, which is no moment: a missing time is not taken
        // as midnight.
        EXPECT_EQ(dated.has_value(), c.time.isValid()) << c.text;
        if (dated) {
            EXPECT_EQ(*dated, QDateTime(QDate(2024, 5, 10), c.time)) << c.text;
        }
    }
    // The shape is right but the day does not exist, so the date must be refused and not rolled
    // over into March.
    EXPECT_FALSE(parseFechaHora(QStringLiteral("31/02/2024 13:00")));
    EXPECT_FALSE(parseFechaHora(QStringLiteral("mañana")));
}

// The moment is passed in, so no clock is involved. At 10:00 a pending task of 09:59 is due and
// one of 10:01 is not; the flag alone then turns the first one off. A task of exactly 10:00 is not
// covered here.
TEST(AgendaRecordTest, DueRule) {
    const QDateTime now(QDate(2024, 5, 10), QTime(10, 0));
    AgendaRecord r = sample();
    r.FechaHora = formatFechaHora(QDate(2024, 5, 10), QTime(9, 59));
    EXPECT_TRUE(isDue(r, now));
    r.Flag = QStringLiteral("1");
    EXPECT_FALSE(isDue(r, now)) << "a shown task is never due again";
    r.Flag = QStringLiteral("0");
    r.FechaHora = formatFechaHora(QDate(2024, 5, 10), QTime(10, 1));
    EXPECT_FALSE(isDue(r, now));
}

// The framework builds a new fixture for each test, so each starts with its own firm, folder and
// empty table. The firm must stay declared before the folder, whose initial value is read from it.
class AgendaStoreTest : public ::testing::Test {
protected:
    app::testing::TestFirm firm;
    QString folder = firm.dir.path();
    const QDateTime past{QDate(2024, 5, 10), QTime(9, 0)};
};

TEST_F(AgendaStoreTest, MissingFileIsCreatedAndFirstTaskIsRecordOne) {
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(s.open().ok);
    EXPECT_TRUE(QFile::exists(s.filePath()));
    EXPECT_EQ(s.count(), 0);
    // add hands back the record as written. Its Id is the record number given when it was added,
    // and its AutoId is the key of the table row, which is what ties the file and the table
    // together.
    AgendaRecord written;
    ASSERT_TRUE(s.add(task(QStringLiteral("Llamar al perito"), past), &written).ok);
    EXPECT_EQ(written.Id.trimmed(), QStringLiteral("1"));
    EXPECT_EQ(written.autoId(), firm.value(QStringLiteral("select max(autoid) from agenda")).toLongLong());
    EXPECT_EQ(firm.value(QStringLiteral("select hora from agenda")).toString(), QStringLiteral("09:00"));
    EXPECT_EQ(fileBytes(s).size(), kRecordLength);
}

TEST_F(AgendaStoreTest, LongTextIsCutInTheFileAndWholeInTheTable) {
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(s.open().ok);
    const QString text = QStringLiteral("x").repeated(300);
    ASSERT_TRUE(s.add(task(text, past)).ok);
    // The 300 characters become 250 in the file while the table keeps them all, so the two copies
    // of a long note legitimately differ. Code that compares them has to allow for the cut.
    EXPECT_EQ(s.record(1).Nota.trimmed().size(), 250);
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString(), text);
}

TEST_F(AgendaStoreTest, DeleteMovesLaterRecordsAndUpdateAfterDeleteWritesTheTaskItMeans) {
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(s.open().ok);
    for (const char* t : {"primera", "segunda", "tercera"})
        ASSERT_TRUE(s.add(task(QString::fromLatin1(t), past)).ok);
    // The key is taken before the delete because record numbers shift: the third task moves from
    // record 3 to record 2, while its key stays the same.
    const qint64 thirdKey = s.record(3).autoId();
    ASSERT_TRUE(s.remove(1).ok);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(fileBytes(s).size(), 2 * kRecordLength);
    EXPECT_EQ(s.record(1).Nota.trimmed(), QStringLiteral("segunda"));
    // After a delete the Id is no longer the position: records 1 and 2 now carry Ids 2 and 3. Code
    // that needs a position must not take it from this field.
    EXPECT_EQ(s.record(1).Id.trimmed(), QStringLiteral("2")) << "moved records keep their Id";
    EXPECT_EQ(s.record(2).Id.trimmed(), QStringLiteral("3"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 2);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Temporal.tmp"))));

    // The third task now stands at record 2; its old record number (3) is past the end.
    ASSERT_TRUE(
        s.update(thirdKey, 3, task(QStringLiteral("tercera, corregida"), past, QStringLiteral("Laboral")))
            .ok);
    // update was given the old number 3 with only 2 records left, and still found the task by its
    // key. Trusting the number would have missed it, and after other deletes could have hit a
    // neighbour.
    EXPECT_EQ(s.record(2).Nota.trimmed(), QStringLiteral("tercera, corregida"));
    EXPECT_EQ(s.record(1).Nota.trimmed(), QStringLiteral("segunda"));
    EXPECT_EQ(s.record(2).autoId(), thirdKey);
    EXPECT_EQ(firm.value(QStringLiteral("select tipo from agenda where autoid = ?"), {thirdKey}).toString(),
              QStringLiteral("Laboral"));
}

TEST_F(AgendaStoreTest, MarkShownAndUpdateMakesItPendingAgain) {
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(s.open().ok);
    ASSERT_TRUE(s.add(task(QStringLiteral("vencida"), past)).ok);
    ASSERT_TRUE(s.add(task(QStringLiteral("futura"), past.addDays(2))).ok);
    const QDateTime now = past.addSecs(60);
    EXPECT_TRUE(s.mayBeDue(now));
    // due gives record numbers counted from 1, not list indexes. The task two days ahead is left
    // out, and mayBeDue agrees with this list both before and after the task is marked.
    EXPECT_EQ(s.due(now), QVector<int>{1});
    ASSERT_TRUE(s.markShown(1).ok);
    EXPECT_TRUE(s.due(now).isEmpty());
    EXPECT_FALSE(s.mayBeDue(now));
    EXPECT_EQ(fileBytes(s).at(20), '1');
    // The same text and time are stored again, yet the task becomes due once more: an update
    // clears the shown mark even when nothing else differs.
    ASSERT_TRUE(s.update(s.record(1).autoId(), 1, task(QStringLiteral("vencida"), past)).ok);
    EXPECT_EQ(s.due(now), QVector<int>{1});
}

TEST_F(AgendaStoreTest, UpdateWithoutTableRowUpdatesTheFileOnly) {
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(s.open().ok);
    ASSERT_TRUE(s.add(task(QStringLiteral("uno"), past)).ok);
    const qint64 key = s.record(1).autoId();
    // The row is deleted behind the store's back. The update must still succeed on the file, and
    // it must not insert a new row to replace the lost one.
    firm.exec(QStringLiteral("delete from agenda"));
    ASSERT_TRUE(s.update(key, 1, task(QStringLiteral("dos"), past)).ok);
    EXPECT_EQ(s.record(1).Nota.trimmed(), QStringLiteral("dos"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 0);
}

TEST_F(AgendaStoreTest, PartialRecordsAndUnreadableRecordsAreNeitherCountedNorLost) {
    AgendaRecord good = sample();
    AgendaRecord badDate = sample();
    badDate.FechaHora = QStringLiteral("12/3/09 2pm");
    AgendaRecord badFlag = sample();
    badFlag.Flag = QStringLiteral("x");
    {
        QFile f(QDir(folder).filePath(QStringLiteral("Datos.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three whole records and half of a fourth: 3 x 381 + 190 = 1333 bytes. Only the first is
        // a task; the second fails on its date and the third on its flag.
        f.write(good.encode() + badDate.encode() + badFlag.encode() + good.encode().left(190));
    }
    // No database is given: opening, counting and deleting work on the file alone.
    AgendaStore s(folder, nullptr);
    ASSERT_TRUE(s.open().ok);
    EXPECT_EQ(s.count(), 1) << "763 + 381 bytes: the partial record is no task";
    const QStringList warnings = s.takeWarnings();
    ASSERT_EQ(warnings.size(), 1) << "one report for both";
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("2 tareas"))) << qPrintable(warnings[0]);
    // Deleting the readable task keeps the two unreadable ones and drops the partial tail.
    ASSERT_TRUE(s.remove(1).ok);
    const QByteArray bytes = fileBytes(s);
    // The comparison is byte for byte: records that cannot be read have to survive a rewrite of
    // the file exactly as they were, so that a damaged task is not lost by deleting another one.
    EXPECT_EQ(bytes, badDate.encode() + badFlag.encode());
    // A file of 571 bytes counts 1.
    QFile f(s.filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(good.encode() + good.encode().left(190));
    // The close flushes the 571 bytes; without it the store could read a file still short of them.
    // Calling open again on the same store then reads the file anew.
    f.close();
    ASSERT_TRUE(s.open().ok);
    EXPECT_EQ(s.count(), 1);
}

TEST_F(AgendaStoreTest, LeftOverTemporaryFileIsReplacedAndSecondCopyOnlyReads) {
    AgendaStore first(folder, firm.env.get());
    ASSERT_TRUE(first.open().ok);
    ASSERT_TRUE(first.add(task(QStringLiteral("uno"), past)).ok);
    ASSERT_TRUE(first.add(task(QStringLiteral("dos"), past)).ok);
    {
        QFile stale(QDir(folder).filePath(QStringLiteral("Temporal.tmp")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("basura");
    }
    AgendaStore second(folder, firm.env.get());
    ASSERT_TRUE(second.open().ok);
    // Opening succeeds while another store holds the agenda, but for reading only. The hold works
    // between two stores of one process too, which lets a single test play both copies.
    EXPECT_TRUE(second.readOnly());
    EXPECT_EQ(second.count(), 2);
    const StoreResult refused = second.add(task(QStringLiteral("tres"), past));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("otra copia")));
    EXPECT_EQ(fileBytes(first).size(), 2 * kRecordLength);

    ASSERT_TRUE(first.remove(2).ok);
    EXPECT_EQ(first.count(), 1);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Temporal.tmp"))));
    // The reading copy sees the change at its next tick.
    (void)second.mayBeDue(past);
    // No second open is needed: mayBeDue rereads a changed file as a side effect, and it is called
    // here for that, its answer being discarded.
    EXPECT_EQ(second.count(), 1);
}

// A copy that found the agenda held by another only reads it; once that copy has ended, the next
// write takes the agenda over, and a copy started after that only reads in its turn.
TEST_F(AgendaStoreTest, ASecondCopyTakesTheAgendaOverOnceTheFirstHasEnded) {
    // Held by pointer so that the first copy can be ended in the middle of the test; destroying
    // the store is what releases the agenda.
    auto first = std::make_unique<AgendaStore>(folder, firm.env.get());
    ASSERT_TRUE(first->open().ok);
    ASSERT_TRUE(first->add(task(QStringLiteral("uno"), past)).ok);
    AgendaStore second(folder, firm.env.get());
    ASSERT_TRUE(second.open().ok);
    EXPECT_TRUE(second.readOnly());
    EXPECT_FALSE(second.takeOverWhenFree()) << "the first copy still holds it";
    EXPECT_FALSE(second.add(task(QStringLiteral("dos"), past)).ok);
    first.reset();
    // The write itself takes the agenda over, with no reopening and no separate call to
    // takeOverWhenFree. It adds to the task the first copy left, hence the count of 2.
    const StoreResult added = second.add(task(QStringLiteral("dos"), past));
    EXPECT_TRUE(added.ok) << qPrintable(added.message);
    EXPECT_FALSE(second.readOnly());
    EXPECT_EQ(second.count(), 2);
    AgendaStore third(folder, firm.env.get());
    ASSERT_TRUE(third.open().ok);
    EXPECT_TRUE(third.readOnly());
    EXPECT_EQ(third.count(), 2);
}

// An update given the task as the window showed it writes what the user changed since, over the
// task as the file and the table hold it now: what another copy stored meanwhile in the other
// fields stays. Each case changes one field here after another copy changed another.
TEST_F(AgendaStoreTest, AnUpdateWritesOnlyWhatTheUserChangedOverWhatWasStoredMeanwhile) {
    const QDateTime when(QDate(2024, 6, 3), QTime(9, 30));
    struct Case {
        const char* name;
        std::function<void(TaskInput&)> thisUser;
        std::function<void(TaskInput&)> otherCopy;
        const char* stored; // FechaHora|Nota|Tipo|BackColor|Size in the file
        const char* row;    // fecha|hora|Nota|tipo in the table
    };
    // Each row starts from the same shown task. In the second one this user changes 09:30 to 16:45
    // and leaves the date alone, so the other copy's 5 June stays and the file ends with
    // 05/06/2024 16:45.
    const Case cases[] = {
        {"text here, type there", [](TaskInput& t) { t.nota = QStringLiteral("Llamar al perito"); },
         [](TaskInput& t) { t.tipo = QStringLiteral("Laboral"); },
         "03/06/2024 09:30|Llamar al perito|Laboral|12579839|300",
         "2024-06-03|09:30|Llamar al perito|Laboral"},
        {"time here, date there", [](TaskInput& t) { t.hora = QTime(16, 45); },
         [](TaskInput& t) { t.fecha = QDate(2024, 6, 5); }, "05/06/2024 16:45|Audiencia|Civil|12579839|300",
         "2024-06-05|16:45|Audiencia|Civil"},
        {"colour here, text and size there", [](TaskInput& t) { t.backColor = 255; },
         [](TaskInput& t) {
             t.nota = QStringLiteral("Audiencia, sala 3");
             t.size = 200;
         },
         "03/06/2024 09:30|Audiencia, sala 3|Civil|255|200", "2024-06-03|09:30|Audiencia, sala 3|Civil"},
        // The text is a long text: written over the other copy's only once the user chose to.
        {"the same text in both: the user's choice", [](TaskInput& t) { t.nota = QStringLiteral("Mía"); },
         [](TaskInput& t) { t.nota = QStringLiteral("Suya"); }, "03/06/2024 09:30|Mía|Civil|12579839|300",
         "2024-06-03|09:30|Mía|Civil"},
        {"the same type in both: the last save", [](TaskInput& t) { t.tipo = QStringLiteral("Penal"); },
         [](TaskInput& t) { t.tipo = QStringLiteral("Laboral"); },
         "03/06/2024 09:30|Audiencia|Penal|12579839|300", "2024-06-03|09:30|Audiencia|Penal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows and file are both cleared so that each case starts at record 1. The previous case's
        // store has already been destroyed at the end of its turn and no longer holds the agenda.
        firm.exec(QStringLiteral("delete from agenda"));
        QFile::remove(QDir(folder).filePath(QStringLiteral("Datos.dat")));
        AgendaStore s(folder, firm.env.get());
        ASSERT_TRUE(s.open().ok);
        TaskInput shown = task(QStringLiteral("Audiencia"), when);
        shown.size = 300;
        ASSERT_TRUE(s.add(shown).ok);
        const qint64 key = s.record(1).autoId();
        TaskInput theirs = shown;
        c.otherCopy(theirs);
        // The other copy is played by the same store: without the shown task as a base, update
        // writes the fields as given.
        ASSERT_TRUE(s.update(key, 1, theirs).ok);
        TaskInput mine = shown;
        c.thisUser(mine);
        StoreResult stored = s.update(key, 1, mine, shown);
        // Only the note asks before overwriting, and only when both sides changed it. The update
        // is then refused and returns the stored text in otherNote; passing that text back is the
        // user's consent. The type changed on both sides goes straight through, the last save
        // winning.
        if (mine.nota != shown.nota && theirs.nota != shown.nota) {
            ASSERT_FALSE(stored.ok);
            ASSERT_EQ(stored.otherNote, std::optional<QString>(theirs.nota));
            EXPECT_EQ(AgendaRecord::decode(fileBytes(s).left(kRecordLength)).Nota.trimmed(), theirs.nota)
                << "nothing is written before the user chose";
            stored = s.update(key, 1, mine, shown, stored.otherNote);
        }
        ASSERT_TRUE(stored.ok);
        const AgendaRecord r = AgendaRecord::decode(fileBytes(s).left(kRecordLength));
        EXPECT_EQ(QStringList({r.FechaHora.trimmed(), r.Nota.trimmed(), r.Tipo.trimmed(),
                               r.BackColor.trimmed(), r.Size.trimmed()})
                      .join(QLatin1Char('|'))
                      .toStdString(),
                  c.stored);
        EXPECT_EQ(firm.value(QStringLiteral("select fecha || '|' || hora || '|' || Nota || '|' || tipo from "
                                            "agenda where autoid = ?"),
                             {key})
                      .toString()
                      .toStdString(),
                  c.row);
    }
}

TEST_F(AgendaStoreTest, ManyUnreadableRecordsAreReportedOnceWithTheirCount) {
    AgendaRecord good = sample();
    AgendaRecord bad = sample();
    bad.FechaHora = QStringLiteral("sin fecha");
    QByteArray bytes = good.encode();
    // The unreadable records stand between two good ones, so the count of 2 also shows that
    // reading goes on past the damage to the last record.
    for (int i = 0; i < 5000; ++i)
        bytes += bad.encode();
    bytes += good.encode();
    {
        QFile f(QDir(folder).filePath(QStringLiteral("Datos.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    AgendaStore s(folder, nullptr);
    ASSERT_TRUE(s.open().ok);
    EXPECT_EQ(s.count(), 2);
    const QStringList warnings = s.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("5000 tareas"))) << qPrintable(warnings[0]);
    // The number is the position in the file with unreadable records counted: the first good
    // record is 1, the first bad one 2.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("la 2"))) << "the first one is named";
}

TEST_F(AgendaStoreTest, LinkedAgendaFileIsRefusedAndItsTargetKept) {
    const QString target = QDir(folder).filePath(QStringLiteral("otro.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sample().encode());
    }
    const QByteArray kept = sample().encode();
    AgendaStore s(folder, firm.env.get());
    ASSERT_TRUE(QFile::link(target, s.filePath()));
    const StoreResult opened = s.open();
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.message.contains(QStringLiteral("enlace"))) << qPrintable(opened.message);
    EXPECT_EQ(s.count(), 0) << "nothing read through the link";
    EXPECT_FALSE(s.add(task(QStringLiteral("nueva"), past)).ok);
    // The refused add must leave no row either, or the table would list a task that the file does
    // not have.
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kept);

    // A dangling link is not followed to create a file either.
    ASSERT_TRUE(QFile::remove(s.filePath()));
    const QString nowhere = QDir(folder).filePath(QStringLiteral("creado-por-la-agenda"));
    ASSERT_TRUE(QFile::link(nowhere, s.filePath()));
    EXPECT_FALSE(s.open().ok);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST_F(AgendaStoreTest, FileFarLargerThanAnyAgendaIsRefusedWithoutReadingIt) {
    // 64 GB, sparse: read whole, it could not even be held in memory.
    const QString path = QDir(folder).filePath(QStringLiteral("Datos.dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sample().encode());
        // Growing the file this way allocates no blocks on a file system with sparse files. 64 x
        // 2^30 bytes is the 65536 MB that the message must name.
        ASSERT_TRUE(f.resize(qint64(64) << 30));
    }
    AgendaStore s(folder, firm.env.get());
    const StoreResult opened = s.open();
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.message.contains(QStringLiteral("65536 MB"))) << qPrintable(opened.message);
    EXPECT_TRUE(s.takeWarnings().isEmpty());
    EXPECT_EQ(s.count(), 0);
    EXPECT_FALSE(s.add(task(QStringLiteral("nueva"), past)).ok);
    EXPECT_EQ(QFileInfo(path).size(), qint64(64) << 30) << "left as it was";

    // At the bound it is still an agenda.
    ASSERT_TRUE(QFile::resize(path, kMaxFileBytes));
    AgendaStore atBound(folder, nullptr);
    EXPECT_TRUE(atBound.open().ok);
    EXPECT_EQ(atBound.count(), 1) << "the one task, the rest blank records that do not read as tasks";
}

TEST_F(AgendaStoreTest, FilesAreTheUsersAloneWhateverTheUmask) {
    // With a mask of 0 the system removes no permission, so what the files end up with is what the
    // program asked for. The mask belongs to the whole process and has to be restored.
    const mode_t saved = ::umask(0);
    AgendaStore s(folder, firm.env.get());
    // Results are kept in variables and asserted after the mask is restored: an ASSERT in between
    // would return early and leave the mask at 0 for later tests.
    const bool opened = s.open().ok;
    const bool added =
        opened && s.add(task(QStringLiteral("uno"), past)).ok && s.add(task(QStringLiteral("dos"), past)).ok;
    const auto created = QFileInfo(s.filePath()).permissions();
    const bool removed = added && s.remove(1).ok; // the file is replaced by Temporal.tmp
    const auto replaced = QFileInfo(s.filePath()).permissions();
    // Every file of the data folder while the agenda is held, its lock file (Datos.dat.lck) too.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    ::umask(saved);
    ASSERT_TRUE(opened && added && removed);
    // Qt reports the owner's rights and the current user's rights separately; both appear because
    // the user running the test owns the files.
    const auto userOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(created, userOnly);
    EXPECT_EQ(replaced, userOnly);
    EXPECT_EQ(s.count(), 1);
    QStringList names;
    for (const QFileInfo& file : files) {
        names << file.fileName();
        EXPECT_EQ(file.permissions(), userOnly) << qPrintable(file.fileName());
    }
    // Makes sure the lock file was in the listing; had it been absent, the loop above would have
    // passed without checking it.
    EXPECT_TRUE(names.contains(QFileInfo(s.filePath()).fileName() + QStringLiteral(".lck")))
        << qPrintable(names.join(QStringLiteral(", ")));
}

// The bound holds for the file a program writes as for the file it reads: the add that would pass
// it is refused before anything is written, and the agenda opens as it was. Files of blank
// records (sparse) stand in for full ones: each blank record counts, unreadable, as a task would.
TEST_F(AgendaStoreTest, AddToAFullAgendaIsRefusedAndTheAgendaStillOpens) {
    const struct {
        qint64 records;
        bool taken;
    } cases[] = {{kMaxTasks - 1, true}, {kMaxTasks, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // Each case has a firm of its own instead of the fixture's, so the row counts and the file
        // of one cannot carry over to the other.
        app::testing::TestFirm freshFirm;
        const QString dir = freshFirm.dir.path();
        const QString path = QDir(dir).filePath(QStringLiteral("Datos.dat"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sample().encode());
            // One below the bound, the file is 381 bytes short of kMaxFileBytes and the add fills
            // it exactly; at the bound there is no room for another record.
            ASSERT_TRUE(f.resize(c.records * kRecordLength));
        }
        AgendaStore s(dir, freshFirm.env.get());
        ASSERT_TRUE(s.open().ok);
        const StoreResult added = s.add(task(QStringLiteral("una más"), past));
        EXPECT_EQ(added.ok, c.taken) << qPrintable(added.message);
        const qint64 rows = freshFirm.value(QStringLiteral("select count(*) from agenda")).toLongLong();
        if (c.taken) {
            EXPECT_EQ(QFileInfo(path).size(), kMaxFileBytes);
            EXPECT_EQ(rows, 1);
        } else {
            EXPECT_TRUE(added.message.contains(QStringLiteral("100000 tareas"))) << qPrintable(added.message);
            EXPECT_EQ(QFileInfo(path).size(), kMaxFileBytes) << "nothing written";
            EXPECT_EQ(rows, 0) << "no row without its record";
        }
        AgendaStore again(dir, nullptr);
        EXPECT_TRUE(again.open().ok) << "the agenda is not lost";
        // The sample and the added task make 2, the sample alone 1; the blank records take up room
        // in the file but are not listed as tasks.
        EXPECT_EQ(again.count(), c.taken ? 2 : 1);
    }
}

// A backup tool that hard-links the data folder gives the agenda file a second name. The agenda
// opens and lists it as ever, and every write replaces the file instead of writing through it: the
// other name keeps the contents it had, whatever the agenda adds, marks, updates or deletes.
TEST_F(AgendaStoreTest, AgendaFileWithASecondNameOpensAndTheOtherNameKeepsItsContents) {
    AgendaStore s(folder, firm.env.get());
    {
        QFile f(s.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sample().encode());
    }
    const QString backup = QDir(folder).filePath(QStringLiteral("respaldo-Datos.dat"));
    // The system call is used because QFile::link would make a symbolic link on this platform,
    // which the store refuses, and not a second name for the same file.
    ASSERT_EQ(::link(QFile::encodeName(s.filePath()).constData(), QFile::encodeName(backup).constData()), 0);
    const QByteArray kept = sample().encode();
    const auto backupBytes = [&] {
        QFile f(backup);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };

    const StoreResult opened = s.open();
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.record(1).Nota.trimmed(), sample().Nota);

    ASSERT_TRUE(s.add(task(QStringLiteral("nueva"), past)).ok);
    EXPECT_EQ(s.count(), 2);
    EXPECT_EQ(fileBytes(s).size(), 2 * kRecordLength);
    EXPECT_EQ(backupBytes(), kept) << "nothing written through the other name";

    ASSERT_TRUE(s.markShown(1).ok);
    EXPECT_EQ(fileBytes(s).at(20), '1');
    EXPECT_EQ(backupBytes(), kept);

    ASSERT_TRUE(s.update(s.record(2).autoId(), 2, task(QStringLiteral("cambiada"), past)).ok);
    EXPECT_EQ(AgendaRecord::decode(fileBytes(s).mid(kRecordLength)).Nota.trimmed(),
              QStringLiteral("cambiada"));
    EXPECT_EQ(backupBytes(), kept);

    ASSERT_TRUE(s.remove(1).ok);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(backupBytes(), kept);
    // The sample was written to the file directly and had no row, so the table holds just the
    // added task, with its updated text.
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString(), QStringLiteral("cambiada"));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Temporal.tmp"))));

    // Read again from the disk, the agenda is what was written.
    AgendaStore again(folder, nullptr);
    ASSERT_TRUE(again.open().ok);
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.record(1).Nota.trimmed(), QStringLiteral("cambiada"));
}
