// The SQL text function lower() as the windows' portable SQL uses it: it folds every letter the firm
// types, accented capitals and Ñ too, as a database server's lower() does, so that
// "lower(a) = lower(b)" and "lower(a) in (select lower(b) ...)" compare ignoring case on any column.

#include "TestDb.h"

TEST_F(FreshDatabase, LowerFoldsEveryLetterTheFirmTypes) {
    const struct {
        QVariant value;
        QVariant folded;
    } cases[] = {
        {QStringLiteral("JUZGADO DE GARANTÍAS"), QStringLiteral("juzgado de garantías")},
        {QStringLiteral("ÑANDÚ ÁLVAREZ ÜRQUIZA"), QStringLiteral("ñandú álvarez ürquiza")},
        {QStringLiteral("Córdoba"), QStringLiteral("córdoba")},
        {QVariant(12), QStringLiteral("12")},
        {QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        const QVariant v = scalar(QStringLiteral("select lower(?)"), {c.value});
        EXPECT_EQ(v.isNull(), c.folded.isNull()) << c.value.toString().toStdString();
        EXPECT_EQ(v.toString().toStdString(), c.folded.toString().toStdString());
    }
    // Equality and a list read from another table, on columns without search keys.
    for (const char* name : {"Córdoba", "Mar del Plata"})
        exec(QStringLiteral("insert into deptojudi (departamento) values (?)"), {QString::fromUtf8(name)});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from deptojudi where lower(departamento) = lower(?)"),
                     {QStringLiteral("CÓRDOBA")})
                  .toInt(),
              1);
    exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado de Garantías', 1)"));
    for (const char* court : {"JUZGADO DE GARANTÍAS", "juzgado de garantías", "Juzgado Civil"})
        exec(QStringLiteral("insert into cedula (cedulaid, jusgado) values (1, ?)"),
             {QString::fromUtf8(court)});
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from cedula where lower(jusgado) in (select lower(juzgado) "
                              "from jusgado where deptoid = 1)"))
            .toInt(),
        2);
}
