// Names and searched text read as a reader reads them: accents composed or decomposed, characters no
// reader sees, every kind of space and the ways of writing the number sign make no other name and
// hide no row from a search; the stored text is kept as typed.

#include "TestDb.h"
#include "data/Names.h"
#include "data/SpanishText.h"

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
        {"Juzgado Civil de Córdoba", "Juzgado Civil de Co\u0301rdoba", true},  // decomposed
        {"Zúñiga", "Zu\u0301n\u0303iga", true},                                 // ñ decomposed too
        {"Juzgado Laboral", "Juzgado\u200B Laboral", true},                      // zero-width space
        {"Juzgado Laboral", "\uFEFFJuzgado Laboral", true},                      // byte-order mark
        {"Juzgado Laboral", "Juzgado La\u00ADboral", true},                      // soft hyphen
        {"Juzgado Laboral", "Juzgado\u200DLaboral", false},                     // a joiner is no blank
        {"Juzgado Laboral", "Juzgado\u00A0Laboral", true},                       // no-break space
        {"Juzgado Laboral", "Juzgado\u202FLaboral", true},                       // narrow no-break space
        {"Juzgado Laboral", "Juzgado\u3000Laboral", true},                       // ideographic space
        {"Juzgado Laboral", "Juzgado\tLaboral", true},
        {"Juzgado Laboral", "Ｊｕｚｇａｄｏ Laboral", true},                     // full-width letters
        {"Juzgado Laboral Nº 3", "Juzgado Laboral N° 3", true},                 // degree sign
        {"Juzgado Civil 1º", "Juzgado Civil 1°", true},                         // degree after a number
        {"1º Juzgado Civil", "1° Juzgado Civil", true},
        {"Juzgado Civil 1º", "Juzgado Civil 1", false},
        {"Juzgado Laboral Nº", "Juzgado Laboral N°", true},                     // after N, no number
        {"Juzgado Laboral", "Juzgado\u2800Laboral", true},                      // Braille blank
        {"Juzgado Laboral", "Juzgado\uFE0F Laboral", true},                     // variation selector
        {"Juzgado Laboral", "Juzgado Lab\U000E0020oral", true},                 // tag space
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
            EXPECT_NE(data::spanish::searchKey(std::string(stored[i])).find(data::spanish::searchKey(std::string(t))),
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
        exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, jusgado) values ('x', ?, 'Civil 1')"),
             {u(t)});
    const auto found = [&](const QString& text) {
        QStringList out;
        data::Recordset& rs = env.rsexpediente();
        const auto r = data::ReopenRecordset(rs, QStringLiteral("select * from expediente where descripcion like ?"),
                                             {QLatin1Char('%') + text + QLatin1Char('%')});
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value("descripcion").toString();
        rs.close();
        return out;
    };
    const std::pair<const char*, int> searches[] = {
        {"Gómez s/", 3},
        {"Zúñiga", 0}, {"zuniga c/ penaloza", 0}, {"ZU\u0301N\u0303IGA", 0}, {"peñaloza", 0},
        {"Pérez Ramírez", 1}, {"perez ramirez", 1}, {"Pérez\u00A0Ramírez", 1},
        {"Nº 12", 2}, {"N° 12", 2}, {"nro. 12", 2}, {"causa no 12", 2},
    };
    for (const auto& [typed, title] : searches) {
        SCOPED_TRACE(typed);
        const QStringList rows = found(u(typed));
        // The stored title comes back as stored.
        EXPECT_EQ(rows, QStringList{u(titles[title])});
    }
}
