// The control: defaults and stored designs, pictures by key, the item records, hosting a
// window's menus (popups dressed, placed and measured) and the frame/child cooperation.

#include "TestApp.h"

#include "menus/CtxMirthane.h"
#include "menus/Interception.h"
#include "menus/MenuStyle.h"
#include "menus/PopupFrame.h"
#include "menus/QKMenu.h"

#include "host/Desktop.h"

#include <QActionGroup>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <gtest/gtest.h>

using namespace qkmenu;

namespace {

// Fixture for the control tests. Widgets need a running application and the expected sizes and
// colours depend on the system settings, so both are fixed before each body. The
// desktop-composition override in host is separate and is not undone here, so a test that sets it
// must clear it itself.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // A body may override again for its own case, such as flat menus or another screen height.
        // The classic values are put back here before the next test, whatever the last one left.
        SystemProbe::override(test::classicDesktop());
    }
    void TearDown() override { SystemProbe::reset(); }
};

// Makes an opaque 16 by 16 picture of one colour. 16 is also the control's default bitmap size,
// and a different colour per call keeps the pictures of a test distinguishable.
Picture solidPicture(QRgb color) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(color);
    return Picture::fromBitmap(img);
}

// Adds an item whose object name differs from its text. The name matters because picture keys are
// built from it: an item named mnuAbrir is found under "#mnuAbrir". The menu owns the returned
// action.
QAction* addItem(QMenu* menu, const QString& name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    return a;
}

// A main window with a menu bar "Archivo" (three items, one a separator) and a control.
struct Host {
    // Owns the whole set. The menu, its actions and the control hang below the window as Qt
    // children, so the raw pointers beside it are valid only while the window lives.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QMenu* archivo = nullptr;
    QAction* abrir = nullptr;
    CtxMirthane* control = nullptr;

    // Builds the bar and its items before the control, so the control meets a finished menu when
    // it attaches. The reverse order is covered by MenuBarArrivingLaterAndTeardown. Without a
    // control the pointer stays null.
    explicit Host(bool withControl = true) {
        window->resize(300, 200);
        archivo = window->menuBar()->addMenu(QStringLiteral("&Archivo"));
        archivo->setObjectName(QStringLiteral("mnuArchivo"));
        abrir = addItem(archivo, QStringLiteral("mnuAbrir"), QStringLiteral("&Abrir..."));
        abrir->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        archivo->addSeparator();
        addItem(archivo, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"));
        if (withControl) {
            control = new CtxMirthane(window.get());
            control->initProperties(host::Ambient{});
        }
    }
};

} // namespace

TEST_F(ControlTest, NewControlHasItsDefaults) {
    QWidget form;
    auto* c = new CtxMirthane(&form);
    c->initProperties(host::Ambient{});
    EXPECT_EQ(c->menuLook(), MenuXP);
    EXPECT_TRUE(c->selectDisabled());
    EXPECT_EQ(c->bitmapSize(), 16);
    EXPECT_TRUE(c->useSystemFont());
    EXPECT_EQ(c->controlFont().name, QStringLiteral("Tahoma"));
    EXPECT_DOUBLE_EQ(c->controlFont().size, 8.25);
    EXPECT_EQ(c->hostWindow(), &form);
    EXPECT_EQ(c->width(), 32 + c->look().edgeWidth);
    EXPECT_FALSE(c->isVisible()); // invisible at run time

    // A change of the system colours recomputes the look.
    EXPECT_TRUE(host::isSystemColor(c->look().menuBarColor));
    // The override alone changes only what the probe reports. The palette event, sent to the form
    // and not to the control, is what makes the control read the settings again. With flat menus
    // the bar colour stops being a system colour, which is the visible sign of the recalculation.
    SystemSettings flat = test::classicDesktop();
    flat.flatMenu = true;
    SystemProbe::override(flat);
    QEvent paletteChange(QEvent::PaletteChange);
    QCoreApplication::sendEvent(&form, &paletteChange);
    EXPECT_FALSE(host::isSystemColor(c->look().menuBarColor));
    SystemProbe::override(test::classicDesktop());

    // Properties at their default values are left out of the bag, while BmpCount and Font are
    // written even then. Reading BmpCount with a fallback of -1 tells a stored 0 from a missing
    // entry.
    host::PropertyBag bag;
    c->writeProperties(bag);
    EXPECT_EQ(bag.keys(), (QStringList{QStringLiteral("BmpCount"), QStringLiteral("Font")}));
    EXPECT_EQ(bag.readInt(QStringLiteral("BmpCount"), -1), 0);
}

TEST_F(ControlTest, StoredDesignsLoadThroughTheFormLoader) {
    // The design names its control by a class string, so the classes are registered before the
    // loader runs.
    registerControls();
    QWidget form;
    const QByteArray design =
        R"({"name":"mail","controls":[{"class":"QKMenu.ctxMirthane","name":"ctxMirthane1",
        "left":0,"top":0,"width":480,"height":480,
        "properties":{"BmpCount":0,"MenuLook":1,"Font":{"$font":"Tahoma,8.25"}}}]})";
    // The loader turns the name in the design into the object name, which is how the control is
    // found below. The design stores MenuLook 1, read back as Menu2003, and says nothing of the
    // system font or of selecting disabled items, so those two must come out at their defaults.
    const host::FormLoadResult r = host::FormLoader::loadFromJson(&form, design);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    auto* c = form.findChild<CtxMirthane*>(QStringLiteral("ctxMirthane1"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->menuLook(), Menu2003);
    EXPECT_TRUE(c->useSystemFont());
    EXPECT_TRUE(c->selectDisabled());
    EXPECT_TRUE(c->getBitmaps().isEmpty());
    EXPECT_EQ(c->hostWindow(), &form);
    EXPECT_EQ(c->look().selBackColor, 0xC2EEFFu);
}

