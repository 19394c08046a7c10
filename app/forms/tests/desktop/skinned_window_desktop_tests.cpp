// A program window dressed by the themed frame skin, on a desktop with a window manager
// (openbox): each time the program shows it, it goes on the desktop once, already skinned and in
// its place, and stays there. A window taken off the screen and put straight back races the
// window manager, which may drop the request to show it again: the user then clicks and sees
// nothing. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "FrameSkin.h"
#include "forms/DesignedWindow.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

// The design of "Pagos Parciales", whose skin binds itself when the window is shown; the window is
// placed centred across the top edge of the screen, as the program places it.
class SkinnedWindow : public app::DesignedWindow {
public:
    SkinnedWindow() : DesignedWindow(QStringLiteral(TORVANE_SOURCE_DIR "/resources/forms/Form9.json")) {
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
        placeWhenShown(Placement::TopCentred);
    }
};

// The X server's notices that a window went on the screen (mapped) or off it (unmapped).
struct MapWatch : QAbstractNativeEventFilter {
    xcb_window_t window = 0;
    int mapped = 0, unmapped = 0;
    MapWatch() { qApp->installNativeEventFilter(this); }
    ~MapWatch() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const int kind = e->response_type & ~0x80;
        if (kind == XCB_MAP_NOTIFY && reinterpret_cast<const xcb_map_notify_event_t*>(e)->window == window)
            ++mapped;
        if (kind == XCB_UNMAP_NOTIFY &&
            reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == window)
            ++unmapped;
        return false;
    }
};

// The frame that the window manager put around the window, as it tells it on the window
// (_NET_FRAME_EXTENTS: left, right, top, bottom); none until it has framed the window.
std::optional<QMargins> frameExtents(const QWidget& w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w.winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::free(atom);
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
        extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return extents;
}

} // namespace

TEST(SkinnedWindowOnTheDesktop, GoesOnTheDesktopOnceEachTimeSkinnedAndInItsPlace) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    SkinnedWindow w;
    ASSERT_TRUE(w.loadError().isEmpty()) << qPrintable(w.loadError());
    auto* skin = w.findChild<qkxp::FrameSkin*>(QStringLiteral("XPForm1"));
    ASSERT_TRUE(skin);
    MapWatch maps;
    QSize first;
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        maps.mapped = maps.unmapped = 0;
        w.show();
        // The X server's notices are read once the loop runs again: none is missed.
        maps.window = xcb_window_t(w.winId());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kFramed)) << "the window never came on the desktop";
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, kFramed));
        EXPECT_EQ(skin->boundHost(), &w);

        // Borderless, covered by its skin, centred across the top edge, as large as the last time.
        const QRect area = w.screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frameExtents(w) == QMargins(); }, kFramed))
            << "the window manager drew a frame around it";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return w.size() == skin->size() &&
                       w.pos() == QPoint(area.left() + (area.width() - w.width()) / 2, area.top());
            },
            kFramed))
            << "at " << w.x() << "," << w.y() << ", " << w.width() << " x " << w.height();
        if (first.isEmpty()) first = w.size();
        EXPECT_EQ(w.size(), first);

        // Where the program has the window, the X server has it: the pointer put on the skin's
        // caption is over the caption.
        QWidget* caption = skin->piece(QStringLiteral("Caption1"));
        ASSERT_TRUE(caption);
        EXPECT_TRUE(desktop::pointTo(caption, caption->rect().center()));

        EXPECT_EQ(maps.mapped, 1) << "put on the screen more than once";
        EXPECT_EQ(maps.unmapped, 0) << "taken off the screen while being shown";
        // Closed, and opened again once the program has seen the window lose the keyboard, as
        // happens between a user's clicks: Qt takes the keyboard's return to a window that it
        // still counts as holding it for no activation.
        w.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return maps.unmapped == 1; }, kFramed));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != w.windowHandle(); }, kFramed));
    }
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
