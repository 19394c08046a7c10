/*
 * Checks the window skins and the page that picks a window's icon. Small helpers build a host
 * window with a skin as its child, and the tests drive the skin by direct calls, by synthetic
 * mouse and activation events or by showing the host. Results are read back from the named skin
 * pieces, from the host's flags, mask and geometry, and from the shared picture sets in
 * SkinPictures. Layout needs only a sized skin, whereas boundHost is set by LoadXP, or by
 * auto-load after a show.
 */
#include "IconFormPage.h"
#include "ImageList.h"
#include "Registration.h"
#include "TestSupport.h"
#include "XPF.h"
#include "XPForm.h"
#include "host/Twips.h"

#include <QCloseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qkxp;
using namespace qkxp::test;

namespace {

// A window that can refuse to close, as a host's unload handling may.
class HostWindow : public QWidget {
public:
    bool refuse = false;
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closeRequests;
        // An ignored close event keeps the widget on the screen, while an accepted one lets
        // QWidget::close hide it; the tests read the outcome through isVisible.
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Starts the application before the window is built. Bound fills its host member through this
// call, ahead of its constructor body, so the app() call there would come too late for the first
// widget.
std::unique_ptr<HostWindow> newHost() {
    app();
    return std::make_unique<HostWindow>();
}

// A host window with a skin of the same size, its properties read but not yet bound; tests that
// need the binding call LoadXP themselves. The unique_ptr owns the host and the host owns the skin
// as its Qt child, so skin is valid only as long as host is.
struct Bound {
    std::unique_ptr<HostWindow> host = newHost();
    XPForm* skin = nullptr;
    explicit Bound(int borderStyle = 0, QSize size = {300, 200}) {
        app();
        host->setWindowTitle(QStringLiteral("Deudores"));
        // Set before LoadXP, whose result depends on it: style 3 loses the minimize and maximize
        // buttons, while 2 keeps both.
        host->setProperty("BorderStyle", borderStyle);
        host->resize(size);
        skin = new XPForm(host.get());
        skin->readProperties(host::PropertyBag::fromJson(QJsonObject{{"showhelpbutton", false}}),
                             host::Ambient{});
        skin->resize(size);
    }
    SkinPiece* piece(const char* name) const { return skin->piece(QString::fromLatin1(name)); }
};

} // namespace

TEST(FrameSkinTest, LayoutOfAThreeHundredPixelSkin) {
    Bound b;
    XPForm* s = b.skin;
    // In a width of 300 the close button starts 27 px before the right edge and its neighbours
    // follow 23 px apart: 273, 250, 227.
    EXPECT_DOUBLE_EQ(b.piece("CloseButton")->placeF().left(), 273);
    EXPECT_DOUBLE_EQ(b.piece("MaximizeButton")->placeF().left(), 250);
    EXPECT_DOUBLE_EQ(b.piece("MinimizeButton")->placeF().left(), 227);
    EXPECT_DOUBLE_EQ(b.piece("CloseButton")->placeF().top(), 4.5);
    EXPECT_EQ(b.piece("TitleIcon")->placeF().topLeft(), QPointF(6, 7));
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().left(), 25);
    // The title ends 7 px before the minimize button: 227 - 7 - 25 = 195.
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().width(), 195);
    EXPECT_DOUBLE_EQ(b.piece("Caption2")->placeF().left(), 24);
    EXPECT_DOUBLE_EQ(b.piece("Caption2")->placeF().top(), b.piece("Caption1")->placeF().top() + 2);
    // The borders are 4 px thick. The bottom strip starts at 200 - 4 = 196 and spans 300 - 2 * 4 =
    // 292; the right one runs from y 30 down to that strip, 196 - 30 = 166.
    EXPECT_EQ(b.piece("Bottom")->geometry(), QRect(4, 196, 292, 4));
    EXPECT_EQ(b.piece("Right")->geometry(), QRect(296, 30, 4, 166));

    // Hiding the minimize button waits for the next layout, which ends the title 7 px before
    // the maximize button; without both buttons it ends 7 px before the close button.
    s->setShowMinimizeButton(false);
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().width(), 195);
    s->RePos();
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().left() + b.piece("Caption1")->placeF().width(), 250 - 7);
    s->setShowMaximizeButton(false);
    s->RePos();
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().left() + b.piece("Caption1")->placeF().width(), 273 - 7);
    s->setShowTitleIcon(false);
    // Unlike the buttons, the title icon shifts the caption at once, without RePos.
    EXPECT_DOUBLE_EQ(b.piece("Caption1")->placeF().left(), 6.5);
    EXPECT_DOUBLE_EQ(b.piece("Caption2")->placeF().left(), 5.5);

    // The minimum size, and the mask that lets the host's interior show through.
    s->resize(50, 20);
    s->RePos();
    EXPECT_EQ(s->size(), QSize(113, 41));
    // At the minimum height of 41 the bottom strip starts at 37, so y 34 falls in the open part
    // between it and y 30, while y 10 is on the title bar.
    EXPECT_FALSE(s->mask().contains(QPoint(50, 34))); // the host's interior
    EXPECT_TRUE(s->mask().contains(QPoint(50, 10)));
}