TEST_F(ControlTest, StoredSettingsOfTheProgramsWindows) {
    struct Case {
        const char* file;
        QStringList keys;
    };
    // Expected keys of each stored settings file, in stored order. The editor file has no
    // pictures, so for it the inner loop does not run and the comparison is between two empty
    // lists.
    const Case cases[] = {
        {"ctxMirthane_mail.json",
         {QStringLiteral("#todoescritoinfo"), QStringLiteral("#escritoeditor"), QStringLiteral("#comuni"),
          QStringLiteral("#cumple"), QStringLiteral("#fiesta"), QStringLiteral("#comunicadeuda")}},
        {"ctxMirthane_editor.json", {}},
    };
    for (const Case& c : cases) {
        QFile f(QStringLiteral(TORVANE_RESOURCES_DIR "/menus/") + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        QWidget form;
        auto* control = new CtxMirthane(&form);
        control->readProperties(host::PropertyBag::fromJson(QJsonDocument::fromJson(f.readAll()).object()),
                                host::Ambient{});
        EXPECT_EQ(control->menuLook(), Menu2003);
        EXPECT_EQ(control->controlFont(), CtxMirthane::defaultFont());
        // Collecting the keys in the order of the list lets one comparison check their number,
        // spelling and order together.
        QStringList keys;
        for (const PictureEntry& e : control->getBitmaps()) {
            keys << e.key;
            EXPECT_EQ(e.picture.pixelWidth(), 16);
            EXPECT_EQ(e.maskColor, kMagenta);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(ControlTest, PicturesSurviveARoundTrip) {
    QWidget form;
    auto* c = new CtxMirthane(&form);
    c->initProperties(host::Ambient{});
    // The format has an alpha channel because transparency must survive too. The diagonal gives 16
    // opaque green pixels and the other 240 stay fully transparent, so a lost alpha channel would
    // show in the image comparison.
    QImage iconImage(16, 16, QImage::Format_ARGB32);
    iconImage.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i)
        iconImage.setPixel(i, i, qRgb(0, 128, 0));
    c->setBitmapByCaption(QStringLiteral("comuni"), solidPicture(qRgb(10, 20, 30)), 0xC0C0C0u);
    // No mask colour is given here, so after loading the entry must carry the default 0xFF00FF,
    // while the first entry keeps its own 0xC0C0C0.
    c->setBitmapByCaption(QStringLiteral("fiesta"), Picture::fromIcon(iconImage));
    c->setMenuLook(5);
    host::PropertyBag bag;
    c->writeProperties(bag);
    EXPECT_EQ(bag.readInt(QStringLiteral("BmpCount"), 0), 2);
    // Stored entries are numbered from 1, the list from 0: "Key:1" in the bag is element 0 of
    // getBitmaps().
    EXPECT_EQ(bag.readString(QStringLiteral("Key:1")), QStringLiteral("#comuni"));

    // The bag goes through JSON and back instead of being handed over directly, so the pictures
    // are also tested in their text form. The second control sits on its own form and shares
    // nothing with the first.
    const host::PropertyBag stored = host::PropertyBag::fromJson(bag.toJson());
    QWidget other;
    auto* d = new CtxMirthane(&other);
    d->readProperties(stored, host::Ambient{});
    const QVector<PictureEntry> e = d->getBitmaps();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].key, QStringLiteral("#comuni"));
    EXPECT_EQ(e[0].maskColor, 0xC0C0C0u);
    EXPECT_EQ(e[0].picture.type, Picture::Bitmap);
    EXPECT_EQ(e[0].picture.image, c->getBitmaps()[0].picture.image);
    EXPECT_EQ(e[1].picture.type, Picture::Icon);
    EXPECT_EQ(e[1].picture.image, c->getBitmaps()[1].picture.image);
    EXPECT_EQ(e[1].maskColor, 0xFF00FFu);
    EXPECT_EQ(d->menuLook(), 5);
}

TEST_F(ControlTest, DuplicateAndMissingKeysOnLoading) {
    host::PropertyBag bag;
    // Announces three entries. Entry 1 is complete, entry 2 repeats its key in capitals, and entry
    // 3 has nothing stored. Keys compare without regard to case, so entry 2 with mask 9 is
    // dropped; entry 3 gets a key made from its number, "#3". Two entries remain.
    bag.write(QStringLiteral("BmpCount"), 3);
    bag.write(QStringLiteral("Bmp:1"), solidPicture(qRgb(1, 1, 1)).image);
    bag.write(QStringLiteral("Mask:1"), 7);
    bag.write(QStringLiteral("Key:1"), QStringLiteral("#comuni"));
    bag.write(QStringLiteral("Mask:2"), 9);
    bag.write(QStringLiteral("Key:2"), QStringLiteral("#COMUNI"));
    QWidget form;
    auto* c = new CtxMirthane(&form);
    c->readProperties(bag, host::Ambient{});
    const QVector<PictureEntry> e = c->getBitmaps();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].maskColor, 7u); // the first of the two equal keys
    EXPECT_EQ(e[1].key, QStringLiteral("#3"));
    EXPECT_TRUE(e[1].picture.isNull()); // an entry without a picture stays
}

