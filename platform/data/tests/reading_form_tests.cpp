// Names and searched text read as a reader reads them: accents composed or decomposed, characters no
// reader sees, every kind of space and the ways of writing the number sign make no other name and
// hide no row from a search; the stored text is kept as typed.

#include "TestDb.h"
#include "data/Names.h"
#include "data/SpanishText.h"

#include <cstdint>
#include <sqlite3.h>
#include <string_view>
#include <vector>

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string bytes(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

} // namespace

TEST(ReadingForm, NamesWrittenWithOtherBytesAreOneName) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Juzgado Civil de Córdoba", "Juzgado Civil de Co\u0301rdoba", true}, // decomposed
        {"Zúñiga", "Zu\u0301n\u0303iga", true},                               // ñ decomposed too
        {"Juzgado Laboral", "Juzgado\u200B Laboral", true},                   // zero-width space
        {"Juzgado Laboral", "\uFEFFJuzgado Laboral", true},                   // byte-order mark
        {"Juzgado Laboral", "Juzgado La\u00ADboral", true},                   // soft hyphen
        {"Juzgado Laboral", "Juzgado\u200DLaboral", false},                   // a joiner is no blank
        {"Juzgado Laboral", "Juzgado\u00A0Laboral", true},                    // no-break space
        {"Juzgado Laboral", "Juzgado\u202FLaboral", true},                    // narrow no-break space
        {"Juzgado Laboral", "Juzgado\u3000Laboral", true},                    // ideographic space
        {"Juzgado Laboral", "Juzgado\tLaboral", true},
        {"Juzgado Laboral", "Ｊｕｚｇａｄｏ Laboral", true},    // full-width letters
        {"Juzgado Laboral Nº 3", "Juzgado Laboral N° 3", true}, // degree sign
        {"Juzgado Civil 1º", "Juzgado Civil 1°", true},         // degree after a number
        {"1º Juzgado Civil", "1° Juzgado Civil", true},
        {"Juzgado Civil 1º", "Juzgado Civil 1", false},
        {"Juzgado Laboral Nº", "Juzgado Laboral N°", true},      // after N, no number
        {"Juzgado Civil A°", "Juzgado Civil Aº", false},         // after another letter, a degree sign
        {"Juzgado Civil Don° 3", "Juzgado Civil Donº 3", false}, // after a word's last N too
        {"Juzgado N˚ 5", "Juzgado\u00A0N˚ 5", true},             // a ring used as a degree sign
        {"Juzgado N˚ 5", "Juzgado N\u200B˚ 5", true},
        {"Juzgado ˜ 5", "Juzgado\u00A0˜ 5", true},              // a spacing tilde
        {"Juzgado Laboral", "Juzgado\u0085Laboral", true},      // the next-line control, a blank
        {"Juzgado Laboral", "Juzgado\u2800Laboral", true},      // Braille blank
        {"Juzgado Laboral", "Juzgado\uFE0F Laboral", true},     // variation selector
        {"Juzgado Laboral", "Juzgado Lab\U000E0020oral", true}, // tag space
        {"Juzgado Laboral Nº 3", "Juzgado Laboral N.º 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral Nro. 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral Nro 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral No. 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral No 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral N o 3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral Nº3", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral № 3", true},
        {"Juzgado Laboral Nº 3", "JUZGADO  LABORAL nº 3 ", true},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral Nº 33", false},
        {"Juzgado Laboral Nº 3", "Juzgado Laboral 3", false},
        {"Juzgado Norte 3", "Juzgado Nº rte 3", false},
        {"Nota 3", "Nº ta 3", false},
        {"Peña", "Pena", false},
        {"Peña", "Pen\u0303a", true},
    };
    for (const auto& c : cases) {
        const QString a = u(c.a), b = u(c.b);
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(data::names::same(a, b), c.same);
        EXPECT_EQ(data::spanish::nameSortKey(bytes(a)) == data::spanish::nameSortKey(bytes(b)), c.same);
        EXPECT_EQ(data::spanish::compareNames(bytes(a), bytes(b)) == 0, c.same);
    }
}

