// Grids, combos and pictures bound to the shared recordsets follow them.

#include "TestDb.h"

#include "data/RecordsetModels.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QSignalSpy>

using data::ReopenRecordset;

namespace {

struct Models : FreshDatabase {
    void SetUp() override {
        FreshDatabase::SetUp();
        exec("insert into cedula (cedulaid, monto, fechadevolucion, carpetaid, expediente, jusgado) values "
             "(101, 1500.5, '2026-12-20', 7, 1, 'Civil 1'), (102, 0, '2026-12-24', 7, 1, 'Civil 2'), "
             "(103, 20, null, 9, 2, 'Laboral 1')");
        exec("insert into jusgado (juzgado) values ('Penal 1'), ('Civil 2'), ('Ñorquín'), ('Civil 1')");
    }
};

} // namespace

TEST_F(Models, GridFollowsReopenFilterAndClicks) {
    auto& rs = env.rsceddula();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    data::RecordsetTableModel grid(&rs);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.columnCount(), 12);
    // Captions, widths and hidden columns by position; the rest keep their names.
    grid.setCaption(0, QStringLiteral("NºCedula"));
    grid.setCaption(5, QStringLiteral("Cliente"));
    grid.setColumnWidthTwips(10, 3000);
    grid.setColumnHidden(9, true);
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NºCedula"));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("monto"));
    EXPECT_EQ(grid.headerData(10, Qt::Horizontal, Qt::SizeHintRole).toSize().width(), 200);
    EXPECT_TRUE(grid.isColumnHidden(9));
    EXPECT_FALSE(grid.isColumnHidden(8));
    // Cells as the grid shows them.
    EXPECT_EQ(grid.index(0, 0).data().toString(), QStringLiteral("101"));
    EXPECT_EQ(grid.index(0, 1).data().toString(), QStringLiteral("1500,5"));
    EXPECT_EQ(grid.index(0, 4).data().toString(), QStringLiteral("20/12/2026"));
    EXPECT_EQ(grid.index(2, 4).data().toString(), QString());
    EXPECT_EQ(grid.index(0, 7).data().toString(), QStringLiteral("Falso")); // retirado
    EXPECT_EQ(grid.index(0, 4).data(data::RecordsetTableModel::RawValueRole), QVariant(QDate(2026, 12, 20)));

    // A click moves the shared current row and raises RowSelected.
    QSignalSpy selected(&grid, &data::RecordsetTableModel::RowSelected);
    grid.selectRow(1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(rs.value("cedulaid").toInt(), 102);
    EXPECT_EQ(grid.currentRow(), 1);
    grid.selectRow(7); // outside: nothing
    EXPECT_EQ(selected.count(), 1);

    // The window narrows the recordset with the row's key: the grid shows that one row.
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(rs.setFilter("cedulaid=" + rs.value("cedulaid").toString()).ok());
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.index(0, 0).data().toString(), QStringLiteral("102"));
    // Another window reopens the recordset: this grid changes at once, with no code of its own.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula where carpetaid = ?", {9}).ok());
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.index(0, 0).data().toString(), QStringLiteral("103"));
    EXPECT_GE(resets.count(), 2);
    // An edit of the current row shows in the grid.
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(rs.setValue("jusgado", "Laboral 2").ok());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(grid.index(0, 10).data().toString(), QStringLiteral("Laboral 2"));
    rs.close();
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.columnCount(), 0);
    grid.selectRow(0); // closed: nothing
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(Models, BindingToAClosedMemberOpensIt) {
    auto& rs = env.rsjusgado();
    EXPECT_FALSE(rs.isOpen());
    data::RecordsetTableModel grid(env, QStringLiteral("jusgado"));
    EXPECT_TRUE(rs.isOpen());
    EXPECT_EQ(grid.rowCount(), 5);
    // An open member is shown as it stands.
    ASSERT_TRUE(rs.setFilter("Id=2").ok());
    data::RecordsetTableModel second(env, QStringLiteral("jusgado"));
    EXPECT_EQ(second.rowCount(), 1);
}

TEST_F(Models, ComboListsCourtsInSpanishOrder) {
    auto& rs = env.rsjusgado();
    ASSERT_TRUE(ReopenRecordset(rs, " select * from jusgado order by juzgado").ok());
    data::RecordsetListModel combo(env, QStringLiteral("jusgado"), QStringLiteral("juzgado"));
    QStringList texts;
    for (int r = 0; r < combo.rowCount(); ++r)
        texts << combo.index(r).data().toString();
    EXPECT_EQ(texts, (QStringList{"Civil 1", "Civil 2", "De todos los Juzgados", "Ñorquín", "Penal 1"}));
    EXPECT_EQ(combo.findText(QStringLiteral("ñORQUÍN")), 3);
    EXPECT_EQ(combo.findText(QStringLiteral("nada")), -1);
    combo.setBoundField(QStringLiteral("Id"));
    EXPECT_EQ(combo.boundValueAt(0).toInt(), 5);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from jusgado where juzgado like ?", {"civil%"}).ok());
    EXPECT_EQ(combo.rowCount(), 2);
}