TEST_F(ControlTest, UnknownLookKeepsTheColours) {
    QWidget form;
    auto* c = new CtxMirthane(&form);
    c->initProperties(host::Ambient{});
    c->setMenuLook(Menu2003);
    // A copy, not a reference: look() is read again after the change, and a reference could end up
    // comparing the state with itself.
    const LookState before = c->look();
    // 5 is no known look. The number is kept and reported back, but the colours stay those of the
    // look set before it, here Menu2003, rather than returning to the defaults.
    c->setMenuLook(5);
    EXPECT_EQ(c->menuLook(), 5);
    EXPECT_EQ(c->look().selBackColor, before.selBackColor);
    EXPECT_EQ(c->look().gradientColor2, before.gradientColor2);
}

TEST_F(ControlTest, PicturesByKey) {
    QWidget form;
    auto* c = new CtxMirthane(&form);
    c->initProperties(host::Ambient{});
    QStringList changed;
    // Collects the names the signal carries. The two additions, the replacement and the removal
    // below each raise it once, which gives the count of 4, and the name is empty because no
    // single property is meant.
    QObject::connect(c, &CtxMirthane::propertyChanged, [&](const QString& name) { changed << name; });
    c->setBitmapByCaption(QStringLiteral("comuni"), solidPicture(qRgb(1, 2, 3)));
    c->setBitmapByCaption(QStringLiteral("fiesta"), solidPicture(qRgb(4, 5, 6)));
    c->setBitmapByCaption(QStringLiteral("comuni"), solidPicture(qRgb(7, 8, 9)));
    ASSERT_EQ(c->getBitmaps().size(), 2);
    EXPECT_EQ(c->getBitmaps()[1].key, QStringLiteral("#comuni")); // replaced: moved to the end
    // Setting a null picture removes the entry. The list was fiesta, comuni after the replacement,
    // so only fiesta is left.
    c->setBitmapByCaption(QStringLiteral("comuni"), Picture{});
    ASSERT_EQ(c->getBitmaps().size(), 1);
    EXPECT_EQ(c->getBitmaps()[0].key, QStringLiteral("#fiesta"));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(changed.last().isEmpty());

    // An action with an Index property stands for a member of a control array, and its key is name
    // and index joined by a colon, "SubMenu:3". Without the property the key is the object name
    // alone, underscore included. The list stores either form with a leading "#".
    QAction arrayMember(QStringLiteral("x"));
    arrayMember.setObjectName(QStringLiteral("SubMenu"));
    arrayMember.setProperty("Index", 3);
    QAction single(QStringLiteral("y"));
    single.setObjectName(QStringLiteral("mnuFile_Open"));
    EXPECT_EQ(menuKey(&arrayMember), QStringLiteral("SubMenu:3"));
    EXPECT_EQ(menuKey(&single), QStringLiteral("mnuFile_Open"));
    c->setBitmap(&arrayMember, solidPicture(qRgb(1, 1, 1)));
    EXPECT_EQ(c->getBitmaps().last().key, QStringLiteral("#SubMenu:3"));
}