// The search keys and "like" read the stored text and the typed text alike.
TEST(ReadingForm, SearchedTextIsFoundHoweverItIsStoredOrTyped) {
    const char* stored[] = {"Zu\u0301n\u0303iga c/ Pen\u0303aloza s/ daños", "Pérez\u00A0Ramírez c/ Estado",
                            "Go\u200Bmez c/ Ruiz", "Causa N° 12 c/ Soto"};
    const std::vector<std::vector<const char*>> typed = {
        {"Zúñiga", "zuniga", "ZÚÑIGA", "zúñiga c/ peñaloza", "Zu\u0301n\u0303iga", "peñaloza"},
        {"Pérez Ramírez", "perez ramirez", "PEREZ RAMIREZ", "Pérez\u00A0Ramírez", "rez Ram"},
        {"Gómez", "gomez c/", "Go\u200Bmez"},
        {"Nº 12", "N° 12", "Nro. 12", "no 12", "causa n o 12"},
    };
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        for (const char* t : typed[i]) {
            SCOPED_TRACE(std::string(stored[i]) + " | " + t);
            const std::string pattern = "%" + std::string(t) + "%";
            EXPECT_TRUE(data::spanish::like(pattern, stored[i]));
            EXPECT_NE(data::spanish::searchKey(std::string(stored[i]))
                          .find(data::spanish::searchKey(std::string(t))),
                      std::string::npos);
        }
    }
}

// The title search, through the key tables and the title index, finds titles another program stored
// decomposed, with no-break spaces or the degree sign, typed every way.
TEST_F(FreshDatabase, TheTitleSearchFindsTitlesStoredWithOtherBytes) {
    const char* titles[] = {"Zu\u0301n\u0303iga c/ Pen\u0303aloza s/ daños", "Pérez\u00A0Ramírez c/ Estado",
                            "Causa N° 12 c/ Soto", "Ruiz c/ Gómez s/ cobro"};
    for (const char* t : titles)
        exec(QStringLiteral(
                 "insert into expediente (APELLNOM, descripcion, jusgado) values ('x', ?, 'Civil 1')"),
             {u(t)});
    const auto found = [&](const QString& text) {
        QStringList out;
        data::Recordset& rs = env.rsexpediente();
        const auto r =
            data::ReopenRecordset(rs, QStringLiteral("select * from expediente where descripcion like ?"),
                                  {QLatin1Char('%') + text + QLatin1Char('%')});
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value("descripcion").toString();
        rs.close();
        return out;
    };
    const std::pair<const char*, int> searches[] = {
        {"Gómez s/", 3},
        {"Zúñiga", 0},
        {"zuniga c/ penaloza", 0},
        {"ZU\u0301N\u0303IGA", 0},
        {"peñaloza", 0},
        {"Pérez Ramírez", 1},
        {"perez ramirez", 1},
        {"Pérez\u00A0Ramírez", 1},
        {"Nº 12", 2},
        {"N° 12", 2},
        {"nro. 12", 2},
        {"causa no 12", 2},
    };
    for (const auto& [typed, title] : searches) {
        SCOPED_TRACE(typed);
        const QStringList rows = found(u(typed));
        // The stored title comes back as stored.
        EXPECT_EQ(rows, QStringList{u(titles[title])});
    }
    // A title with a ring above used as a degree sign, or a spacing tilde, beside what the rules read
    // otherwise (a number sign), is found by its own text typed key by key.
    for (const char* title : {"Causa N˚ 5 c/ Ruiz Nº 3", "Vega c/ Paz s/ ˜ cobro Nº 2"}) {
        const QString own = u(title);
        exec(QStringLiteral(
                 "insert into expediente (APELLNOM, descripcion, jusgado) values ('x', ?, 'Civil 1')"),
             {own});
        for (qsizetype typed = 1; typed <= own.size(); ++typed) {
            SCOPED_TRACE(own.left(typed).toStdString());
            EXPECT_TRUE(found(own.left(typed)).contains(own));
        }
    }
}

