// The editor's panels over its letter on a 1024x768 desktop less a 24-pixel tray strip, under a
// window manager, with the X server's own keys: each panel is brought up from the ribbon with the
// keys alone (F6, the arrows, Enter), and every control of it either stands in the free part of the
// screen inside what the panel shows, or is brought there by the Tab that reaches it; "Nuevo
// Plantilla" and "Guardar Plantilla" of "Guardar o Modificar Plantillas", pressed with Enter, store
// the template, read back from the firm's file. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../app/testsupport/TestFirm.h"
#include "context/Context.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using app::testing::TestFirm;

namespace {

constexpr int kFramed = desktop::kServerTime;

// A key of the X server, once the program has it.
void press(const char* key) {
    realinput::key(key);
    QTest::qWait(60);
    QCoreApplication::processEvents();
}

// What of a control the user sees: its place on the screen, cut by every widget around it (a
// panel that scrolls shows only its view) and by the free part of the screen.
QRect seenPart(const QWidget* w) {
    QRect part(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        part &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    return part & w->screen()->availableGeometry();
}

bool wholeInSight(const QWidget* w) {
    return seenPart(w) == QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The ribbon's item reached with the arrows from where the keys stand on it, and pressed with
// Enter.
::testing::AssertionResult pressRibbonItem(uicontrols::RibbonBar* ribbon, const QString& item) {
    for (int step = 0; step < 40 && ribbon->keyItem() != item; ++step)
        press("Right");
    if (ribbon->keyItem() != item)
        return ::testing::AssertionFailure()
               << "the arrows never reach " << item.toStdString() << " on the ribbon";
    press("Return");
    return ::testing::AssertionSuccess();
}

// The controls of a panel the user works with: the ones that take the keys, the buttons among them.
QList<QWidget*> controlsOf(QWidget* panel) {
    QList<QWidget*> controls;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && !w->objectName().isEmpty() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            !qobject_cast<QLineEdit*>(w->parentWidget()))
            controls << w;
    return controls;
}

struct Editor {
    TestFirm firm;
    QPointer<editor::EditorWindow> frame;
    Editor() {
        auto& ctx = app::context();
        ctx.ContextoCliente = 1;
        ctx.NumExpedienteActual = QStringLiteral("1234/2025");
        ctx.AutosActual = QStringLiteral("Pérez c/ Gómez s/ daños");
        editor::EditorWindow::setCommandLine(QString());
        frame = new editor::EditorWindow;
        frame->show();
    }
    ~Editor() {
        if (frame) {
            for (editor::DocumentWindow* c : frame->documents())
                c->DirtyFlag = false;
            frame->close();
        }
        QApplication::processEvents();
        report::Reports::reset();
    }
};

// The panel that the ribbon's item brings up, with the keys alone from the letter.
::testing::AssertionResult bringUp(editor::EditorWindow* frame, const QString& tab, const QString& button,
                                   QWidget* panel) {
    uicontrols::RibbonBar* ribbon = frame->RibbonBar1();
    press("F6");
    if (!ribbon->hasFocus())
        return ::testing::AssertionFailure() << "F6 does not take the keys to the ribbon";
    if (auto r = pressRibbonItem(ribbon, tab); !r) return r;
    if (auto r = pressRibbonItem(ribbon, button); !r) return r;
    if (!QTest::qWaitFor([&] { return panel->isVisible(); }, kFramed))
        return ::testing::AssertionFailure() << panel->objectName().toStdString() << " never came up";
    if (!panel->isAncestorOf(QApplication::focusWidget()))
        return ::testing::AssertionFailure()
               << panel->objectName().toStdString() << " came up without the keys";
    return ::testing::AssertionSuccess();
}

// Round the panel with Tab: every control of it is reached and stands whole in sight once reached.
void everyControlInSightOrReached(QWidget* panel) {
    const QList<QWidget*> controls = controlsOf(panel);
    ASSERT_FALSE(controls.isEmpty());
    QSet<QWidget*> reached;
    QStringList hidden;
    for (int presses = 0; presses < 3 * controls.size() && reached.size() < controls.size(); ++presses) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && panel->isAncestorOf(focused)) << "Tab left the panel";
        if (controls.contains(focused) && !reached.contains(focused)) {
            reached.insert(focused);
            if (!wholeInSight(focused)) hidden << focused->objectName();
        }
        press("Tab");
    }
    for (QWidget* c : controls)
        EXPECT_TRUE(reached.contains(c) || wholeInSight(c))
            << c->objectName().toStdString() << " is out of sight and never reached with Tab";
    EXPECT_TRUE(hidden.isEmpty()) << "out of sight with the keys on them: "
                                  << hidden.join(QStringLiteral(", ")).toStdString();
}