TEST_F(ControlTest, ItemRecordsAndRestoring) {
    auto form = std::make_unique<QWidget>();
    auto* menu = new QMenu(form.get());
    QAction* first = addItem(menu, QStringLiteral("a"), QStringLiteral("&Abrir..."));
    QAction* sep = menu->addSeparator();
    // The item becomes a radio item by being checkable and in an action group, which is exclusive
    // by default. The record keeps the radio flag, but the live type loses it while the item is
    // owner-drawn and has it again once the control is gone.
    auto* group = new QActionGroup(menu);
    QAction* radio = addItem(menu, QStringLiteral("r"), QStringLiteral("Radio"));
    radio->setCheckable(true);
    group->addAction(radio);
    // Longer than a record holds: of the 2000 characters, 1023 are kept. The action's own text is
    // not what is cut; the record still points to the action.
    QAction* longItem = addItem(menu, QStringLiteral("l"), QString(2000, QLatin1Char('x')));
    auto* c = new CtxMirthane(form.get());
    c->initProperties(host::Ambient{});
    ASSERT_EQ(c->items().count(), 0);

    // Opening a popup records each of its items, the separator included, and marks them
    // owner-drawn. Records are numbered from 1 in menu order: 1 is Abrir, 2 the separator, 3 the
    // radio item, 4 the long one.
    EXPECT_EQ(c->initMenuMsg(InitPopup, menu), 1);
    ASSERT_EQ(c->items().count(), 4);
    MenuItemRecord rec;
    ASSERT_TRUE(c->items().get(2, rec));
    EXPECT_TRUE(rec.caption.isEmpty());
    EXPECT_TRUE(rec.type & MFT_SEPARATOR);
    EXPECT_FALSE(rec.menuBar);
    for (QAction* a : menu->actions())
        EXPECT_TRUE(OwnerDrawRegistry::liveType(menu, a) & MFT_OWNERDRAW);
    EXPECT_TRUE(OwnerDrawRegistry::liveType(menu, sep) & MFT_SEPARATOR);
    c->items().get(3, rec);
    EXPECT_TRUE(rec.type & MFT_RADIOCHECK);
    EXPECT_FALSE(OwnerDrawRegistry::liveType(menu, radio) & MFT_RADIOCHECK);
    c->items().get(4, rec);
    EXPECT_EQ(rec.caption.size(), 1023);
    EXPECT_EQ(rec.action, longItem);
    // The item data is the number of its record, which is how a live item leads back to its
    // caption and type.
    EXPECT_EQ(OwnerDrawRegistry::itemData(menu, first), 1);
    EXPECT_EQ(menuGlobals().activeMenu, c);

    c->initMenuMsg(InitPopup, menu); // opened again, nothing changed: no new records
    EXPECT_EQ(c->items().count(), 4);
    // Only the changed item is recorded again, as a new record at the end: the count goes from 4
    // to 5, not to 8. Record numbers handed out earlier are therefore not shifted.
    first->setText(QStringLiteral("&Cerrar")); // the host changed the item: recorded again
    c->initMenuMsg(InitPopup, menu);
    EXPECT_EQ(c->items().count(), 5);

    EXPECT_EQ(c->initMenuMsg(7, nullptr), 1); // unknown code: answered, nothing changes
    EXPECT_EQ(c->items().count(), 5);
    // The result tells whether a control answered: 0 for a widget without one, 1 for the form that
    // has one.
    QWidget bare;
    EXPECT_EQ(CtxMirthane::sendInitMenuMsg(&bare, InitPopup, menu), 0);
    EXPECT_EQ(CtxMirthane::sendInitMenuMsg(form.get(), EndMenuLoop, nullptr), 1);

    // Deleted ahead of the form so that the menu is still there to inspect. The control must clear
    // the owner-draw marks, give the radio flag back and withdraw itself from the globals, or they
    // would point to a deleted object.
    delete c; // the host's end: every item is given back
    for (QAction* a : menu->actions())
        EXPECT_FALSE(OwnerDrawRegistry::isOwnerDrawn(menu, a));
    EXPECT_EQ(OwnerDrawRegistry::liveType(menu, radio) & MFT_RADIOCHECK, quint32(MFT_RADIOCHECK));
    EXPECT_EQ(menuGlobals().activeMenu, nullptr);
}

TEST_F(ControlTest, HostMenusAreDressedPlacedAndMeasured) {
    Host h;
    h.window->show();
    test::settle();
    QMenuBar* bar = h.window->menuBar();
    EXPECT_EQ(h.control->menuBar(), bar);
    const LookState& look = h.control->look();
    // The bar item: caption width + 2 and the room of a check mark the window system adds to
    // every item; the item height.
    const int checkRoom = SystemProbe::current().menuCheckWidth - 1;
    // Measures the caption with the menu font the expected width is based on. The text is given
    // without its ampersand, because the mnemonic mark takes no room.
    MemDC probe;
    probe.init();
    probe.setFont(MemDC::systemMenuFont());
    EXPECT_EQ(bar->actionGeometry(h.archivo->menuAction()).width(),
              probe.textWidth(QStringLiteral("Archivo")) + 2 + checkRoom);
    EXPECT_EQ(bar->actionGeometry(h.archivo->menuAction()).height(), look.itemHeight);

    // Activating the bar item opens its menu as a user would, so the menu loop, the dressing and
    // the placing all run through the ordinary events. The events must be processed before
    // anything is checked.
    bar->setActiveAction(h.archivo->menuAction());
    test::settle();
    ASSERT_TRUE(h.archivo->isVisible());
    EXPECT_TRUE(h.control->inMenuLoop());
    EXPECT_EQ(h.control->popupCount(), 1);
    EXPECT_TRUE(h.control->dressesPopup(h.archivo));
    // One record for the bar item and three for the popup's entries, the separator being one of
    // them.
    EXPECT_EQ(h.control->items().count(), 1 + 3);

    // Dropped from the bar: the frame's top row lies on the bar item's bottom row.
    const QRect barItem(bar->mapToGlobal(bar->actionGeometry(h.archivo->menuAction()).topLeft()),
                        bar->actionGeometry(h.archivo->menuAction()).size());
    // The popup overlaps the bar item by one row: an item starting at 100 and 20 high ends in row
    // 119, and the popup's top is 100 + 20 - 1 = 119.
    EXPECT_EQ(h.archivo->y(), barItem.top() + barItem.height() - 1);
    EXPECT_EQ(h.control->lastPopupPosition(), h.archivo->pos());

    // Items start 1 in and 2 down; the window is the widest item plus the frame and shadow.
    const QRect item = h.archivo->actionGeometry(h.abrir);
    EXPECT_EQ(item.topLeft(), QPoint(1, 2));
    const ItemSize size =
        measureItem(itemCaption(h.abrir), 0, false, look.itemHeight, MemDC::systemMenuFont());
    EXPECT_EQ(item.width(), size.width + checkRoom);
    EXPECT_EQ(item.height(), look.itemHeight);
    EXPECT_EQ(h.archivo->width(), size.width + checkRoom + 2 * look.frameWidth);
    QAction* sep = h.archivo->actions().at(1);
    EXPECT_EQ(h.archivo->actionGeometry(sep).height(), 2);

    // The frame picture opens toward the bar item.
    const QImage frame = h.control->popupImage(h.archivo);
    ASSERT_EQ(frame.size(), h.archivo->size());
    EXPECT_EQ(frame.pixel(1, 0), host::toQColor(host::translateColor(look.marginColor)).rgb());
    // Later paints of this showing take the same picture; it is not built again.
    EXPECT_EQ(h.control->popupImage(h.archivo).cacheKey(), frame.cacheKey());

    h.archivo->hide();
    test::settle();
    EXPECT_EQ(h.control->popupCount(), 0);
    EXPECT_FALSE(h.control->inMenuLoop());
    EXPECT_TRUE(h.control->dressesPopup(h.archivo)); // keeps its style for the next showing
    // The next showing builds its own picture.
    bar->setActiveAction(h.archivo->menuAction());
    test::settle();
    ASSERT_TRUE(h.archivo->isVisible());
    EXPECT_NE(h.control->popupImage(h.archivo).cacheKey(), frame.cacheKey());
    h.archivo->hide();
    test::settle();
}

