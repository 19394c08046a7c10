// One name, whatever bytes store it: every character no reader sees, as the Unicode Character Database
// of the system names them (not a list of the ones met so far), leaves a court's notices in the
// court's and the department's rounds and in a rename, a client in the surname search and a title in
// the title search; and a title is found by every text typed on the way to it, key by key, however it
// writes its number sign.

#include "startup/Startup.h"

#include "clients/ClientStore.h"
#include "courts/CourtNames.h"
#include "data/DataEnvironment.h"
#include "data/Names.h"
#include "data/Recordset.h"
#include "listings/ListingQueries.h"
#include "mainwindow/CaseSearch.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

using app::listings::Round;
using app::listings::RoundScope;

// The code points the Unicode Character Database of the system gives as default ignorable, and those
// of the format category (Cf).
std::set<char32_t> unseenByTheUnicodeData() {
    std::set<char32_t> out;
    QFile derived(QStringLiteral("/usr/share/unicode/DerivedCoreProperties.txt"));
    EXPECT_TRUE(derived.open(QIODevice::ReadOnly)) << "the package unicode-data (scripts/setup)";
    static const QRegularExpression property(
        QStringLiteral("^([0-9A-F]{4,6})(?:\\.\\.([0-9A-F]{4,6}))?\\s*;\\s*Default_Ignorable_Code_Point\\b"));
    while (!derived.atEnd()) {
        const auto m = property.match(QString::fromLatin1(derived.readLine()));
        if (!m.hasMatch()) continue;
        const uint first = m.captured(1).toUInt(nullptr, 16);
        const uint last = m.captured(2).isEmpty() ? first : m.captured(2).toUInt(nullptr, 16);
        for (uint c = first; c <= last; ++c)
            out.insert(char32_t(c));
    }
    QFile data(QStringLiteral("/usr/share/unicode/UnicodeData.txt"));
    EXPECT_TRUE(data.open(QIODevice::ReadOnly));
    while (!data.atEnd()) {
        const QList<QByteArray> fields = data.readLine().split(';');
        if (fields.size() > 2 && fields[2] == "Cf") out.insert(char32_t(fields[0].toUInt(nullptr, 16)));
    }
    return out;
}

QString withCharacter(const char* before, char32_t c, const char* after) {
    return QString::fromUtf8(before) + QString::fromUcs4(&c, 1) + QString::fromUtf8(after);
}

QString hex(char32_t c) {
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

struct Firm : ::testing::Test {
    QTemporaryDir dir;
    data::DataEnvironment env;

    void SetUp() override {
        QFile pw(dir.filePath(QStringLiteral("clave")));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("secreta");
        pw.close();
        app::StartOptions o;
        o.dataDir = dir.filePath(QStringLiteral("datos"));
        o.adminPasswordFile = pw.fileName();
        const app::StartResult r = app::start(env, o, {});
        ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
        exec("update DatosGim set diasaviso = 30");
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado Civil 3', 1), ('Juzgado Civil 4', 1)");
    }

    void exec(const QString& sql, const QVariantList& params = {}) {
        const auto done = env.execute(sql, params);
        ASSERT_TRUE(done.ok()) << sql.toStdString() << ": " << done.message().toStdString();
    }

    // The values of one column of every row a statement gives, through the program's connection.
    std::set<qint64> column(const QString& sql, const QVariantList& params, const char* name) {
        std::set<qint64> out;
        data::Recordset rs(env.Connection1(), QStringLiteral("prueba"), QString(), true);
        const auto r = rs.open(sql, params);
        EXPECT_TRUE(r.ok()) << sql.toStdString() << ": " << r.message().toStdString();
        if (!r.ok()) return out;
        for (int row = 0; row < rs.recordCount(); ++row)
            out.insert(rs.valueAt(row, rs.fieldIndex(QString::fromLatin1(name))).toLongLong());
        return out;
    }
};

// Names every code point of `wanted` whose row `found` lacks (rows numbered from 1 in `order`).
std::string missing(const std::vector<char32_t>& order, const std::set<qint64>& found) {
    QStringList out;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!found.count(qint64(i + 1))) out << hex(order[i]);
    return out.join(u' ').toStdString();
}

} // namespace