// The keys go round the panel to the control.
::testing::AssertionResult tabTo(QWidget* panel, const char* name) {
    QWidget* target = panel->findChild<QWidget*>(QString::fromLatin1(name));
    if (!target) return ::testing::AssertionFailure() << "no " << name;
    for (int presses = 0; presses < 20; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == target || (target->focusProxy() && focused == target->focusProxy()) ||
            target->isAncestorOf(focused))
            return wholeInSight(target)
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << name << " has the keys out of sight";
        press("Tab");
    }
    return ::testing::AssertionFailure() << "Tab never reaches " << name;
}

} // namespace

TEST(EditorPanelsOnASmallScreen, EveryControlIsInSightOrReachedAndEnterStoresTheTemplate) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Editor e;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.frame, kFramed));
    ASSERT_TRUE(desktop::holdsTheKeys(e.frame));
    editor::DocumentWindow* doc = e.frame->ActiveForm();
    ASSERT_TRUE(doc);
    const QRect free = e.frame->screen()->availableGeometry();
    ASSERT_LT(free.height(), e.frame->screen()->geometry().height()) << "no tray strip on the screen";

    // "Guardar como ...", the writings' panel, from the letter's own tab.
    QWidget* writings = doc->findChild<QWidget*>(QStringLiteral("Frame2"));
    ASSERT_TRUE(writings);
    ASSERT_TRUE(bringUp(e.frame, QStringLiteral("tab:1"), QStringLiteral("button:1"), writings));
    everyControlInSightOrReached(writings);
    ASSERT_TRUE(tabTo(writings, "XPButton2")); // "Salir"
    press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writings->isVisible(); }, kFramed))
        << "\"Salir\" left the panel up";

    // "Guardar o Modificar Plantillas", from the templates' tab.
    QWidget* templates = doc->findChild<QWidget*>(QStringLiteral("Frame1"));
    ASSERT_TRUE(templates);
    ASSERT_TRUE(bringUp(e.frame, QStringLiteral("tab:2"), QStringLiteral("button:10"), templates));
    everyControlInSightOrReached(templates);
    const int before = e.firm.value(QStringLiteral("select count(*) from Plantilla")).toInt();
    ASSERT_TRUE(tabTo(templates, "XPButton6")); // "Nuevo Plantilla"
    press("Return");
    ASSERT_TRUE(tabTo(templates, "XPText1")); // the name
    realinput::key("a", true);
    realinput::type("Intimacion breve");
    realinput::sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* box = templates->findChild<QWidget*>(QStringLiteral("XPText1"))->findChild<QLineEdit*>();
            return box && box->text() == QStringLiteral("Intimacion breve");
        },
        kFramed))
        << "the name never came into the box";
    ASSERT_TRUE(tabTo(templates, "XPButton4")); // "Guardar Plantilla"
    press("Return");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return e.firm.value(QStringLiteral("select count(*) from Plantilla")).toInt() == before + 1; },
        kFramed))
        << "Enter on \"Guardar Plantilla\" stored nothing";
    EXPECT_EQ(e.firm.value(QStringLiteral("select count(*) from Plantilla where nombre = 'Intimacion breve'"))
                  .toInt(),
              1);
    ASSERT_TRUE(tabTo(templates, "XPButton5")); // "Salir"
    press("Return");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !templates->isVisible(); }, kFramed))
        << "\"Salir\" left the panel up";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
