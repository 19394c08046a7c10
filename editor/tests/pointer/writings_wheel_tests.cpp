// The writings panel of the editor on a 1024x768 desktop, under a window manager, turned by the
// real wheel: the X server's test extension moves the pointer and turns the wheel, and delivers
// both to whatever lies under the pointer. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../app/testsupport/TestFirm.h"
#include "../UserActions.h"
#include "context/Context.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using app::testing::TestFirm;

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

// The pointer over a point of a widget, once the X server has it there and the widget knows.
void pointTo(QWidget* w, QPoint local) {
    ASSERT_TRUE(desktop::pointTo(w, local));
}

// A click on a ribbon button, on its tab first when another tab is shown.
void clickRibbon(uicontrols::RibbonBar* bar, const QString& button) {
    if (const int tab = edtest::ribbonTabToShow(bar, button); tab >= 0) {
        ASSERT_TRUE(desktop::click(bar, bar->centreOf(QStringLiteral("TabMouse"), tab)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return edtest::ribbonTabToShow(bar, button) < 0; }, kFramed));
    }
    const int member = bar->buttonMember(button);
    ASSERT_GE(member, 0);
    ASSERT_TRUE(desktop::click(bar, bar->centreOf(QStringLiteral("ButMouse"), member)));
}

} // namespace

// "Guardar" on a case's writing opens the panel "Guardar como ..." over the text; at 1024x768 it
// is taller than the room under the ribbon and scrolls with the wheel. On its way down the wheel
// passes over the type list, the creation date and the writings grid: none of them moves, the
// panel scrolls.
TEST(WritingsPanel, TheWheelScrollsThePanelOverItsListsAndBoxes) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    TestFirm firm;
    // What the case folder hands over when the user asks for a writing of a case.
    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.NumExpedienteActual = QStringLiteral("1234/2025");
    ctx.AutosActual = QStringLiteral("Pérez c/ Gómez s/ daños");
    editor::EditorWindow::setCommandLine(QString());
    auto* frame = new editor::EditorWindow;
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, kFramed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, kFramed));
    editor::DocumentWindow* doc = frame->ActiveForm();
    ASSERT_TRUE(doc);

    clickRibbon(frame->RibbonBar1(), QStringLiteral("1"));
    auto* panel = doc->findChild<QWidget*>(QStringLiteral("Frame2"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kFramed));
    auto* scroll = panel->findChild<QScrollBar*>(QStringLiteral("Frame2_scroll"));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(scroll->isVisible()) << "the panel fits: nothing to scroll at this size";
    auto* type = panel->findChild<QComboBox*>(QStringLiteral("Combo1"));
    auto* created = panel->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"));
    auto* writings = panel->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    ASSERT_TRUE(type && created && writings);
    const QString typeBefore = type->currentText();
    ASSERT_EQ(typeBefore, QStringLiteral("Carta Documento"));
    const QDate dateBefore = created->value();

    // Each control in turn under the pointer, where the panel has scrolled it, one notch down (or
    // up, once the panel is at its end).
    for (QWidget* over : {static_cast<QWidget*>(type), static_cast<QWidget*>(created),
                          static_cast<QWidget*>(writings->viewport())}) {
        SCOPED_TRACE(over->objectName().toStdString());
        pointTo(over, over->rect().center());
        const int before = scroll->value();
        const bool down = before < scroll->maximum();
        realinput::wheelNotch(down);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return down ? scroll->value() > before : scroll->value() < before; }, kFramed))
            << "the panel did not scroll";
        EXPECT_EQ(type->currentText(), typeBefore);
        EXPECT_EQ(created->value(), dateBefore);
    }

    // A list the user has picked takes the wheel: a click on the type list and Escape leave the
    // focus in it.
    ASSERT_TRUE(desktop::click(type));
    ASSERT_TRUE(QTest::qWaitFor([&] { return type->view()->isVisible(); }, kFramed));
    ASSERT_TRUE(desktop::holdsTheKeys(type->window()));
    realinput::key("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !type->view()->isVisible() && type->hasFocus(); }, kFramed));
    pointTo(type, type->rect().center());
    const int panelAt = scroll->value();
    realinput::wheelNotch(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return type->currentText() != typeBefore; }, kFramed));
    EXPECT_EQ(scroll->value(), panelAt);

    for (editor::DocumentWindow* c : frame->documents())
        c->DirtyFlag = false;
    frame->close();
    QApplication::processEvents();
    report::Reports::reset();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
