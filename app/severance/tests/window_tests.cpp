/*
 * Drives the severance window in one process, reaching its controls by object name and reading the
 * results back from the boxes, the report and the recorded messages. The fixture fixes the clock
 * and empties the message list first, since both are shared by the whole process. Some tests emit
 * a control's signal directly and need no visible window; others show the window and send it mouse
 * clicks and keys. The wheel hook is global too: building a window installs it, and the last tests
 * check who may hold it and that it is let go when the window goes.
 */
#include "severance/SeveranceWindow.h"
#include "severance/WheelHook.h"

#include "XPButton.h"
#include "XPText.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using app::SeveranceWindow;

namespace {

// Amounts and periods expected below rest on this date: a picker a test leaves alone still holds
// it.
const QDate kToday(2015, 3, 10);

class ProbogaTest : public ::testing::Test {
protected:
    // The clock must be fixed before a window is built, because the date pickers take today from
    // it when they open.
    void SetUp() override {
        host::Clock::set(QDateTime(kToday, QTime(9, 0)));
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }
    // A null time replaces the fixed one, so it does not outlive the test.
    void TearDown() override { host::Clock::set(QDateTime()); }

    // Searches the whole tree below the window. A missing name is reported but does not end the
    // test, and null is returned, so callers that use the result at once depend on the name being
    // in the design.
    template <typename T> static T* find(const QWidget& w, const QString& name) {
        T* c = w.findChild<T*>(name);
        EXPECT_TRUE(c) << qPrintable(name);
        return c;
    }
    static QString text(const SeveranceWindow& w, const char* box) {
        return find<qkxp::XPText>(w, QString::fromLatin1(box))->text();
    }
    static void setText(const SeveranceWindow& w, const char* box, const QString& t) {
        find<qkxp::XPText>(w, QString::fromLatin1(box))->setText(t);
    }
    static void setDate(const SeveranceWindow& w, int picker, QDate d) {
        find<widgets::DatePicker>(w, QStringLiteral("DTPicker%1").arg(picker))->setValue(d);
    }
    static widgets::XpCheckBox* check(const SeveranceWindow& w, int n) {
        return find<widgets::XpCheckBox>(w, QStringLiteral("xpCheckBox%1").arg(n));
    }
    static widgets::TimerControl* timer(const SeveranceWindow& w) {
        return find<widgets::TimerControl>(w, QStringLiteral("Timer1"));
    }
    static uicontrols::XPVScroll* bar(const SeveranceWindow& w) {
        return find<uicontrols::XPVScroll>(w, QStringLiteral("VScroll1"));
    }
    // Emits the signal itself, so the directly connected handlers have run when this returns, and
    // the window need not be shown or the button enabled.
    static void click(const SeveranceWindow& w, const char* button) {
        emit find<qkxp::XPButton>(w, QString::fromLatin1(button))->Click();
    }
    // A delta of 120 is one notch, negative towards the user. Going through sendEvent lets event
    // filters, the application's included, see the event before the target, and it is handled
    // before the next line runs.
    static void wheel(QWidget* target, int delta) {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
};

} // namespace

TEST_F(ProbogaTest, OpensFromItsDesign) {
    SeveranceWindow w;
    ASSERT_TRUE(w.loadError().isEmpty()) << qPrintable(w.loadError());
    EXPECT_EQ(w.objectName(), QStringLiteral("proboga"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Liquidacion"));
    EXPECT_EQ(w.size(), QSize(1025, 769));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(find<widgets::DatePicker>(w, QStringLiteral("DTPicker%1").arg(i))->value(), kToday);
    EXPECT_EQ(text(w, "XPText1"), QString());
    for (const char* box : {"XPText6", "XPText27", "XPText28", "XPText29", "XPText5"})
        EXPECT_EQ(text(w, box), "0");
    EXPECT_EQ(find<qkxp::XPText>(w, QStringLiteral("XPText27"))->toolTipText(),
              QStringLiteral("Aqui se Agregan los meses que pasaron luego de la intimacion"));
    // The "50%" box starts checked and "100%" unchecked; the timer test below starts from this
    // choice.
    EXPECT_EQ(check(w, 10)->value(), 1);
    EXPECT_EQ(check(w, 11)->value(), 0);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(check(w, i)->caption(), QStringLiteral("No corresponde"));
    // The window is not shown here, so isVisible() would be false for every child; isVisibleTo()
    // asks whether the frame would show along with the window.
    EXPECT_FALSE(find<QWidget>(w, QStringLiteral("xpFrame5"))->isVisibleTo(&w));
    EXPECT_EQ(find<widgets::XpFrame>(w, QStringLiteral("xpFrame4"))->backColor(), 0x8000000Du);

    // Every item box has its report caption on a label of its row, to its left.
    const QList<widgets::Label*> labels = w.findChildren<widgets::Label*>();
    for (const app::severance::Item& item : app::severance::items()) {
        const QWidget* box = find<QWidget>(w, QString::fromLatin1(item.box));
        // The box and the labels may have different parents, so both are mapped to window
        // coordinates. The label must end left of the box, and its height must take in the box's
        // middle.
        const QPoint at = box->mapTo(&w, QPoint(0, box->height() / 2));
        const bool labelled = std::any_of(labels.begin(), labels.end(), [&](const widgets::Label* l) {
            const QRect r(l->mapTo(&w, QPoint(0, 0)), l->size());
            return l->text() == QString::fromLatin1(item.caption) && r.right() < at.x() &&
                   r.top() <= at.y() && r.bottom() >= at.y();
        });
        EXPECT_TRUE(labelled) << item.caption;
    }

    // The scrolled panel: bar shown at 0, range from the panel's height, the wheel hooked.
    EXPECT_TRUE(bar(w)->isVisibleTo(&w));
    EXPECT_EQ(bar(w)->Value(), 0);
    EXPECT_EQ(bar(w)->Max(), 13795);
    EXPECT_EQ(bar(w)->LargeChange(), 4620);
    EXPECT_EQ(bar(w)->SmallChange(), 924);
    EXPECT_EQ(w.panelTopTwips(), 0);
    // The window has only been built, not shown: the constructor alone installs the hook.
    EXPECT_TRUE(app::ruedaActiva());
    // Timer1 is enabled at design: it fires about a second after opening.
    EXPECT_TRUE(timer(w)->timerEnabled());
    EXPECT_EQ(timer(w)->interval(), 1000);
}

TEST_F(ProbogaTest, CalculateAndReport) {
    SeveranceWindow w;
    auto* salary = find<qkxp::XPText>(w, QStringLiteral("XPText1"));
    auto* edit = salary->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1500,5"));
    EXPECT_EQ(salary->text(), QStringLiteral("1500,5")); // the keys as typed
    // DTPicker2, the dismissal date, is left at today, 10 March 2015. Hired on 15 March 2010, the
    // employee is five days short of five years.
    setDate(w, 1, QDate(2010, 3, 15));
    setDate(w, 3, QDate(2010, 3, 15));
    setDate(w, 4, QDate(2010, 3, 15));
    click(w, "XPButton1");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    // Text2 holds the 4 completed years, while the seniority item below pays five salaries: 5 ×
    // 1500,5 = 7502,5.
    EXPECT_EQ(w.findChild<widgets::TextBox*>(QStringLiteral("Text2"))->text(), QStringLiteral("4"));
    EXPECT_EQ(text(w, "XPText24"), QStringLiteral("4 Año  11 Meses  26 Dias  "));
    EXPECT_EQ(text(w, "XPText3"), QStringLiteral("7502,5")); // five salaries
    EXPECT_EQ(text(w, "XPText7"), QStringLiteral("1500,5"));
    EXPECT_EQ(w.Texto(), 68);
    const QString report = find<widgets::MultiLineTextBox>(w, QStringLiteral("Text1"))->text();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Indemmizacion por Antiguedad: 7502,5\n")))
        << qPrintable(report);

    auto* frame = find<QWidget>(w, QStringLiteral("xpFrame5"));
    click(w, "XPButton3");
    EXPECT_TRUE(frame->isVisibleTo(&w));
    click(w, "XPButton2");
    EXPECT_FALSE(frame->isVisibleTo(&w));
    EXPECT_FALSE(w.isHidden() && w.isVisible());

    // A refused input: its message, and the boxes as they were.
    setText(w, "XPText1", QStringLiteral("mil"));
    // The earlier calculation succeeded without a message, so the one recorded now comes from this
    // click. The refusal must come before any box or the report is written, as the old results are
    // still expected in both.
    click(w, "XPButton1");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, app::severance::SeveranceCalculator::kSalaryNotNumber);
    EXPECT_EQ(text(w, "XPText3"), QStringLiteral("7502,5"));
    EXPECT_EQ(find<widgets::MultiLineTextBox>(w, QStringLiteral("Text1"))->text(), report);
}

// The dismissal month's integration is the salary less the days worked, both in cents: it shows in
// cents, as the user's figures are, without the remainder of the binary subtraction
// ("9677,42000000001").
TEST_F(ProbogaTest, TheDismissalMonthsIntegrationShowsInCents) {
    SeveranceWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Ctrl+A selects what the field holds, so the typed text replaces it, and Tab then moves the
    // focus out of the field. The date pickers are passed here as well, as line edits.
    auto type = [&](QLineEdit* line, const QString& typed) {
        ASSERT_TRUE(line);
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(line, typed);
        QTest::keyClick(line, Qt::Key_Tab);
    };
    type(find<qkxp::XPText>(w, QStringLiteral("XPText1"))->findChild<QLineEdit*>(),
         QStringLiteral("150.000"));
    type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker1")), QStringLiteral("01/03/2010"));
    type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker2")), QStringLiteral("30/11/2014"));
    type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker3")), QStringLiteral("01/11/2014"));
    type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker4")), QStringLiteral("30/11/2014"));
    auto* calcular = find<qkxp::XPButton>(w, QStringLiteral("XPButton1"));
    QTest::mouseClick(calcular, Qt::LeftButton, {}, calcular->rect().center());
    // The text after << is evaluated only when the check fails, that is when a message exists, so
    // at(0) is not asked of an empty list.
    ASSERT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(shownmessages::at(0).text);
    // The point in "150.000" groups thousands, so the salary is 150000; 150000 × 29 / 31 =
    // 140322,58.
    EXPECT_EQ(text(w, "XPText9"), QStringLiteral("140322,58")); // 29 days worked
    // 150000 − 140322,58 = 9677,42.
    EXPECT_EQ(text(w, "XPText10"), QStringLiteral("9677,42"));
    EXPECT_TRUE(find<widgets::MultiLineTextBox>(w, QStringLiteral("Text1"))
                    ->text()
                    .contains(QStringLiteral("\nIntegracion mes de despido: 9677,42\n")));
}

// What "Calcular" cannot take is told beside the box that holds it, in a note that takes no key,
// never in a box the user must answer; the boxes stay as they were.
TEST_F(ProbogaTest, ARefusedInputIsToldBesideItsBox) {
    // Each case breaks one rule only, so the message and its box are certain. When the dismissal
    // is before the hire, for example, the owed-from date equals the hire date and gives no second
    // reason to refuse.
    const struct {
        const char* what;
        const char* salary;
        QDate hire, dismissal, owedFrom;
        const char* box;
        QString told;
    } cases[] = {
        {"no salary", "", QDate(2010, 3, 1), QDate(2014, 11, 30), QDate(2014, 11, 1), "XPText1",
         app::severance::SeveranceCalculator::kSalaryEmpty},
        {"a salary of words", "mil", QDate(2010, 3, 1), QDate(2014, 11, 30), QDate(2014, 11, 1), "XPText1",
         app::severance::SeveranceCalculator::kSalaryNotNumber},
        {"dismissed before hired", "1000", QDate(2010, 3, 1), QDate(2009, 11, 30), QDate(2010, 3, 1),
         "DTPicker2", app::severance::SeveranceCalculator::kDismissalBeforeHire},
        {"owed before hired", "1000", QDate(2010, 3, 1), QDate(2014, 11, 30), QDate(2009, 11, 1), "DTPicker3",
         app::severance::SeveranceCalculator::kOwedBeforeHire},
    };
    // Each case gets a new window, so nothing typed or calculated in one is left for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SeveranceWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Delete is needed for the case without a salary: typing an empty text replaces nothing,
        // so the selection alone would leave the old content in place.
        auto type = [&](QWidget* line, const QString& typed) {
            ASSERT_TRUE(line);
            QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(line, Qt::Key_Delete);
            QTest::keyClicks(line, typed);
            QTest::keyClick(line, Qt::Key_Tab);
        };
        type(find<qkxp::XPText>(w, QStringLiteral("XPText1"))->findChild<QLineEdit*>(),
             QString::fromLatin1(c.salary));
        type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker1")), c.hire.toString("dd/MM/yyyy"));
        type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker2")), c.dismissal.toString("dd/MM/yyyy"));
        type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker3")), c.owedFrom.toString("dd/MM/yyyy"));
        type(find<widgets::DatePicker>(w, QStringLiteral("DTPicker4")), QStringLiteral("30/11/2014"));
        // The message list is shared by the cases, so it is emptied just before the click; the one
        // message expected below is then this case's own. The count of boxes is compared with its
        // value from before the click.
        host::MessageBoxes::clearShown();
        const quint64 boxes = host::MessageBoxes::boxesShown();
        auto* calcular = find<qkxp::XPButton>(w, QStringLiteral("XPButton1"));
        QTest::mouseClick(calcular, Qt::LeftButton, {}, calcular->rect().center());
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(host::MessageBoxes::shown()[0].text, c.told);
        EXPECT_NE(host::MessageBoxes::shown()[0].title, host::MessageBoxes::defaultTitle());
        EXPECT_EQ(host::MessageBoxes::boxesShown(), boxes) << "told in a box to answer";
        EXPECT_TRUE(host::MessageBoxes::shownBeside(find<QWidget>(w, QString::fromLatin1(c.box))))
            << "not beside " << c.box;
        // XPText3 is empty in a new window, so any text here would mean the calculation ran in
        // spite of the refusal.
        EXPECT_EQ(text(w, "XPText3"), QString()) << "computed anyway";
    }
}

TEST_F(ProbogaTest, Law25561TimerAndOptions) {
    SeveranceWindow w;
    // The tick a second after opening: empty inputs leave the box empty; the timer stops.
    emit timer(w)->Timer();
    EXPECT_EQ(text(w, "XPText15"), QString());
    // The signal was emitted by hand, so it is the handler that must switch the timer off;
    // otherwise it would go on ticking.
    EXPECT_FALSE(timer(w)->timerEnabled());

    setText(w, "XPText1", QStringLiteral("1000"));
    // Hired exactly one year before today, with a salary of 1000.
    setDate(w, 1, QDate(2014, 3, 10));
    setDate(w, 3, QDate(2014, 3, 10));
    setDate(w, 4, QDate(2014, 3, 10));
    click(w, "XPButton1");
    EXPECT_EQ(text(w, "XPText15"), QStringLiteral("1500"));

    // "100%" unchecks "50%" and a second later shows twice items 1, 4 and 7.
    QTest::mouseClick(check(w, 11), Qt::LeftButton);
    EXPECT_EQ(check(w, 11)->value(), 1);
    EXPECT_EQ(check(w, 10)->value(), 0);
    EXPECT_TRUE(timer(w)->timerEnabled());
    // The click only starts the timer. The old amount stays until the tick, which the test emits
    // itself instead of waiting a second.
    EXPECT_EQ(text(w, "XPText15"), QStringLiteral("1500"));
    emit timer(w)->Timer();
    // Items 1, 4 and 7 add up to 3000 here, and twice that is 6000.
    EXPECT_EQ(text(w, "XPText15"), QStringLiteral("6000"));
    EXPECT_FALSE(timer(w)->timerEnabled());

    // "50%" unchecks "100%" and starts no timer.
    QTest::mouseClick(check(w, 10), Qt::LeftButton);
    EXPECT_EQ(check(w, 10)->value(), 1);
    EXPECT_EQ(check(w, 11)->value(), 0);
    EXPECT_FALSE(timer(w)->timerEnabled());

    // Neither chosen, then "No corresponde" clicked: the tick shows no stale amount.
    QTest::mouseClick(check(w, 10), Qt::LeftButton);
    QTest::mouseClick(check(w, 1), Qt::LeftButton);
    QTest::mouseClick(check(w, 1), Qt::LeftButton);
    EXPECT_TRUE(timer(w)->timerEnabled());
    emit timer(w)->Timer();
    // With neither percentage chosen the tick must still write the box, putting 0 over whatever
    // amount stood there.
    EXPECT_EQ(text(w, "XPText15"), QStringLiteral("0"));
}

TEST_F(ProbogaTest, WheelMovesThePanel) {
    SeveranceWindow w;
    uicontrols::XPVScroll* scroll = bar(w);
    wheel(scroll, 120); // away from the user at the top
    EXPECT_EQ(scroll->Value(), 0);
    wheel(scroll, -120); // one notch towards the user
    EXPECT_EQ(scroll->Value(), 277);
    // The panel moves 0.4 twip for each unit of the bar: 277 × 0.4 = 110.8. At 15 twips to the
    // pixel that is 7.39, seen below as 7 whole pixels.
    EXPECT_DOUBLE_EQ(w.panelTopTwips(), -110.8);
    EXPECT_EQ(find<QWidget>(w, QStringLiteral("Picture2"))->y(), -7);
    wheel(scroll, -240); // a turn of two notches still counts by notches
    EXPECT_EQ(scroll->Value(), 277 * 3);
    // A fine-grained wheel: eight parts of a notch make one.
    for (int i = 0; i < 7; ++i)
        wheel(scroll, -15);
    // Seven parts make 7 × 15 = 105, short of the 120 of a notch, so the bar has not moved; the
    // eighth completes it. The remainder must therefore be kept from one event to the next.
    EXPECT_EQ(scroll->Value(), 277 * 3);
    wheel(scroll, -15);
    EXPECT_EQ(scroll->Value(), 277 * 4);
    // From 4 × 277 = 1108, sixty notches would reach 17728; the bar stops at its maximum, 13795,
    // where the panel stands at 13795 × 0.4 = 5518 twips above its start.
    for (int i = 0; i < 60; ++i)
        wheel(scroll, -120);
    EXPECT_EQ(scroll->Value(), 13795);
    EXPECT_DOUBLE_EQ(w.panelTopTwips(), -5518);
    wheel(scroll, 120);
    EXPECT_EQ(scroll->Value(), 13795 - 277);

    // With the focus on the scroll bar, the wheel over any box of the window turns it.
    w.show();
    // Qt reports a focus widget only within the active window, so the window is made active before
    // the move that should give the bar the focus.
    QApplication::setActiveWindow(&w);
    auto* panel = find<QWidget>(w, QStringLiteral("Picture2"));
    QMouseEvent move(QEvent::MouseMove, QPointF(855, 400), panel->mapToGlobal(QPointF(855, 400)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move); // over the panel the bar takes the focus
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    // The event goes to the line edit inside the box, yet the bar must turn: one notch back from
    // 13518 gives 13241.
    wheel(find<qkxp::XPText>(w, QStringLiteral("XPText3"))->findChild<QLineEdit*>(), 120);
    EXPECT_EQ(scroll->Value(), 13795 - 2 * 277);
    w.close();
}

TEST_F(ProbogaTest, OneHookAtATime) {
    uicontrols::XPVScroll other;
    app::DesactivarRueda(other); // never hooked: nothing happens
    EXPECT_FALSE(app::ruedaActiva());
    {
        SeveranceWindow w;
        EXPECT_TRUE(app::ruedaActiva());
        // While the window's bar holds the hook, activating another bar is ignored, and releasing
        // that other bar must not release the window's.
        app::ActivarRueda(other); // a second hook is not installed
        app::DesactivarRueda(other);
        EXPECT_TRUE(app::ruedaActiva());
        wheel(&other, -120);
        EXPECT_EQ(other.Value(), 0);
        wheel(bar(w), -120);
        EXPECT_EQ(bar(w)->Value(), 277);
        // Only the bar that holds the hook can release it. From here on the wheel leaves the value
        // at 277.
        app::DesactivarRueda(*bar(w));
        EXPECT_FALSE(app::ruedaActiva());
        wheel(bar(w), -120); // unhooked: the bar's own handling only
        EXPECT_EQ(bar(w)->Value(), 277);
    }
    // The window was destroyed after its hook had been released by hand; its end must not leave a
    // hook behind.
    EXPECT_FALSE(app::ruedaActiva());
}

TEST_F(ProbogaTest, ClosingShowsTheOpenerAgain) {
    // The register of modules is shared by the process, so it is emptied before and after, and
    // only the module registered here can be opened.
    app::Modules::clear();
    app::registerSeverance();
    QWidget opener;
    opener.show();
    // A QPointer turns null when its widget is destroyed, which lets the test see that closing
    // also deletes the window.
    QPointer<QWidget> w = app::Modules::open(QStringLiteral("proboga"), &opener);
    ASSERT_TRUE(w);
    EXPECT_TRUE(qobject_cast<SeveranceWindow*>(w.data()));
    EXPECT_FALSE(opener.isVisible());
    EXPECT_TRUE(app::ruedaActiva());
    w->close();
    // No event loop runs in this test, so the deletion that close() leaves pending is carried out
    // here; without it the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(app::ruedaActiva());
    EXPECT_TRUE(opener.isVisible());
    app::Modules::clear();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv when Qt reads it. The application
    // must exist before any test builds a widget.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
