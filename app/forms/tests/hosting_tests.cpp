// Controls of several libraries on one window share the hosting layer: one class registry, one
// interception chain on the window. Built twice: against the control libraries as shipped and
// against the same libraries linked with -Bsymbolic, where a library carrying its own copy of the
// hosting layer would bind to that copy and put a second chain on the window.

#include "GradToolBar.h"
#include "Registration.h"
#include "XPButton.h"
#include "XPForm.h"
#include "host/ControlHost.h"
#include "host/EventInterceptor.h"
#include "uicontrols/UiControls.h"
#include "uicontrols/windowskin/SkinTitleBar.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The main window's arrangement: the window skin of the program and the toolbar of qkToolBar
// both intercept the window's own events; a QKXP button sits beside them.
const QByteArray kDesign = R"({"name":"Form1","caption":"Legales","width":9000,"height":6000,"controls":[
    {"class":"Torvane.SkinTitleBar","name":"SkinTitleBar1","left":0,"top":0,"width":9000,"height":450},
    {"class":"ToolBar.GradToolBar","name":"GradToolBar1","left":0,"top":450,"width":9000,"height":600},
    {"class":"QKXPCntrl.XPButton","name":"XPButton1","left":120,"top":1200,"width":1200,"height":375}]})";

int chainsOn(const QObject* window) {
    return int(
        window->findChildren<QObject*>(QStringLiteral("host_interceptor_chain"), Qt::FindDirectChildrenOnly)
            .size());
}

TEST(Hosting, EveryLibraryRegistersWithTheOneRegistry) {
    uicontrols::registerControls();
    qktoolbar::registerControls();
    qkxp::registerControls();
    const auto& registry = host::ControlRegistry::instance();
    EXPECT_TRUE(registry.knows(QStringLiteral("Torvane.SkinTitleBar")));
    EXPECT_TRUE(registry.knows(QStringLiteral("ToolBar.GradToolBar")));
    EXPECT_TRUE(registry.knows(QStringLiteral("QKXPCntrl.XPButton")));
}

TEST(Hosting, ControlsOfTwoLibrariesShareOneInterceptionChainOnTheWindow) {
    // Made directly, as a library's own code would: no registry in between. The program's window
    // skin, the toolbar of qkToolBar and the window skin of QKXP all intercept the window's events.
    QWidget window;
    window.resize(600, 400);
    auto* skin = new uicontrols::SkinTitleBar(&window);
    skin->readProperties(host::PropertyBag(), host::Ambient());
    auto* toolbar = new qktoolbar::GradToolBar(&window);
    toolbar->readProperties(host::PropertyBag(), host::Ambient());
    auto* frame = new qkxp::XPForm(&window);
    frame->readProperties(host::PropertyBag(), host::Ambient());
    frame->LoadXP(false, false);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(chainsOn(&window), 1);
}

TEST(Hosting, TheMainWindowsArrangementLoadsWithOneChain) {
    uicontrols::registerControls();
    qktoolbar::registerControls();
    qkxp::registerControls();
    QWidget window;
    const host::FormLoadResult loaded = host::FormLoader::loadFromJson(&window, kDesign);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.unknownClasses.isEmpty())
        << loaded.unknownClasses.join(QLatin1Char(' ')).toStdString();
    auto* toolbar = window.findChild<qktoolbar::GradToolBar*>(QStringLiteral("GradToolBar1"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_NE(window.findChild<qkxp::XPButton*>(QStringLiteral("XPButton1")), nullptr);
    EXPECT_NE(host::asHosted(toolbar), nullptr);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(chainsOn(&window), 1);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
