/*
 * Drives the grid, the combo and the shape as real widgets and checks what they show, raise and
 * store. Each grid and combo test opens its own temporary database through Courts, binds the
 * control to a recordset, then acts on one side and checks that the other follows. Clicks and keys
 * need a laid-out widget, so those tests wait until the window is exposed first. The action gate
 * is set outside any grid, so the test that installs one has to remove it before it ends.
 */
#include "data/DataEnvironment.h"
#include "host/ActionGate.h"
#include "host/OleColor.h"
#include "widgets/DataControls.h"
#include "widgets/Shape.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace widgets;

namespace {
// The directory is declared before the environment, so the environment is destroyed first and the
// database file outlives its user. Steps are checked with EXPECT because the ASSERT macros return
// from the function, which a constructor does not permit.
struct Courts {
    QTemporaryDir dir;
    data::DataEnvironment env;
    Courts() {
        EXPECT_TRUE(env.open(dir.filePath("quarnel.db")).ok());
        EXPECT_TRUE(env.execute("insert into jusgado (juzgado) values ('Civil 2'), ('Azul 1')").ok());
        EXPECT_TRUE(data::ReopenRecordset(env.rsjusgado(), "select * from jusgado order by juzgado").ok());
    }
};
} // namespace

TEST(DataGridTest, ClickMovesTheRecordsetAndTheGridFollowsReopensAndMoves) {
    Courts c;
    DataGrid grid;
    grid.resize(300, 200);
    grid.bind(&c.env.rsjusgado());
    grid.setColumnVisible(0, false);
    // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and 3000 come to 200.
    grid.setColumnWidthTwips(1, 3000);
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.columnWidth(1), 200);
    QSignalSpy selected(&grid, &DataGrid::RowSelected);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // visualRect answers in viewport coordinates, so the click below goes to the viewport and not
    // to the grid itself.
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(c.env.rsjusgado().value("juzgado").toString(), QStringLiteral("De todos los Juzgados"));

    // A move made elsewhere shows as the grid's current row; a reopen keeps the column settings.
    c.env.rsjusgado().moveFirst();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ASSERT_TRUE(
        data::ReopenRecordset(c.env.rsjusgado(), "select * from jusgado where juzgado like 'C%'").ok());
    // Only "Civil 2" starts with C. The grid has the new rows without being bound again.
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_EQ(selected.count(), 1); // nothing the user did
}

// Every way the user picks a row of a grid (a click, the arrows, Ctrl+Home, Ctrl+End, the page keys,
// Space, Enter) asks the program's gate before the row is picked: held back, the recordset stays on its
// row, the grid highlights that row again, and nothing is raised.
TEST(DataGridTest, EveryWayOfPickingARowAsksTheGateFirst) {
    Courts c;
    DataGrid grid;
    grid.resize(300, 200);
    grid.bind(&c.env.rsjusgado());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy selected(&grid, &DataGrid::RowSelected);
    QList<QWidget*> asked;
    bool allow = false;
    // The gate holds references to asked and allow, so changing allow in the loop changes its
    // answer without installing it again.
    host::setActionGate([&](QWidget* control) {
        asked << control;
        return allow;
    });
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"click",
         [&] {
             QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                               grid.visualRect(grid.model()->index(2, 1)).center());
         }},
        {"Down", [&] { QTest::keyClick(&grid, Qt::Key_Down); }},
        {"Up", [&] { QTest::keyClick(&grid, Qt::Key_Up); }},
        {"Ctrl+Home", [&] { QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier); }},
        {"Ctrl+End", [&] { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier); }},
        {"PageDown", [&] { QTest::keyClick(&grid, Qt::Key_PageDown); }},
        {"PageUp", [&] { QTest::keyClick(&grid, Qt::Key_PageUp); }},
        {"Space", [&] { QTest::keyClick(&grid, Qt::Key_Space); }},
        {"Enter", [&] { QTest::keyClick(&grid, Qt::Key_Return); }},
    };
    for (const auto& [name, pick] : ways) {
        SCOPED_TRACE(name);
        for (const bool allowed : {false, true}) {
            // From the middle row, where every key moves.
            allow = true;
            // Placing the row happens with the gate open and before both records are cleared, so
            // nothing it asks or raises counts toward the pick under test.
            grid.clickRow(1);
            grid.setFocus();
            allow = allowed;
            asked.clear();
            selected.clear();
            pick();
            // One question per pick, whatever the answer, and it names the grid itself; asking
            // twice would fail here too.
            EXPECT_EQ(asked, QList<QWidget*>{&grid});
            EXPECT_EQ(selected.count(), allowed ? 1 : 0);
            if (!allowed) {
                EXPECT_EQ(c.env.rsjusgado().currentRow(), 1);
                EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
                EXPECT_EQ(grid.currentIndex().row(), 1);
            }
        }
    }
    // Must come before asked and allow go out of scope, or a later pick would call a gate with
    // dangling references.
    host::setActionGate({});
}