TEST_F(ControlTest, PopupsOfTheWindowShownOnTheirOwn) {
    Host h;
    h.window->show();
    test::settle();
    auto* inser = new QMenu(h.window.get()); // made after the control attached
    inser->setObjectName(QStringLiteral("inser"));
    addItem(inser, QStringLiteral("comuni"), QStringLiteral("Comunicar a Clientes"));
    addItem(inser, QStringLiteral("cumple"), QStringLiteral("Saludos de Cumplaños"));
    // The popup did not exist when the control attached. It must be taken over before it is first
    // shown, since a translucent background has to be set before the native window is created.
    h.window->show();
    test::settle();
    inser->popup(QPoint(100, 100));
    test::settle();
    ASSERT_TRUE(inser->isVisible());
    EXPECT_TRUE(h.control->dressesPopup(inser));
    EXPECT_EQ(h.control->popupCount(), 1);
    EXPECT_EQ(inser->pos(), QPoint(100, 100)); // no item opened it: left where it was put
    EXPECT_TRUE(inser->testAttribute(Qt::WA_TranslucentBackground)); // dressed before its window was made
    const LookState& look = h.control->look();
    // The longer of the two captions decides the width, to which the check mark room and the frame
    // on both sides are added. The height is two items plus the frame at top and bottom.
    const ItemSize widest = measureItem(QStringLiteral("Saludos de Cumplaños"), 0, false, look.itemHeight,
                                        MemDC::systemMenuFont());
    EXPECT_EQ(inser->width(), widest.width + SystemProbe::current().menuCheckWidth - 1 + 2 * look.frameWidth);
    EXPECT_EQ(inser->height(), 2 * look.itemHeight + 2 * look.frameWidth);
    EXPECT_TRUE(OwnerDrawRegistry::isOwnerDrawn(inser, inser->actions().at(0)));
    inser->hide();
    test::settle();

    // A menu of a widget inside the window (an edit field's own menu) is that widget's, not the window's.
    auto* field = new QWidget(h.window.get());
    // The parent decides who a menu belongs to. This one hangs below the field and not directly
    // below the window, so it must be neither dressed nor marked owner-drawn.
    auto* own = new QMenu(field);
    addItem(own, QStringLiteral("copiar"), QStringLiteral("Copiar"));
    own->popup(QPoint(120, 120));
    test::settle();
    ASSERT_TRUE(own->isVisible());
    EXPECT_FALSE(h.control->dressesPopup(own));
    EXPECT_FALSE(OwnerDrawRegistry::isOwnerDrawn(own, own->actions().at(0)));
    own->hide();
    test::settle();
}