// A list sorted by court reads the sort key of its row's court on every row, and the names are few:
// each name's key is made once, whatever the rows (the bytes of a name written two ways are two
// names, each with its own key, the same); every row still sorts by its court's own key.
TEST(ReadingForm, AListSortedByCourtMakesEachNamesKeyOnce) {
    const struct {
        const char* label;
        int names; // distinct ways of writing a court in the list
        int rows;
        const char* statement;
    } cases[] = {
        {"a due list's order", 24, 6000, "select id, es_orden(j) from t order by es_orden(j), id"},
        {"a round's names compared", 24, 6000,
         "select id, es_orden(j) from t where es_orden(j) >= es_orden('Juzgado') order by id"},
        {"one court on every row", 1, 3000, "select id, es_orden(j) from t order by es_orden(j), id"},
        {"many courts, few rows each", 300, 3000, "select id, es_orden(j) from t order by es_orden(j), id"},
    };
    for (const auto& c : cases) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "create table t (id integer primary key, j text)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into t (id, j) values (?, ?)", -1, &insert, nullptr),
                  SQLITE_OK);
        std::vector<std::string> written(std::size_t(c.rows + 1));
        for (int i = 1; i <= c.rows; ++i) {
            // Names of this test alone, half of them in capitals with their marks ("JUZGADO CÍVIL 7").
            const int n = (i * 7919) % c.names;
            QString name = u("Juzgado Cívil de prueba %1 (%2)").arg(n / 2).arg(QLatin1String(c.label));
            if (n % 2) name = name.toUpper();
            written[std::size_t(i)] = bytes(name);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, written[std::size_t(i)].c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);

        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, c.statement, -1, &st, nullptr), SQLITE_OK) << c.label;
        const std::uint64_t before = data::spanish::sortKeysMadeByStatements();
        int rows = 0;
        std::string last;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            const int id = sqlite3_column_int(st, 0);
            const std::string key(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                  std::size_t(sqlite3_column_bytes(st, 1)));
            ASSERT_EQ(key, data::spanish::nameSortKey(written[std::size_t(id)])) << c.label << ", row " << id;
            if (std::string_view(c.statement).find("order by es_orden") != std::string_view::npos) {
                EXPECT_LE(last, key) << c.label << ", row " << id;
            }
            last = key;
        }
        const std::uint64_t made = data::spanish::sortKeysMadeByStatements() - before;
        sqlite3_finalize(st);
        sqlite3_close(db);
        EXPECT_EQ(rows, c.rows) << c.label;
        // Each name once, and none for a row; twice at most should the kept keys fill and go.
        EXPECT_LE(made, std::uint64_t(2 * c.names + 1))
            << c.label << ": keys made for " << c.rows << " rows of " << c.names << " names";
    }
}

// The look that gives a text back at once, as already in its reading form, passes over no code point
// the rules change: every code point, alone, after a number, between two letters and between a word's
// N and a number, reads through readingForm() as the rules worked out in full read it.
TEST(ReadingForm, TheQuickLookAgreesWithTheRulesOnEveryCodePoint) {
    QStringList parted;
    int partedCount = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString one = QString::fromUcs4(&c, 1);
        for (const QString& text : {one, QLatin1Char('1') + one, QLatin1Char('a') + one + QLatin1Char('b'),
                                    QLatin1Char('N') + one + QLatin1Char('5')}) {
            const QString full = data::spanish::readingFormInFull(text);
            if (data::spanish::readingForm(text) == full) continue;
            if (++partedCount <= 12)
                parted << QStringLiteral("U+%1 in \"%2\"").arg(uint(c), 4, 16, QLatin1Char('0')).arg(text);
        }
    }
    EXPECT_EQ(partedCount, 0) << "read otherwise by the quick look: "
                              << parted.join(QStringLiteral(", ")).toStdString();
}