// A grid told which fields hold money shows them as the firm writes a sum, in whatever recordset
// it is bound to afterwards; the value behind the text stays the number, for the windows' sums.
TEST(DataGridTest, MoneyFieldsShowAsTheFirmWritesThem) {
    Courts c;
    ASSERT_TRUE(
        c.env
            .execute("insert into gastos (detalle, monto) values ('luz', 1500.5), ('gas', 0.1 + 0.2), "
                     "('agua', -2500), ('obra', 1234567.891), ('nada', null), ('vieja', 'x')")
            .ok());
    auto& spent = *c.env.recordset(QStringLiteral("rsCommand1"));
    DataGrid grid;
    // Written "Monto" while the column is monto, so the match has to ignore case. It is set once,
    // before either bind, and must hold for both.
    grid.setMoneyFields({QStringLiteral("Monto")});
    // One text per inserted row: two decimals after a comma and points between thousands, so 0.1 +
    // 0.2 shows as 0,30 and 1234567.891 as 1.234.567,89. A null shows as nothing and a value that
    // is no number stays as it is.
    const QStringList shown = {"1.500,50", "0,30", "-2.500,00", "1.234.567,89", "", "x"};
    for (const char* sql : {"select * from gastos order by compran", "select detalle, monto from gastos"}) {
        SCOPED_TRACE(sql);
        ASSERT_TRUE(data::ReopenRecordset(spent, QString::fromLatin1(sql)).ok());
        grid.bind(&spent);
        // indexOf gives -1 for a missing field, which the next line stops on. The position is
        // looked up for each query because the second selects just two columns, with monto at 1.
        const int monto = spent.fieldNames().indexOf(QStringLiteral("monto"));
        ASSERT_GE(monto, 0);
        QStringList texts;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            texts << grid.model()->index(r, monto).data().toString();
        EXPECT_EQ(texts, shown);
        EXPECT_EQ(grid.model()->index(0, monto).data(Qt::EditRole).toDouble(), 1500.5);
        EXPECT_EQ(grid.model()->index(0, monto - 1).data().toString(), QStringLiteral("luz"));
    }
}

TEST(DataGridTest, EmptyCaptionAreaAndCornerKeepTheGridsFaceOnADarkWindow) {
    Courts c;
    QWidget window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(10, 36, 106));
    // Children inherit a parent's palette where they set none of their own, so the dark colour
    // would reach the grid's bare areas.
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    window.resize(400, 120);
    auto* grid = new DataGrid(&window);
    grid->setGeometry(0, 0, 400, 80);
    grid->bind(&c.env.rsjusgado());
    for (int col = 0; col < grid->model()->columnCount(); ++col)
        grid->setColumnHidden(col, col != 1);
    // 1500 twips are 100 pixels, and the other columns are hidden, so x 300 in the 400-pixel
    // header lies well past the last heading.
    grid->setColumnWidthTwips(1, 1500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    const QPoint emptyCaption = grid->horizontalHeader()->mapTo(&window, QPoint(300, 10));
    EXPECT_NE(QColor(shot.pixel(emptyCaption)), QColor(10, 36, 106));
    EXPECT_EQ(grid->palette().color(QPalette::Window),
              host::toQColor(host::systemColorRgb(host::ButtonFace)));
}

