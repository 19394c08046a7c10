// The "Menu Icons" page: its rows, the working copy, the mask texts and applying.

#include "TestApp.h"

#include "menus/CtxMirthane.h"
#include "menus/MenuIconsPage.h"
#include "menus/Picture.h"

#include "host/OutsideFiles.h"
#include "host/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qkmenu;

namespace {

// The application must stand before the fixture's widgets are made.
struct WithApp : ::testing::Test {
    WithApp() { test::app(); }
};

class PageTest : public WithApp {
protected:
    void SetUp() override {
        test::app();
        SystemProbe::override(test::classicDesktop());
        window.resize(300, 200);
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->setObjectName(QStringLiteral("mnuFile"));
        file->menuAction()->setProperty("Index", 2);
        QAction* open = file->addAction(QStringLiteral("&Abrir\tCtrl+A"));
        open->setObjectName(QStringLiteral("mnuOpen"));
        QAction* sep = file->addAction(QStringLiteral("-"));
        sep->setObjectName(QStringLiteral("mnuSep1"));
        QAction* exit = file->addAction(QStringLiteral("&Salir"));
        exit->setObjectName(QStringLiteral("mnuExit"));
        control = new CtxMirthane(&window);
        control->initProperties(host::Ambient{});
    }
    void TearDown() override { SystemProbe::reset(); }

    QMainWindow window;
    CtxMirthane* control = nullptr;
    MenuIconsPage page;
};

} // namespace

TEST_F(PageTest, RowsAndMenuChoices) {
    control->setBitmapByCaption(QStringLiteral("mnuExit"), Picture{}); // no picture: nothing stored
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    control->setBitmapByCaption(QStringLiteral("mnuExit"), Picture::fromBitmap(img), 0xFF00u);
    page.selectionChanged(control);
    const QStringList rows = page.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("\t&File\tmnuFile:2"));
    EXPECT_EQ(rows[1], QStringLiteral("\t&Abrir\\tCtrl+A\tmnuOpen"));
    EXPECT_EQ(rows[3], QStringLiteral("*\t&Salir\tmnuExit"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("labNum"))->text(), QStringLiteral("1 icon(s)"));
    auto* menus = page.findChild<QComboBox*>(QStringLiteral("cobMenus"));
    ASSERT_EQ(menus->count(), 3); // the separator is not offered
    EXPECT_EQ(menus->itemText(0), QStringLiteral("mnuFile:2 (&File)"));

    // Nothing is selected at first; a row with an entry shows it with its mask colour.
    EXPECT_EQ(page.currentEntry(), 0);
    EXPECT_TRUE(page.findChild<QGroupBox*>(QStringLiteral("fraControls"))->isHidden());
    page.selectRow(3);
    EXPECT_EQ(page.currentEntry(), 1);
    EXPECT_FALSE(page.findChild<QGroupBox*>(QStringLiteral("fraControls"))->isHidden());
    EXPECT_EQ(page.findChild<QComboBox*>(QStringLiteral("cobMaskColor"))->currentText(),
              QStringLiteral("#FF00"));
    EXPECT_EQ(menus->currentText(), QStringLiteral("mnuExit"));
    page.selectRow(0);
    EXPECT_TRUE(page.findChild<QGroupBox*>(QStringLiteral("fraControls"))->isHidden());
}

TEST_F(PageTest, MaskTexts) {
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("#FF00FF - Magenta")), 0xFF00FFu);
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("#C0C0C0 - Grey")), 0xC0C0C0u);
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("#FF00")), 0xFF00u);
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("#FFFFFFFFF")), 0xFFFFFFFFu);
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("#xyz")), 0u);
    EXPECT_EQ(MenuIconsPage::parseMaskColor(QStringLiteral("nada")),
              0xADAu); // read after the first character
    EXPECT_EQ(MenuIconsPage::formatMaskColor(0xFF00FFu), QStringLiteral("#FF00FF"));
    EXPECT_EQ(MenuIconsPage::formatMaskColor(0xFF00u), QStringLiteral("#FF00"));
}