// The region rounds the two top corners and leaves the bottom ones square. In a width of 200, row
// 0 loses 5 pixels at each end and covers 5 to 194, while rows 5 and 99 keep the full 0 to 199.
TEST(FrameSkinTest, ClippedCornerRegion) {
    const QRegion r = FrameSkin::clippedCornerRegion(200, 100);
    const struct {
        int row, first, last;
    } rows[] = {{0, 5, 194}, {1, 3, 196}, {2, 2, 197}, {3, 1, 198}, {4, 1, 198}, {5, 0, 199}, {99, 0, 199}};
    // Testing the pixels just outside and just inside at both ends pins the edge exactly, so a
    // region one pixel too wide fails just as one too narrow does.
    for (const auto& row : rows) {
        EXPECT_FALSE(r.contains(QPoint(row.first - 1, row.row))) << row.row;
        EXPECT_TRUE(r.contains(QPoint(row.first, row.row))) << row.row;
        EXPECT_TRUE(r.contains(QPoint(row.last, row.row))) << row.row;
        EXPECT_FALSE(r.contains(QPoint(row.last + 1, row.row))) << row.row;
    }
    EXPECT_FALSE(r.contains(QPoint(0, 100)));
}

TEST(FrameSkinTest, BindingSizesShapesAndShowsTheHost) {
    {
        Bound b(0);
        b.skin->LoadXP();
        EXPECT_EQ(b.skin->boundHost(), b.host.get());
        EXPECT_TRUE(b.host->isVisible());
        EXPECT_EQ(b.host->size(), QSize(300, 200));
        EXPECT_TRUE(b.host->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(b.host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(b.host->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(b.host->mask().contains(QPoint(5, 0)));
        EXPECT_TRUE(b.skin->showMinimizeButton());
    }
    {
        Bound b(3); // fixed dialog frame: +375 twips, then -365 twips; no minimize or maximize
        b.skin->LoadXP(true, true);
        // 200 px are 3000 twips, and 3000 + 375 - 365 = 3010 is no whole number of pixels, so the
        // expected height goes through the library's own conversion.
        EXPECT_EQ(b.host->height(), host::twipsToPixels(200 * 15 + 375 - 365));
        EXPECT_FALSE(b.skin->showMinimizeButton());
        EXPECT_FALSE(b.skin->showMaximizeButton());
        EXPECT_FALSE(b.host->isVisible()); // left hidden for a modal show
        EXPECT_TRUE(b.host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    {
        Bound b(2);
        b.skin->LoadXP();
        EXPECT_TRUE(b.skin->showMinimizeButton());
        EXPECT_TRUE(b.skin->showMaximizeButton());
    }
    // A skin that does not sit on a window binds nothing.
    app();
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* skin = new XPForm(panel);
    skin->LoadXP();
    EXPECT_EQ(skin->boundHost(), nullptr);
}

namespace {

// What the window system is asked to do with a window: each time the window is put on the
// screen, what it is like then, and each time it is taken off.
struct ScreenWatch : QObject {
    struct Shown {
        bool frameless;
        QRect geometry;
    };
    QWidget* window;
    QList<Shown> shown;
    int hidden = 0;
    // The filter counts from construction on, so a window shown earlier adds nothing.
    explicit ScreenWatch(QWidget* w) : window(w) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Spontaneous events come from the window system; leaving them out counts only the shows
        // and hides that the program itself causes.
        if (watched != window || e->spontaneous()) return false;
        // Flags and geometry are copied at the moment of the event, because the window may change
        // afterwards and the tests compare the two states.
        if (e->type() == QEvent::Show)
            shown.append({window->windowFlags().testFlag(Qt::FramelessWindowHint), window->geometry()});
        else if (e->type() == QEvent::Hide)
            ++hidden;
        return false;
    }
};

} // namespace

// On a desktop, a window taken off the screen and put straight back may never be seen again: the
// window manager, still taking it off, drops the request to show it. The skin never takes a shown
// window off the screen, and puts a hidden one on it only once, skinned and in its place.
TEST(FrameSkinTest, TheBindingNeverTakesItsHostOffTheScreen) {
    app();
    registerControls();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto centred = [&](QSize size) {
        return QRect(QPoint(screen.left() + (screen.width() - size.width()) / 2,
                            screen.top() + (screen.height() - size.height()) / 2),
                     size);
    };

    // Auto-load: the program shows the window and the skin binds itself; shown again, the same.
    {
        QWidget form;
        form.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint); // as the program's skinned windows
        const QByteArray json = R"({"name":"Form21","width":4500,"height":3000,"controls":[
          {"class":"QKXPCntrl.XPForm","name":"XPForm1","left":0,"top":0,"width":4500,"height":3000,
           "properties":{"caption":"Deudores","showhelpbutton":false,"autoload":true}}]})";
        ASSERT_TRUE(host::FormLoader::loadFromJson(&form, json).ok);
        auto* skin = form.findChild<XPForm*>(QStringLiteral("XPForm1"));
        ASSERT_NE(skin, nullptr);
        ScreenWatch watch(&form);
        // The size after the first showing is the reference, so a binding that grew or shrank the
        // window each time would show up in the second round.
        QSize first;
        for (int showing = 1; showing <= 3; ++showing) {
            SCOPED_TRACE(showing);
            form.show();
            // The skin centres the window as it binds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.geometry() == centred(form.size()); }, 1000));
            // Flushes what is still queued, so that a late extra show or hide is counted before
            // the checks.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(skin->boundHost(), &form);
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(watch.shown.size(), showing) << "put on the screen again while binding";
            // The loop's own hide at the end of each earlier round accounts for showing - 1, which
            // is 0, 1 and 2 over the three rounds.
            EXPECT_EQ(watch.hidden, showing - 1) << "taken off the screen while binding";
            if (first.isEmpty()) first = form.size();
            EXPECT_EQ(form.size(), first);
            form.hide();
            // The window has to be off centre here, or the wait in the next round would succeed
            // before the skin had done anything.
            form.move(10, 10); // where the user had dragged it
        }
    }

    // LoadXP called by the host itself, and the window's own calls: a hidden window goes on the
    // screen only if it is to end there, already skinned; a shown one stays on it.
    const struct {
        const char* what;
        bool shownBefore;
        std::function<void(Bound&)> act;
        bool shownAfter, framelessAfter;
    } cases[] = {
        {"LoadXP on a hidden window", false, [](Bound& b) { b.skin->LoadXP(); }, true, true},
        {"LoadXP for a modal show", false, [](Bound& b) { b.skin->LoadXP(true, true); }, false, true},
        {"LoadXP on a shown window", true, [](Bound& b) { b.skin->LoadXP(false, true); }, true, true},
        {"SetStyle on a shown framed window", true, [](Bound& b) { FrameSkin::SetStyle(b.host.get()); }, true,
         true},
        {"FormOnTop on a shown window", true,
         [](Bound& b) {
             // Sets the topmost flag and clears it again, so the flags change twice while the
             // window is up. QWidget::setWindowFlags hides a shown widget, which is how such a
             // change could take it off the screen.
             FrameSkin::FormOnTop(b.host.get(), -1);
             FrameSkin::FormOnTop(b.host.get(), 0);
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bound b(2);
        if (c.shownBefore) {
            b.host->show();
            // Makes sure the frame is still there, so that a frameless window afterwards is the
            // work of the call under test.
            ASSERT_FALSE(b.host->windowFlags().testFlag(Qt::FramelessWindowHint));
        }
        ScreenWatch watch(b.host.get());
        c.act(b);
        QCoreApplication::processEvents();
        EXPECT_EQ(b.host->isVisible(), c.shownAfter);
        EXPECT_EQ(watch.hidden, 0) << "taken off the screen";
        // One show is expected only when a hidden window is to end visible; the modal case and the
        // windows already up expect 0.
        EXPECT_EQ(watch.shown.size(), c.shownAfter && !c.shownBefore ? 1 : 0);
        if (!watch.shown.isEmpty()) {
            // The single show must already present the final window: frameless, and in the place
            // it still has after the events were processed.
            EXPECT_TRUE(watch.shown.first().frameless);
            EXPECT_EQ(watch.shown.first().geometry, b.host->geometry());
        }
        EXPECT_EQ(b.host->windowFlags().testFlag(Qt::FramelessWindowHint), c.framelessAfter);
    }
}

TEST(FrameSkinTest, StoredDesignsAndProperties) {
    app();
    registerControls();
    QWidget form;
    form.setWindowTitle(QStringLiteral("frmDeudores"));
    const QByteArray json = R"({"name":"Form20","width":4500,"height":3000,"controls":[
      {"class":"QKXPCntrl.XPForm","name":"XPForm1","left":0,"top":0,"width":4500,"height":3000,
       "properties":{"caption":"Deudores","showhelpbutton":false,"autoload":true}}]})";
    ASSERT_TRUE(host::FormLoader::loadFromJson(&form, json).ok);
    auto* skin = form.findChild<XPForm*>(QStringLiteral("XPForm1"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->caption(), QStringLiteral("Deudores"));
    EXPECT_FALSE(skin->showHelpButton());
    EXPECT_TRUE(skin->showMinimizeButton() && skin->showMaximizeButton() && skin->showCloseButton());
    EXPECT_TRUE(skin->autoLoad());
    form.show(); // auto-load binds the host once it is shown
    ASSERT_TRUE(QTest::qWaitFor([&] { return skin->boundHost() == &form; }, 1000));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));

    XPForm bare;
    bare.readProperties(host::PropertyBag{}, host::Ambient{});
    EXPECT_EQ(bare.caption(), QStringLiteral("Q.K.Dev.Corp"));
    EXPECT_TRUE(bare.showHelpButton() && bare.showMinimizeButton() && bare.showMaximizeButton());
    EXPECT_TRUE(bare.icon().isNull());
    EXPECT_FALSE(bare.autoLoad());

    // A new instance greets with this computer's name but never stores it.
    QWidget designer;
    auto* placed = new XPForm(&designer);
    placed->initProperties(host::Ambient{});
    EXPECT_EQ(placed->caption(), QStringLiteral("Hello ") + XPForm::GetCompName());
    EXPECT_EQ(placed->icon(), ImageList::picture(ImageList::kFormIcon));
    host::PropertyBag saved;
    placed->writeProperties(saved);
    EXPECT_EQ(saved.keys(), (QStringList{"Icon", "ShowHelpButton", "AutoLoad"}));
    EXPECT_EQ(designer.palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));

    // ChangeTitle leaves the host's caption; Caption changes it and notices.
    Bound b;
    QSignalSpy notices(b.skin, &XPForm::propertyChanged);
    b.skin->LoadXP();
    b.skin->ChangeTitle(QStringLiteral("Pagos"));
    EXPECT_EQ(b.piece("Caption2")->text(), QStringLiteral("Pagos"));
    EXPECT_EQ(b.host->windowTitle(), QStringLiteral("Deudores"));
    // The spy was attached before LoadXP, so the 0 also shows that binding raises no notice.
    EXPECT_EQ(notices.count(), 0);
    b.skin->setCaption(QStringLiteral("Pagos"));
    EXPECT_EQ(b.host->windowTitle(), QStringLiteral("Pagos"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().first().toString(), QStringLiteral("Caption"));

    // Button 1 is maximize. With the other arguments left out, it is disabled and no longer counts
    // as shown.
    b.skin->SetControlButton(1);
    EXPECT_FALSE(b.piece("MaximizeButton")->isEnabled());
    EXPECT_FALSE(b.skin->showMaximizeButton());
    b.skin->SetControlButton(3, true, true);
    EXPECT_FALSE(b.skin->showMaximizeButton());
    // The number packs the colour with red in the lowest byte: 0xD8E9EC is 14215660, the same
    // 0xEC, 0xE9, 0xD8 that the designer's palette got.
    EXPECT_EQ(XPForm::DefaultBackgroundColor(), QStringLiteral("14215660"));
}