TEST(DataGridTest, CaptionBarShowsAboveTheHeadingsAndIsStored) {
    Courts c;
    DataGrid grid;
    grid.resize(300, 200);
    grid.bind(&c.env.rsjusgado());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Both tops are taken while there is no caption; the later checks measure the shift against
    // them.
    const int headingTop = grid.horizontalHeader()->geometry().top();
    const int rowsTop = grid.viewport()->geometry().top();
    EXPECT_FALSE(grid.captionBar()->isVisible());

    grid.setCaption(QStringLiteral("Deudores"));
    ASSERT_TRUE(grid.captionBar()->isVisible());
    EXPECT_EQ(grid.captionBar()->text(), QStringLiteral("Deudores"));
    const QRect bar = grid.captionBar()->geometry();
    EXPECT_EQ(bar.top(), grid.frameWidth());
    EXPECT_EQ(bar.width(), grid.width() - 2 * grid.frameWidth());
    EXPECT_EQ(bar.height(), 20);
    // The headings' sections and the rows move down by the bar; nothing of them lies under it.
    QHeaderView* headings = grid.horizontalHeader();
    // Measured on the header's viewport, where the sections are drawn, and mapped to the grid so
    // that it compares with headingTop.
    const int sectionsTop = headings->mapTo(&grid, headings->viewport()->geometry().topLeft()).y();
    EXPECT_EQ(sectionsTop, headingTop + bar.height());
    // QRect::bottom() is the last row inside the bar, so the first free one is a pixel further
    // down.
    EXPECT_GE(sectionsTop, bar.bottom() + 1);
    EXPECT_EQ(headings->viewport()->height(), 20);
    EXPECT_EQ(grid.viewport()->geometry().top(), rowsTop + bar.height());
    EXPECT_EQ(grid.model()->rowCount(), 3);

    host::PropertyBag bag;
    grid.writeProperties(bag);
    EXPECT_EQ(bag.readString(QStringLiteral("Caption")), QStringLiteral("Deudores"));
    DataGrid loaded;
    loaded.readProperties(bag, host::Ambient{});
    EXPECT_EQ(loaded.caption(), QStringLiteral("Deudores"));

    // An empty caption gives the room back.
    grid.setCaption(QString());
    EXPECT_FALSE(grid.captionBar()->isVisible());
    EXPECT_EQ(grid.viewport()->geometry().top(), rowsTop);
    // A new bag, since the first still holds "Deudores". An empty caption must leave no entry at
    // all, not an empty one.
    host::PropertyBag none;
    grid.writeProperties(none);
    EXPECT_FALSE(none.contains(QStringLiteral("Caption")));
}

TEST(DataComboTest, ListsTheListFieldAndFollowsItsRowSource) {
    Courts c;
    DataCombo combo;
    // Attached before bind, so a Change raised by binding would be caught.
    QSignalSpy changes(&combo, &DataCombo::Change);
    combo.bind(&c.env.rsjusgado(), "juzgado");
    EXPECT_EQ(changes.count(), 0); // binding is not the user's change
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Azul 1"));
    ASSERT_TRUE(c.env.execute("insert into jusgado (juzgado) values ('Laboral')").ok());
    ASSERT_TRUE(data::ReopenRecordset(c.env.rsjusgado(), "select * from jusgado order by juzgado").ok());
    // The new row arrives with the reopen; the combo is not bound a second time.
    EXPECT_EQ(combo.count(), 4);
    combo.setText(QStringLiteral("Civil 2"));
    // Setting the text from code does raise Change, once. The total also shows that the reopen
    // raised none.
    EXPECT_EQ(changes.count(), 1);
}

TEST(ShapeTest, FilledCircleInsideItsRectangle) {
    Shape s;
    s.kind = Shape::Circle;
    s.filled = true;
    // OLE colours keep red in the lowest byte, then green, then blue, so 0x0000FFFF is full red
    // and green.
    s.fillColor = 0x0000FFFFu;   // yellow
    s.borderColor = 0x000000FFu; // red
    // An odd side gives an exact middle: (4, 4) is well inside the fill and (4, 0) is the top of
    // the circle.
    s.resize(9, 9);
    const QImage img = s.grab().toImage();
    EXPECT_EQ(img.pixelColor(4, 4), QColor(255, 255, 0));
    // Antialiasing blends the edge with what lies around it, so red and green are checked against
    // limits, not exact values.
    EXPECT_GT(img.pixelColor(4, 0).red(), 200); // the border, antialiased
    EXPECT_LT(img.pixelColor(4, 0).green(), 100);
}