TEST_F(PageTest, AddRemoveClearAndApply) {
    page.selectionChanged(control);
    page.selectRow(1);
    page.addEntry();
    ASSERT_EQ(page.entries().size(), 1);
    EXPECT_EQ(page.entries()[0].key, QStringLiteral("#mnuOpen"));
    EXPECT_EQ(page.entries()[0].maskColor, 0xFF00FFu);
    EXPECT_TRUE(page.entries()[0].picture.isNull());
    EXPECT_TRUE(page.rows()[1].startsWith(QLatin1Char('*')));
    EXPECT_TRUE(page.changedFlag());
    page.addEntry(); // the row has an entry already: nothing happens
    EXPECT_EQ(page.entries().size(), 1);

    // A new mask colour, then a click elsewhere stores the entry.
    page.findChild<QComboBox*>(QStringLiteral("cobMaskColor"))->setEditText(QStringLiteral("#C0C0C0 - Grey"));
    page.selectRow(3);
    EXPECT_EQ(page.entries()[0].maskColor, 0xC0C0C0u);
    page.findChild<QComboBox*>(QStringLiteral("cobSize"))->setEditText(QStringLiteral("24"));
    // The switch's caption runs onto a second line; a click there counts as well.
    auto* chk = page.findChild<QCheckBox*>(QStringLiteral("chkDisabled"));
    ASSERT_TRUE(chk->isChecked());
    const QPointF secondLine(chk->width() - 4, chk->height() - 4);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, secondLine, chk->mapToGlobal(secondLine), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chk, &e);
    }
    EXPECT_FALSE(chk->isChecked());
    page.selectRow(0);
    EXPECT_EQ(control->bitmapSize(), 24); // the switches reach the control at each store
    EXPECT_FALSE(control->selectDisabled());

    EXPECT_TRUE(control->getBitmaps().isEmpty()); // entries only at Apply
    page.apply();
    ASSERT_EQ(control->getBitmaps().size(), 1);
    EXPECT_EQ(control->getBitmaps()[0].key, QStringLiteral("#mnuOpen"));
    EXPECT_FALSE(page.changedFlag());

    page.selectionChanged(control);
    page.selectRow(1);
    page.removeEntry();
    EXPECT_TRUE(page.entries().isEmpty());
    page.selectRow(3);
    page.addEntry();
    page.clearEntries();
    EXPECT_TRUE(page.entries().isEmpty());
    EXPECT_EQ(control->getBitmaps().size(), 1); // not applied
}

TEST_F(PageTest, OpeningAPictureTakesItsBottomLeftPixelAsMask) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic.bmp"));
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(0, 15, qRgb(0, 0, 255));
    ASSERT_TRUE(img.save(path));
    page.selectionChanged(control);
    page.selectRow(2);
    page.addEntry();
    host::FileDialogs::scriptAnswers({path});
    page.openPicture();
    EXPECT_EQ(page.findChild<QComboBox*>(QStringLiteral("cobMaskColor"))->currentText(),
              QStringLiteral("#FF0000"));
    EXPECT_EQ(page.preview().pixelWidth(), 16);
    host::FileDialogs::scriptAnswers({QString()}); // cancelled: nothing changes
    page.openPicture();
    EXPECT_EQ(page.preview().pixelWidth(), 16);
    page.apply();
    ASSERT_EQ(control->getBitmaps().size(), 1);
    EXPECT_EQ(control->getBitmaps()[0].maskColor, 0xFF0000u);
    EXPECT_FALSE(control->getBitmaps()[0].picture.isNull());
}

// A database file of the firm named as a picture (a link to it, say) is never read as one: the
// picture's reader refuses it by its device and inode, and the page keeps the picture it showed.
TEST_F(PageTest, APictureIsNeverReadFromTheFirmsDatabase) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("quarnel.db"));
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_TRUE(img.save(db, "BMP")); // a picture's bytes, so that only the refusal keeps it out
    ASSERT_TRUE(QFile::link(db, dir.filePath(QStringLiteral("logo.bmp"))));
    host::OutsideFiles::protectDatabase(db);
    EXPECT_TRUE(qkmenu::Picture::load(dir.filePath(QStringLiteral("logo.bmp"))).isNull());
    const QString other = dir.filePath(QStringLiteral("otro.bmp"));
    ASSERT_TRUE(img.save(other, "BMP"));
    EXPECT_FALSE(qkmenu::Picture::load(other).isNull());
}

TEST_F(PageTest, DraggedLargePictureAlwaysCoversTheBox) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bmp"));
    QImage img(200, 120, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(path));
    page.selectionChanged(control);
    page.selectRow(2);
    page.addEntry();
    host::FileDialogs::scriptAnswers({path});
    page.openPicture();
    auto* box = page.findChild<QFrame*>(QStringLiteral("picBmp"));
    auto* image = page.findChild<QLabel*>(QStringLiteral("imgBmp"));
    const QRect inner = box->contentsRect();
    EXPECT_EQ(image->x(), inner.left() + (inner.width() - 200) / 2); // centred, negative offset
    auto send = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), image->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(image, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(10, 10));
    send(QEvent::MouseMove, QPoint(200, 10)); // far to the right
    EXPECT_GT(image->x(), inner.left());
    send(QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(image->x(), inner.left()); // the left edge is back at the box's edge
}