TEST_F(ControlTest, WithoutACompositorTheShadowFallsOnWhatLiesBehind) {
    // An opaque popup would show its clear shadow pixels black: it lays them over a picture of the
    // screen behind it instead.
    host::overrideDesktopComposites(false);
    QWidget behind;
    behind.setAutoFillBackground(true);
    QPalette red = behind.palette();
    red.setColor(QPalette::Window, QColor(200, 0, 0));
    behind.setPalette(red);
    // Covers x 50 to 449 and y 50 to 349, so the popup opened at 100, 100 has plain red behind it.
    // The host window is moved to 600, 400 to keep it out of the captured area.
    behind.setGeometry(50, 50, 400, 300);
    behind.show();
    Host h;
    h.window->move(600, 400);
    h.window->show();
    test::settle();
    auto* inser = new QMenu(h.window.get());
    addItem(inser, QStringLiteral("comuni"), QStringLiteral("Comunicar a Clientes"));
    addItem(inser, QStringLiteral("cumple"), QStringLiteral("Saludos de Cumplaños"));
    test::settle();
    inser->popup(QPoint(100, 100));
    test::settle();
    // Cleared before the first assertion that can leave the test early; otherwise a failure here
    // would carry the setting into later tests.
    host::overrideDesktopComposites(std::nullopt);
    ASSERT_TRUE(inser->isVisible());
    ASSERT_TRUE(h.control->dressesPopup(inser));
    EXPECT_FALSE(inser->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(h.control->popupBackdrop(inser).isNull());
    const QImage shown = inser->grab().toImage();
    // The shadow's place is taken from the same geometry function and look as the frame, so the
    // sampled column follows a change of the frame sizes.
    const PopupGeometry g =
        popupGeometry(h.control->look(), PopupFrameInput{inser->width(), inser->height()});
    const QRgb shade = shown.pixel(g.fr, g.fb / 2);        // darkest column of the right shadow
    const QRgb clear = shown.pixel(inser->width() - 1, 0); // a clear corner above the shadow
    EXPECT_EQ(clear, qRgb(200, 0, 0));
    // A quarter darker than 200 is 150. The bounds 100 and 200 leave room for rounding and for the
    // exact shade, yet exclude both black and untouched red.
    EXPECT_GT(qRed(shade), 100); // red darkened by a quarter, not black
    EXPECT_LT(qRed(shade), 200);
    inser->hide();
    test::settle();
}

TEST_F(ControlTest, PictureOfTheFirstMenuControlWithTheCaption) {
    Host h;
    QMenu* edicion = h.window->menuBar()->addMenu(QStringLiteral("&Edición"));
    addItem(edicion, QStringLiteral("mnuAbrir2"), QStringLiteral("&Abrir..."));
    // Both menus have an item with this caption, and the one in Archivo comes first. The lookup
    // settles on that item before it looks for a picture, so a picture for mnuAbrir2 alone gives
    // null; the search does not move on to the next item of the same caption.
    h.control->setBitmapByCaption(QStringLiteral("mnuAbrir2"), solidPicture(qRgb(1, 2, 3)));
    EXPECT_EQ(h.control->bitmapByCaption(QStringLiteral("&Abrir...")), nullptr);
    h.control->setBitmapByCaption(QStringLiteral("mnuAbrir"), solidPicture(qRgb(4, 5, 6)));
    const PictureEntry* e = h.control->bitmapByCaption(QStringLiteral("&Abrir..."));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, QStringLiteral("#mnuAbrir"));
}