TEST_F(Models, PictureBindingYieldsTheLogo) {
    QImage logo(32, 16, QImage::Format_RGB32);
    logo.fill(Qt::red);
    auto bytesOf = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, format);
        return bytes;
    };
    auto& rs = env.rsdatosgim();
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    data::PictureBinding picture(env, QStringLiteral("datosgim"), QStringLiteral("logogim"));
    EXPECT_TRUE(picture.image().isNull()); // no logo yet
    QSignalSpy changed(&picture, &data::PictureBinding::changed);
    for (const char* format : {"BMP", "PNG", "JPG"}) {
        ASSERT_TRUE(rs.setValue("logogim", bytesOf(format)).ok());
        ASSERT_TRUE(rs.update().ok());
        ASSERT_TRUE(ReopenRecordset(rs).ok());
        EXPECT_EQ(picture.image().size(), QSize(32, 16)) << format;
    }
    EXPECT_GE(changed.count(), 3);
    // GIF, which Qt reads but does not write: a 1 x 1 picture as a firm's file may hold.
    ASSERT_TRUE(rs.setValue("logogim", QByteArray::fromBase64(
                                           "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"))
                    .ok());
    EXPECT_EQ(picture.image().size(), QSize(1, 1));
    ASSERT_TRUE(rs.setValue("logogim", QByteArray("not a picture")).ok());
    EXPECT_TRUE(picture.image().isNull());
}

TEST_F(Models, TextBoxesFollowTheFirmRecord) {
    data::FieldBinding name(env, QStringLiteral("datosgim"), QStringLiteral("NombGinmasio"));
    data::FieldBinding days(env, QStringLiteral("datosgim"), QStringLiteral("diasaviso"));
    data::FieldBinding rate(env, QStringLiteral("datosgim"), QStringLiteral("interes"));
    EXPECT_TRUE(env.rsdatosgim().isOpen());
    EXPECT_EQ(days.text(), QStringLiteral("7"));
    QSignalSpy changed(&name, &data::FieldBinding::changed);
    ASSERT_TRUE(name.write(QStringLiteral("Estudio Núñez")).ok());
    ASSERT_TRUE(rate.write(QStringLiteral("0,055")).ok());
    EXPECT_EQ(name.text(), QStringLiteral("Estudio Núñez"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(days.write(QStringLiteral("siete")).ok()); // refused, nothing pending for it
    ASSERT_TRUE(env.rsdatosgim().update().ok());
    EXPECT_EQ(scalar("select NombGinmasio from DatosGim").toString(), QStringLiteral("Estudio Núñez"));
    EXPECT_EQ(rate.text(), QStringLiteral("0,055"));
    // Another window reopens the firm record: the boxes show the stored values.
    exec("update DatosGim set diasaviso = 10");
    ASSERT_TRUE(ReopenRecordset(env.rsdatosgim()).ok());
    EXPECT_EQ(days.value().toInt(), 10);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // image readers need the GUI plugins
    return RUN_ALL_TESTS();
}

// A grid over a large result shows the rows read so far and reads more as the view asks; a
// combo lists every row at once.
TEST_F(Models, GridReadsLargeResultsAsItScrollsAndCombosListEverything) {
    exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
         "insert into jusgado (juzgado) select 'Juzgado ' || i from n");
    auto& rs = env.rsjusgado();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from jusgado order by Id").ok());
    data::RecordsetTableModel grid(&rs);
    const int first = grid.rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 2005);
    ASSERT_TRUE(grid.canFetchMore({}));
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    grid.fetchMore({});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), first);
    EXPECT_EQ(grid.rowCount(), inserted[0][2].toInt() + 1);
    // A caller counting reads the rest; the grid is told of every row added.
    EXPECT_EQ(rs.recordCount(), 2005);
    EXPECT_EQ(grid.rowCount(), 2005);
    EXPECT_FALSE(grid.canFetchMore({}));
    EXPECT_EQ(grid.index(2004, 1).data().toString(), QStringLiteral("Juzgado 2000"));

    ASSERT_TRUE(ReopenRecordset(rs, "select * from jusgado order by Id").ok());
    data::RecordsetListModel combo(&rs, QStringLiteral("juzgado"));
    EXPECT_EQ(combo.rowCount(), 2005);
    EXPECT_EQ(grid.rowCount(), 2005);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from jusgado order by juzgado").ok());
    EXPECT_EQ(combo.rowCount(), 2005);
    EXPECT_EQ(combo.findText(QStringLiteral("Ñorquín")), 2003);
}