TEST(FrameSkinTest, CaptionButtonsCloseMinimizeMaximizeAndHelp) {
    Bound b;
    b.skin->LoadXP();
    SkinPiece* close = b.piece("CloseButton");
    SkinPiece* max = b.piece("MaximizeButton");
    const SkinPictures& pics = SkinPictures::get();

    // Hover and press pictures; moving on to another button puts the first back to rest.
    sendMouse(close, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(close->picture(), pics.cbClose[1]);
    b.skin->SetControlButton(0, false, true); // the minimize button disabled
    sendMouse(max, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(max->picture(), pics.cbMax[1]);
    // Whether the window became active depends on the window system, so the expected picture
    // follows the look the skin reports. Comparing cache keys asks for the same shared picture,
    // not merely equal pixels.
    EXPECT_EQ(close->picture().cacheKey(),
              b.skin->isActiveLook() ? pics.cbClose[0].cacheKey() : pics.cbClose[3].cacheKey());

    // The maximize toggle: restore picture and tooltip, then back.
    sendMouse(max, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(max->picture(), pics.cbMax[2]);
    sendMouse(max, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(b.host->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(max->toolTip(), QStringLiteral("Restore"));
    EXPECT_EQ(max->picture(), pics.cbRestore[0]);
    EXPECT_EQ(b.skin->size(), b.host->size());
    // The inactive look has to respect the maximized state: the button takes entry 3 of the
    // restore set, not of cbMax, and returns to entry 0.
    b.skin->SetFormActiveStyle(false); // deactivated while maximized
    EXPECT_EQ(max->picture(), pics.cbRestore[3]);
    EXPECT_TRUE(b.piece("Caption2")->isHidden());
    EXPECT_EQ(b.piece("Title")->picture(), pics.inactive[SkinPictures::Title]);
    b.skin->SetFormActiveStyle(true);
    EXPECT_EQ(max->picture(), pics.cbRestore[0]);
    EXPECT_TRUE(b.skin->isActiveLook());
    sendMouse(b.piece("Title"), QEvent::MouseButtonDblClick, {50, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(b.host->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(max->toolTip(), QStringLiteral("Maximize"));
    EXPECT_EQ(max->picture(), pics.cbMax[0]);

    // Help raises its event; minimize minimizes; close asks the host, which may refuse.
    QSignalSpy help(b.skin, &XPForm::Help);
    b.skin->setShowHelpButton(true);
    SkinPiece* helpButton = b.piece("HelpButton");
    sendMouse(helpButton, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(helpButton, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(help.count(), 1);
    // The first close is refused, so the request is counted but the host stays; the second is
    // accepted and hides it.
    b.host->refuse = true;
    sendMouse(close, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(close, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b.host->closeRequests, 1);
    EXPECT_TRUE(b.host->isVisible());
    b.host->refuse = false;
    sendMouse(close, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(close, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(b.host->isVisible());
}

TEST(FrameSkinTest, TheHostsActivationSwitchesTheLook) {
    Bound b;
    EXPECT_FALSE(b.skin->isActiveLook()); // before any activation the design's copy does not count
    b.skin->LoadXP();
    // The events are sent straight to the host, so the test does not depend on the window system
    // really switching the active window.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(b.host.get(), &deactivate);
    const SkinPictures& pics = SkinPictures::get();
    EXPECT_EQ(b.piece("Title")->picture(), pics.inactive[SkinPictures::Title]);
    EXPECT_EQ(b.piece("CloseButton")->picture(), pics.cbClose[3]);
    // The minimize set has its inactive picture at 4, not at 3 as the close set does.
    EXPECT_EQ(b.piece("MinimizeButton")->picture(), pics.cbMin[4]);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(b.host.get(), &activate);
    EXPECT_TRUE(b.skin->isActiveLook());
    EXPECT_FALSE(b.piece("Caption2")->isHidden());
    // A hover picture goes back to rest when the pointer moves over the host's own surface.
    sendMouse(b.piece("CloseButton"), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b.piece("CloseButton")->picture(), pics.cbClose[1]);
    sendMouse(b.host.get(), QEvent::MouseMove, {150, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b.piece("CloseButton")->picture(), pics.cbClose[0]);

    // FormOnTop: -1 topmost, 0 not, anything else only raises.
    FrameSkin::FormOnTop(b.host.get(), -1);
    EXPECT_TRUE(b.host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    FrameSkin::FormOnTop(b.host.get(), 1);
    EXPECT_TRUE(b.host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    FrameSkin::FormOnTop(b.host.get(), 0);
    EXPECT_FALSE(b.host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(FrameSkinTest, TheTitleBarMovesTheWindow) {
    Bound b;
    b.skin->LoadXP();
    // Read after LoadXP, because binding may itself move the window.
    const QPoint start = b.host->pos();
    SkinPiece* title = b.piece("Title");
    const QPoint at(40, 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(title->mapToGlobal(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(title, &press);
    const QPoint to = at + QPoint(30, 20);
    // Both global positions are taken while the window is still in place, 30 right and 20 down
    // apart, and the host has to follow by exactly that. A move has no button of its own; the held
    // one is passed in the buttons state.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(title->mapToGlobal(at) + QPoint(30, 20)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(title, &move);
    EXPECT_EQ(b.host->pos(), start + QPoint(30, 20));
}

TEST(FrameSkinTest, MdiPictureBoxBesideASidePanel) {
    app();
    HostWindow host;
    host.setProperty("BorderStyle", 0);
    auto* skin = new XPForm(&host);
    skin->IsMDI = true;
    skin->resize(host::twipsToPixels(15270), 600);
    auto* side = new QWidget(&host);
    side->setGeometry(host::twipsRect(120, 600, 3000, 9000));
    skin->SetMDIForm(side); // before binding: no picture box yet
    skin->LoadXP();
    ASSERT_TRUE(skin->My_MDI);
    EXPECT_EQ(skin->My_MDI->objectName(), QStringLiteral("picPelkDrevin"));
    skin->SetMDIForm(side);
    // The box starts one pixel, 15 twips, right of the panel: 120 + 3000 + 15 = 3135. It takes the
    // rest of the skin's width, 15270 - 3135 = 12135, with the panel's top and height.
    EXPECT_EQ(skin->My_MDI->geometry(), host::twipsRect(3135, 600, 12135, 9000));
    EXPECT_FALSE(skin->My_MDI->isHidden());
}

TEST(LightSkinTest, BindsLeavingTheHostHiddenWithItsCaption) {
    app();
    HostWindow dialog;
    dialog.setProperty("BorderStyle", 0);
    dialog.setWindowTitle(QStringLiteral("Aviso"));
    // Shown first, so that the hidden state after LoadXP is the binding's doing.
    dialog.show();
    auto* skin = new XPF(&dialog);
    skin->resize(200, 100);
    skin->LoadXP();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.size(), QSize(200, 100));
    EXPECT_EQ(skin->caption(), QStringLiteral("Aviso"));
    EXPECT_EQ(skin->piece(QStringLiteral("Caption2"))->text(), QStringLiteral("Aviso"));
    EXPECT_DOUBLE_EQ(skin->piece(QStringLiteral("Caption1"))->placeF().left(), 6.5);
    EXPECT_DOUBLE_EQ(skin->piece(QStringLiteral("Caption2"))->placeF().left(), 5.5);
    EXPECT_TRUE(skin->piece(QStringLiteral("TitleIcon"))->isHidden());
    EXPECT_EQ(skin->piece(QStringLiteral("HelpButton")), nullptr);
    EXPECT_FALSE(dialog.mask().contains(QPoint(4, 0)));
    EXPECT_EQ(XPF::DefaultBackgroundColor(), QStringLiteral("15397361"));

    dialog.show();
    const SkinPictures& pics = SkinPictures::get();
    SkinPiece* close = skin->piece(QStringLiteral("CloseButton"));
    // A move with the left button held gives the pressed picture, without a press event first.
    sendMouse(close, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(close->picture(), pics.cbClose[2]);
    sendMouse(skin->piece(QStringLiteral("Title")), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(close->picture(), pics.cbClose[0]);
    QSignalSpy closed(skin, &XPF::Closed);
    sendMouse(close, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(close, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog.closeRequests, 1);
    EXPECT_FALSE(dialog.isVisible());
    // Closing by the button goes through the host's close event and raises no Closed signal.
    EXPECT_EQ(closed.count(), 0);
}

TEST(IconFormPageTest, FillsSeventyOneCellsAndSetsTheIcon) {
    Bound b;
    IconFormPage page;
    page.setSelection({b.skin});
    int filled = 0;
    for (int i = 1; i <= IconFormPage::kCells; ++i)
        filled += page.cell(i)->picture.isNull() ? 0 : 1;
    EXPECT_EQ(filled, 71);
    // Cell 54 has a tooltip but no picture, which makes it the one to clear the icon with further
    // down.
    EXPECT_TRUE(page.cell(54)->picture.isNull());
    EXPECT_EQ(page.cell(54)->toolTip(), QStringLiteral("Index No: 54"));
    EXPECT_EQ(IconFormPage::cellRectTwips(10), QRect(750, 180, 420, 390));
    // Cell 3 stands for picture 75, an offset of 72. A click only marks the choice; the icon
    // changes with apply.
    page.cell(3)->click();
    EXPECT_TRUE(page.isChanged());
    EXPECT_NE(b.skin->icon(), ImageList::picture(75));
    page.apply();
    EXPECT_EQ(b.skin->icon(), ImageList::picture(75));
    // A double click takes effect without apply, and on an empty cell it leaves the skin with a
    // null icon.
    emit page.cell(54)->doubleClicked();
    EXPECT_TRUE(b.skin->icon().isNull());
}