TEST_F(ControlTest, MenuBarArrivingLaterAndTeardown) {
    auto window = std::make_unique<QMainWindow>();
    auto* c = new CtxMirthane(window.get());
    c->initProperties(host::Ambient{});
    EXPECT_EQ(c->menuBar(), nullptr);
    // A QMainWindow creates its bar on the first call of menuBar(), so until here the control had
    // none. It takes the bar over while events are processed, hence the settle() before the
    // checks.
    QMenu* archivo = window->menuBar()->addMenu(QStringLiteral("&Archivo"));
    addItem(archivo, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"));
    test::settle();
    EXPECT_EQ(c->menuBar(), window->menuBar());
    EXPECT_TRUE(OwnerDrawRegistry::isOwnerDrawn(window->menuBar(), archivo->menuAction()));
    EXPECT_EQ(window->menuBar()->style(), archivo->style());

    // Items the host adds to the bar or renames are taken over again.
    const int records = c->items().count();
    archivo->menuAction()->setText(QStringLiteral("&Documento"));
    QMenu* ver = window->menuBar()->addMenu(QStringLiteral("&Ver"));
    test::settle();
    // The renamed item is recorded anew and the added one for the first time, which makes two. The
    // new menu itself has no items to record.
    EXPECT_EQ(c->items().count(), records + 2);
    EXPECT_TRUE(OwnerDrawRegistry::isOwnerDrawn(window->menuBar(), archivo->menuAction()));
    EXPECT_TRUE(OwnerDrawRegistry::isOwnerDrawn(window->menuBar(), ver->menuAction()));
    EXPECT_TRUE(c->dressesPopup(ver));

    // The bar outlives the control, so it must not keep the control's style. With none of its own,
    // a widget reports the application's style, which is what the comparison checks.
    delete c;
    EXPECT_FALSE(OwnerDrawRegistry::isOwnerDrawn(window->menuBar(), archivo->menuAction()));
    EXPECT_EQ(window->menuBar()->style(), QApplication::style());
    EXPECT_EQ(menuGlobals().activeMenu, nullptr);
}

TEST_F(ControlTest, FrameAndChildCooperate) {
    QMainWindow frame;
    frame.resize(500, 400);
    QMenu* archivo = frame.menuBar()->addMenu(QStringLiteral("&Archivo"));
    addItem(archivo, QStringLiteral("mnuNuevo"), QStringLiteral("&Nuevo"));
    addItem(archivo, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"));
    auto* frameControl = new CtxMirthane(&frame);
    frameControl->initProperties(host::Ambient{});
    // Taken before the document area exists. The number must be unchanged after the child's
    // control has handled the frame's popup, which proves that the frame's control recorded
    // nothing meanwhile.
    const int frameRecords = frameControl->items().count();
    auto* area = new QMdiArea(&frame); // the document area comes after the control attached
    frame.setCentralWidget(area);

    auto* child = new QWidget;
    // The control is attached while the child is still a window of its own, and its properties are
    // set only after the child was put into a subwindow. Its host must remain the child, not the
    // subwindow or the frame.
    auto* childControl = new CtxMirthane(child);
    QMdiSubWindow* sub = area->addSubWindow(child);
    childControl->initProperties(host::Ambient{});
    EXPECT_EQ(childControl->hostWindow(), child);
    frame.show();
    sub->show();
    area->setActiveSubWindow(sub);
    test::settle();
    ASSERT_EQ(frameControl->activeChild(), child);

    frame.menuBar()->setActiveAction(archivo->menuAction());
    test::settle();
    ASSERT_TRUE(archivo->isVisible());
    // The child's control does the work while its window is active.
    EXPECT_TRUE(childControl->inMenuLoop());
    EXPECT_FALSE(frameControl->inMenuLoop());
    EXPECT_EQ(childControl->frameWindow(), &frame);
    EXPECT_EQ(childControl->menuBar(), frame.menuBar());
    // The two items of Archivo. The child's control keeps its own records for a popup that belongs
    // to the frame.
    EXPECT_EQ(childControl->items().count(), 2);
    EXPECT_EQ(frameControl->items().count(), frameRecords);
    EXPECT_EQ(menuGlobals().activeMenu, childControl);
    EXPECT_EQ(childControl->popupCount(), 1);
    EXPECT_TRUE(childControl->dressesPopup(archivo));
    EXPECT_EQ(childControl->selectedItemRect(), frameControl->selectedItemRect());
    // Measuring the frame's popup items goes to the child's control.
    MeasureRequest req{archivo, archivo->actions().at(0)};
    EXPECT_TRUE(frameControl->dispatchMeasure(req));
    archivo->hide();
    test::settle();
    EXPECT_FALSE(childControl->inMenuLoop());

    // The document window closes: the frame's popup goes back to the frame's control.
    delete sub;
    test::settle();
    EXPECT_TRUE(frameControl->dressesPopup(archivo));
    frame.menuBar()->setActiveAction(archivo->menuAction());
    test::settle();
    EXPECT_TRUE(frameControl->inMenuLoop());
    EXPECT_EQ(frameControl->popupCount(), 1);
    archivo->hide();
    test::settle();
}

TEST_F(ControlTest, FrameWithoutChildControlDoesEverything) {
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    QMenu* archivo = frame.menuBar()->addMenu(QStringLiteral("&Archivo"));
    addItem(archivo, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"));
    auto* frameControl = new CtxMirthane(&frame);
    frameControl->initProperties(host::Ambient{});
    // The active document is a plain widget without a control. There is nobody to hand the work
    // to, so the frame's control keeps the menu loop and the popup, unlike in the test before.
    QMdiSubWindow* sub = area->addSubWindow(new QWidget);
    frame.show();
    sub->show();
    area->setActiveSubWindow(sub);
    test::settle();
    frame.menuBar()->setActiveAction(archivo->menuAction());
    test::settle();
    EXPECT_TRUE(frameControl->inMenuLoop());
    EXPECT_EQ(frameControl->popupCount(), 1);
    EXPECT_EQ(menuGlobals().activeMenu, frameControl);
    archivo->hide();
    test::settle();
}

TEST_F(ControlTest, PopupHookHandsMenusOnlyToAnActiveControlInItsLoop) {
    // A thunk holds one hook at a time: a second hook() is refused while the first stands, and
    // unhook() succeeds once. The calls further down go straight to the sink, with no hook
    // installed.
    HookingThunk thunk;
    MenuHook sink;
    EXPECT_TRUE(thunk.hook(kHookCallWndProc, &sink));
    EXPECT_FALSE(thunk.hook(kHookCallWndProc, &sink));
    EXPECT_TRUE(thunk.unhook());
    EXPECT_FALSE(thunk.unhook());

    Host h;
    QMenu loose;
    QEvent show(QEvent::Show);
    HookCall call{kHookAction, &loose, &show};
    // Set by hand, since no menu is really opened. From here each call lacks exactly one
    // condition: the menu loop, the action code, the show event, then the menu class. Only the
    // last call meets them all and is counted.
    menuGlobals().activeMenu = h.control;
    sink.afterHook(call); // not in a menu loop: nothing taken
    EXPECT_EQ(h.control->popupCount(), 0);
    h.control->initMenuMsg(StartMenuLoop, h.window->menuBar());
    HookCall other{1, &loose, &show};
    sink.afterHook(other); // not an action call
    EXPECT_EQ(h.control->popupCount(), 0);
    QEvent hide(QEvent::Hide);
    HookCall wrongEvent{kHookAction, &loose, &hide};
    sink.afterHook(wrongEvent);
    EXPECT_EQ(h.control->popupCount(), 0);
    QWidget notAMenu;
    HookCall wrongClass{kHookAction, &notAMenu, &show};
    sink.afterHook(wrongClass);
    EXPECT_EQ(h.control->popupCount(), 0);
    sink.afterHook(call);
    EXPECT_EQ(h.control->popupCount(), 1);
    // Undoes by hand what was set by hand, so that the globals do not refer to the control when
    // the host is destroyed.
    menuGlobals().activeMenu = nullptr;
    h.control->initMenuMsg(EndMenuLoop, nullptr);
}

TEST_F(ControlTest, PopupsOpenUpwardNearTheScreenBottomAndSubMenusAtTheirItem) {
    Host h;
    QMenu* enviar = h.archivo->addMenu(QStringLiteral("&Enviar a"));
    addItem(enviar, QStringLiteral("mnuCorreo"), QStringLiteral("Correo"));
    // Near the bottom of the screen Qt puts a drop-down above its bar item.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Qt places popups by the real screen, the control by the height the probe reports. The two
    // are made equal here, because the classic 600 need not match the platform's screen.
    SystemSettings s = test::classicDesktop();
    s.screenHeight = screen.height();
    SystemProbe::override(s);
    h.window->move(0, screen.bottom() - 40);
    h.window->show();
    test::settle();
    QMenuBar* bar = h.window->menuBar();
    bar->setActiveAction(h.archivo->menuAction());
    test::settle();
    ASSERT_TRUE(h.archivo->isVisible());
    const QRect barItem(bar->mapToGlobal(bar->actionGeometry(h.archivo->menuAction()).topLeft()),
                        bar->actionGeometry(h.archivo->menuAction()).size());
    // Opened upward, the popup reaches 4 rows into the bar item: with the item at 560 and a popup
    // 60 high, the top is 560 - 56 = 504 and the popup ends at 564.
    EXPECT_EQ(h.archivo->y(), barItem.top() - (h.archivo->height() - 4));
    // The frame opens at the bottom instead, and the bottom shadow stops short of the bar item.
    const QImage frame = h.control->popupImage(h.archivo);
    // The end of the frame without its shadow, so the row above it is the frame's bottom row. The
    // margin colour there mirrors what row 0 shows for a popup that drops down.
    const int fb = h.archivo->height() - 2 * h.control->look().frameWidth + 3;
    EXPECT_EQ(frame.pixel(1, fb - 1),
              host::toQColor(host::translateColor(h.control->look().marginColor)).rgb());

    h.archivo->setActiveAction(enviar->menuAction());
    const QRect item = h.archivo->actionGeometry(enviar->menuAction());
    enviar->popup(h.archivo->mapToGlobal(item.topRight()));
    test::settle();
    ASSERT_TRUE(enviar->isVisible());
    EXPECT_EQ(h.control->selectedItemRect(), QRect(h.archivo->mapToGlobal(item.topLeft()), item.size()));
    const int screenHeight = SystemProbe::current().screenHeight;
    const int top = h.archivo->mapToGlobal(item.topLeft()).y();
    // The submenu starts level with its item if it fits, and is otherwise moved up until it ends
    // at the screen's edge. On a screen 600 high a submenu of 50 stays at 540 for an item at 540,
    // but for an item at 570 it goes to 550.
    EXPECT_EQ(enviar->y(), top + enviar->height() < screenHeight ? top : screenHeight - enviar->height());
    EXPECT_EQ(h.control->popupCount(), 2);
    enviar->hide();
    h.archivo->hide();
    test::settle();
}

// A plain window's popup whose items have pictures: every caption length draws the margin band
// and the dark frame of the look, as the shorter ones do.
TEST_F(ControlTest, PopupsWithPicturesDrawTheirMarginAndFrameWhateverTheCaptions) {
    const QStringList shortCaptions{QStringLiteral("Ver"), QStringLiteral("Abrir")};
    const QStringList longCaptions{
        QStringLiteral("Comunicar a Clientes"), QStringLiteral("Saludos de Cumplaños"),
        QStringLiteral("Saludos para las Fiestas"), QStringLiteral("Comunicado a Clientes con Deuda")};
    for (const QStringList& captions : {shortCaptions, longCaptions}) {
        SCOPED_TRACE(captions.join(QLatin1Char('|')).toStdString());
        // Each set of captions gets a fresh window, menu and control, so nothing measured or drawn
        // for the short captions can help the long ones.
        QWidget window;
        window.resize(200, 100);
        auto* control = new CtxMirthane(&window);
        control->initProperties(host::Ambient{});
        control->setMenuLook(Menu2003);
        auto* menu = new QMenu(&window);
        menu->setObjectName(QStringLiteral("inser"));
        for (int i = 0; i < captions.size(); ++i) {
            const QString name = QStringLiteral("item%1").arg(i);
            addItem(menu, name, captions[i]);
            // The key is the object name just given to the item, not its caption, so each item
            // finds its own picture.
            control->setBitmapByCaption(name, solidPicture(qRgb(200, 30, 30)));
        }
        // The first showing dresses the menu and the second meets one already dressed, with its
        // frame picture built anew. Both must give the same colours.
        for (int showing = 0; showing < 2; ++showing) {
            menu->popup(QPoint(60, 40));
            test::settle();
            ASSERT_TRUE(menu->isVisible());
            EXPECT_TRUE(control->dressesPopup(menu));
            const QImage shot = menu->grab().toImage();
            const LookState& look = control->look();
            const QRect first = menu->actionGeometry(menu->actions().at(0));
            // A row through the middle of the first item, away from the frame's corners. The
            // checks mask out the alpha byte and compare colour only.
            const int y = first.center().y();
            // The frame's left column, the margin band's gradient start, and the text area.
            EXPECT_EQ(shot.pixel(0, y) & 0xFFFFFFu,
                      host::toQColor(host::translateColor(look.borderColor)).rgb() & 0xFFFFFFu);
            EXPECT_EQ(shot.pixel(first.left(), y) & 0xFFFFFFu,
                      host::toQColor(host::translateColor(look.gradientColor1)).rgb() & 0xFFFFFFu);
            // Near the right end of the item, where neither the margin band nor a caption is
            // expected, so the plain menu background must show.
            EXPECT_EQ(shot.pixel(first.right() - 2, y) & 0xFFFFFFu,
                      host::toQColor(host::translateColor(look.menuBackColor)).rgb() & 0xFFFFFFu);
            menu->hide();
            test::settle();
        }
    }
}