// Every code point no reader sees, inside a court's name, a client's surname and a case file's title
// as another program stored them: the notice stays in its court's round, its department's round and
// in what the courts panel counts and carries on a rename; the client is found by the surname typed,
// the case file by its title typed.
TEST_F(Firm, EveryCharacterNoReaderSeesLeavesANameAsItReads) {
    const std::set<char32_t> unseen = unseenByTheUnicodeData();
    // The characters met splitting names: read from the data, not added here.
    for (const char32_t c :
         {0xFE0F, 0xFE00, 0x034F, 0x3164, 0xFFA0, 0x180B, 0x061C, 0xE0020, 0x17B4, 0xFFF9, 0x200B, 0x00AD})
        EXPECT_TRUE(unseen.count(c)) << hex(c).toStdString();
    ASSERT_GT(unseen.size(), std::size_t(4000));
    const std::vector<char32_t> order(unseen.begin(), unseen.end());

    const QString due = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    ASSERT_EQ(
        env.Connection1()
            .transaction([&] {
                for (std::size_t i = 0; i < order.size(); ++i) {
                    const char32_t c = order[i];
                    const qint64 n = qint64(i + 1);
                    const QString court = withCharacter("Juzgado Ci", c, "vil 3");
                    EXPECT_TRUE(data::names::same(court, QStringLiteral("Juzgado Civil 3")))
                        << hex(c).toStdString();
                    for (const auto& r :
                         {env.execute(QStringLiteral("insert into cedula (cedulaid, fechadevolucion, "
                                                     "jusgado, iddepto, retirado) values (?, ?, ?, 1, 0)"),
                                      {n, due, court}),
                          env.execute(QStringLiteral("insert into clientes (inscrip, apellido, nombre) "
                                                     "values (?, ?, 'Ana')"),
                                      {QString::number(n), withCharacter("Pé", c, "rez")}),
                          env.execute(QStringLiteral("insert into expediente (numexpediente, APELLNOM, "
                                                     "descripcion, jusgado, iddepto) values (?, 'x', ?, "
                                                     "'Juzgado Civil 4', 1)"),
                                      {n, withCharacter("Ruiz c/ Gó", c, "mez s/ cobro")})})
                        if (!r.ok()) return r;
                }
                return data::DbResult();
            })
            .message()
            .toStdString(),
        "");

    // The court's and the department's rounds.
    RoundScope department, court;
    department.way = RoundScope::Way::Department;
    department.department = 1;
    court.way = RoundScope::Way::OneCourt;
    court.court = QStringLiteral("Juzgado Civil 3");
    for (const RoundScope& scope : {court, department}) {
        SCOPED_TRACE(scope.way == RoundScope::Way::OneCourt ? "the court's round" : "the department's round");
        bool read = false;
        for (const auto& q : app::listings::courtRound(Round::Due, scope, QDate::currentDate()))
            if (q.recordset == QLatin1String("rsceddula")) {
                read = true;
                EXPECT_EQ(missing(order, column(q.sql, q.params, "cedulaid")), "");
            }
        EXPECT_TRUE(read);
    }
    // What the courts panel counts, and carries on a rename.
    app::courtnames::CourtUse use;
    ASSERT_TRUE(app::courtnames::courtUse(env, QStringLiteral("Juzgado Civil 3"), &use).ok());
    EXPECT_EQ(use.notices, qint64(order.size()));
    ASSERT_TRUE(env.Connection1()
                    .transaction([&] {
                        return app::courtnames::carryCourtName(env, QStringLiteral("Juzgado Civil 3"),
                                                               QStringLiteral("Juzgado Civil 30"));
                    })
                    .ok());
    EXPECT_EQ(missing(order, column(QStringLiteral("select cedulaid from cedula where jusgado = ?"),
                                    {QStringLiteral("Juzgado Civil 30")}, "cedulaid")),
              "")
        << "left behind by the rename";
    // The surname search and the title search.
    const app::clients::Query clients = app::clients::surnameSearch(QStringLiteral("pérez"));
    EXPECT_EQ(missing(order, column(clients.sql, clients.params, "inscrip")), "");
    const auto titles = app::caseSearchQuery(app::CaseCriterion::Title, QStringLiteral("gómez s/ cobro"));
    ASSERT_TRUE(titles);
    EXPECT_EQ(missing(order, column(titles->sql, titles->params, "numexpediente")), "");
}

// Every text typed on the way to a title, key by key, from its first letter, finds the title, however
// the title writes its number sign; and the same text typed in capitals or with another of the signs.
TEST_F(Firm, EveryPrefixOfATitleTypedKeyByKeyFindsIt) {
    const char* titles[] = {
        "Causa Nro. 5 c/ Soto s/ cobro", "Ley No 24240 s/ amparo",       "Expte N° 77 c/ Ruiz",
        "Juzgado No 3 s/ oficio",        "Pérez s/ No 12 art. 5",        "Nº 4 Gómez c/ Paz",
        "Oficio N.º 8 c/ Banco",         "Legajo N o 9 c/ Estado",       "Nro 41 y Nº 42 c/ Luna",
        "Juzgado 1° Civil c/ Díaz",      "Actuación No. 16 s/ desalojo",
    };
    for (std::size_t i = 0; i < std::size(titles); ++i)
        exec(QStringLiteral(
                 "insert into expediente (numexpediente, APELLNOM, descripcion, jusgado) values (?, "
                 "'x', ?, 'Juzgado Civil 3')"),
             {qint64(i + 1), QString::fromUtf8(titles[i])});
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        const QString title = QString::fromUtf8(titles[i]);
        for (qsizetype typed = 1; typed <= title.size(); ++typed)
            for (const QString& text : {title.left(typed), title.left(typed).toUpper()}) {
                const auto q = app::caseSearchQuery(app::CaseCriterion::Title, text);
                if (text.trimmed().isEmpty()) continue;
                ASSERT_TRUE(q) << text.toStdString();
                EXPECT_TRUE(column(q->sql, q->params, "numexpediente").count(qint64(i + 1)))
                    << '"' << text.toStdString() << "\" does not find \"" << titles[i] << '"';
            }
    }
    // The sign typed another way than the title writes it.
    const std::pair<const char*, int> typed[] = {
        {"nro", 1},
        {"ley no", 2},
        {"ley n°", 2},
        {"ley nº 24", 2},
        {"expte n°", 3},
        {"expte no", 3},
        {"expte nro. 7", 3},
        {"juzgado no", 4},
        {"s/ no", 5},
        {"s/ nro 1", 5},
        {"no 4 gó", 6},
        {"oficio no", 7},
        {"oficio nro 8", 7},
        {"legajo nº", 8},
        {"nº 41 y no", 9},
        {"juzgado 1º", 10},
        {"juzgado 1° civil", 10},
        {"actuación nº", 11},
    };
    for (const auto& [text, title] : typed) {
        const auto q = app::caseSearchQuery(app::CaseCriterion::Title, QString::fromUtf8(text));
        ASSERT_TRUE(q);
        EXPECT_TRUE(column(q->sql, q->params, "numexpediente").count(title))
            << '"' << text << "\" does not find \"" << titles[title - 1] << '"';
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
