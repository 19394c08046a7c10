// The date picker as a user meets it: a small window with a box before it and a box after it,
// reached with Tab, typed into, stepped with the arrows, picked from its calendar.
#include "host/Services.h"
#include "widgets/DatePicker.h"
#include "widgets/OneLineBoxes.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using widgets::DatePicker;

namespace {

const QDate kHeld(2026, 3, 5);
const QDate kToday(2026, 6, 18);

// "Compras" in small: a box, the picker, the detail box.
class PickerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("Text1"));
        picker = new DatePicker(&window);
        picker->setObjectName(QStringLiteral("DTPicker1"));
        after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("Text2"));
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window.resize(260, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        picker->setValue(kHeld);
    }
    void TearDown() override { host::Clock::set({}); }

    static QWidget* focused() { return QApplication::focusWidget(); }
    // Clicks into the box before the picker and tabs into the picker, as a user does.
    void tabIntoPicker() {
        QTest::mouseClick(before, Qt::LeftButton);
        ASSERT_EQ(focused(), before);
        QTest::keyClick(focused(), Qt::Key_Tab);
        ASSERT_EQ(focused(), picker);
    }
    void type(const QString& text) { QTest::keyClicks(focused(), text); }
    // A click where `target` is drawn, as the mouse gives it: to the window, which finds the control.
    void clickOnWindow(QWidget* target, QPoint at = {}) {
        if (at.isNull()) at = target->rect().center();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, at));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(focused(), key, mods);
    }
    [[nodiscard]] QStringList shownMessages() const {
        QStringList texts;
        for (const auto& m : host::MessageBoxes::shown())
            texts << m.text;
        return texts;
    }

    QWidget window;
    QLineEdit* before = nullptr;
    DatePicker* picker = nullptr;
    QLineEdit* after = nullptr;
};

} // namespace

TEST_F(PickerWindow, TabAndShiftTabLeaveThePickerForTheNeighbouringBoxes) {
    tabIntoPicker();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), after) << "Tab goes on to the next box, not to the month";
    type(QStringLiteral("Resmas A4"));
    EXPECT_EQ(after->text(), QStringLiteral("Resmas A4"));
    EXPECT_EQ(picker->value(), kHeld) << "the detail typed after Tab does not reach the date";

    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), picker);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), before);
    EXPECT_TRUE(shownMessages().isEmpty());
}

TEST_F(PickerWindow, TypedDatesAreTakenAndImpossibleOnesRefused) {
    struct Case {
        const char* typed;
        bool home; // typed after Home, over the shown date, instead of over the selected text
        QDate expected;
        const char* shown;
        const char* refusal; // what the refusal says, or null when the date is taken
    };
    const char* const invalid = "no es una fecha válida.";
    const char* const shortYear = "escriba el año con sus cuatro cifras";
    const char* const outside = "no es una fecha que el programa tome: el año va de 1900 a 2200";
    const Case cases[] = {
        {"15/12/2026", false, {2026, 12, 15}, "15/12/2026", nullptr},
        {"1/2/2026", false, {2026, 2, 1}, "01/02/2026", nullptr},
        {"7-3-2027", false, {2027, 3, 7}, "07/03/2027", nullptr},
        {"29/02/2028", false, {2028, 2, 29}, "29/02/2028", nullptr},
        {"15031980", false, {1980, 3, 15}, "15/03/1980", nullptr},
        {" 01122026 ", false, {2026, 12, 1}, "01/12/2026", nullptr},
        {"31/02/2026", false, kHeld, "31/02/2026", invalid},
        {"29/02/2026", false, kHeld, "29/02/2026", invalid},
        {"99/99/9999", false, kHeld, "99/99/9999", invalid},
        // Days that exist, of years no list reads as dates.
        {"31/12/9999", false, kHeld, "31/12/9999", outside},
        {"31121899", false, kHeld, "31121899", outside},
        {"01/01/1900", false, {1900, 1, 1}, "01/01/1900", nullptr},
        {"31/12/2200", false, {2200, 12, 31}, "31/12/2200", nullptr},
        {"ab/cd/efgh", false, kHeld, "ab/cd/efgh", invalid},
        {"15/12/2026x", false, kHeld, "15/12/2026x", invalid},
        {"31022026", false, kHeld, "31022026", invalid},
        {"1503198", false, kHeld, "1503198", invalid},
        // A year of two digits, or six digits in all, could be of either century.
        {"15/12/26", false, kHeld, "15/12/26", shortYear},
        {"150380", false, kHeld, "150380", shortYear},
        {"15122026", true, {2026, 12, 15}, "15/12/2026", nullptr},
        {"15/12/2026", true, {2026, 12, 15}, "15/12/2026", nullptr},
        {"28", true, {2026, 3, 28}, "28/03/2026", nullptr},
        {"1/7/2027", true, {2027, 7, 1}, "01/07/2027", nullptr},
        {"31/02/2026", true, kHeld, "31/02/2026", invalid},
        // The year typed over starts afresh: none of the digits shown before stays in it.
        {"15/12/26", true, kHeld, "15/12/26", shortYear},
        {"1/7/27", true, kHeld, "01/07/27", shortYear},
        {"150327", true, kHeld, "15/03/27", shortYear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1\"%2\"").arg(c.home ? "Home, " : "", c.typed).toStdString());
        picker->setValue(kHeld);
        host::MessageBoxes::clearShown();
        QSignalSpy changes(picker, &DatePicker::Change);
        tabIntoPicker();
        if (c.home) press(Qt::Key_Home);
        type(QString::fromLatin1(c.typed));
        press(Qt::Key_Tab);

        EXPECT_EQ(picker->value(), c.expected);
        EXPECT_EQ(picker->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(changes.count(), c.refusal ? 0 : 1);
        if (!c.refusal) {
            EXPECT_EQ(focused(), after);
            EXPECT_TRUE(shownMessages().isEmpty());
            continue;
        }
        // Refused: the box keeps the text as typed, and the focus, with the reason beside it.
        EXPECT_EQ(focused(), picker);
        EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
        const QString told = shownMessages().value(0);
        EXPECT_EQ(host::MessageBoxes::shown().value(0).title, QStringLiteral("Aviso del sistema"));
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.refusal))) << qPrintable(told);
        EXPECT_TRUE(told.contains(QStringLiteral("15/12/2026"))) << "the example can be typed";
        EXPECT_TRUE(told.contains(QStringLiteral("Esc para volver a 05/03/2026")));
        EXPECT_NE(host::MessageBoxes::shownBeside(picker), nullptr) << "told beside the box";
        // Escape gives back the date held; then Tab leaves.
        press(Qt::Key_Escape);
        EXPECT_EQ(picker->text(), QStringLiteral("05/03/2026"));
        EXPECT_EQ(host::MessageBoxes::shownBeside(picker), nullptr);
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        EXPECT_EQ(picker->value(), kHeld);
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST_F(PickerWindow, ADoubleClickedDayIsTypedOverFieldByField) {
    // 05/03/2026 held (or the date the case holds); the day or the month picked with a double-click,
    // then typed over. Over 28/11/2026 every first digit is seen to replace both digits of the field,
    // never to keep the old second one ("2" over 28 is the 2nd, not the 28th), each with Tab right
    // after it and with a second digit.
    struct Case {
        bool month; // the month double-clicked instead of the day
        const char* typed;
        QDate expected;
        const char* shown;
        QDate held = kHeld;
    };
    const QDate k28Nov(2026, 11, 28);
    const Case cases[] = {
        {false, "1", {2026, 3, 1}, "01/03/2026"},
        {false, "3", {2026, 3, 3}, "03/03/2026"},
        {false, "4", {2026, 3, 4}, "04/03/2026"},
        {false, "9", {2026, 3, 9}, "09/03/2026"},
        {false, "15", {2026, 3, 15}, "15/03/2026"},
        {false, "1/", {2026, 3, 1}, "01/03/2026"},
        {false, "2/7", {2026, 7, 2}, "02/07/2026"},
        {false, "97", {2026, 7, 9}, "09/07/2026"},
        {false, "09052024", {2024, 5, 9}, "09/05/2024"},
        {false, "3112", {2026, 12, 31}, "31/12/2026"},
        {true, "7", {2026, 7, 5}, "05/07/2026"},
        {true, "1", {2026, 1, 5}, "05/01/2026"},
        {true, "2", {2026, 2, 5}, "05/02/2026"},
        {true, "12", {2026, 12, 5}, "05/12/2026"},
        {true, "1/2027", {2027, 1, 5}, "05/01/2027"},
        // Over 28/11/2026: each digit alone, then Tab, and each as the first of two.
        {false, "1", {2026, 11, 1}, "01/11/2026", k28Nov},
        {false, "2", {2026, 11, 2}, "02/11/2026", k28Nov},
        {false, "3", {2026, 11, 3}, "03/11/2026", k28Nov},
        {false, "4", {2026, 11, 4}, "04/11/2026", k28Nov},
        {false, "5", {2026, 11, 5}, "05/11/2026", k28Nov},
        {false, "6", {2026, 11, 6}, "06/11/2026", k28Nov},
        {false, "7", {2026, 11, 7}, "07/11/2026", k28Nov},
        {false, "8", {2026, 11, 8}, "08/11/2026", k28Nov},
        {false, "9", {2026, 11, 9}, "09/11/2026", k28Nov},
        {false, "07", {2026, 11, 7}, "07/11/2026", k28Nov},
        {false, "19", {2026, 11, 19}, "19/11/2026", k28Nov},
        {false, "21", {2026, 11, 21}, "21/11/2026", k28Nov},
        {false, "30", {2026, 11, 30}, "30/11/2026", k28Nov},
        {false, "2/", {2026, 11, 2}, "02/11/2026", k28Nov},
        {true, "1", {2026, 1, 28}, "28/01/2026", k28Nov},
        {true, "2", {2026, 2, 28}, "28/02/2026", k28Nov},
        {true, "9", {2026, 9, 28}, "28/09/2026", k28Nov},
        {true, "10", {2026, 10, 28}, "28/10/2026", k28Nov},
        {true, "03", {2026, 3, 28}, "28/03/2026", k28Nov},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 \"%2\" over %3")
                         .arg(c.month ? "month" : "day", c.typed, c.held.toString(Qt::ISODate))
                         .toStdString());
        picker->setValue(c.held);
        host::MessageBoxes::clearShown();
        tabIntoPicker();
        // Where the field is drawn: the caret's place inside it.
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        if (c.month) {
            press(Qt::Key_Right);
            press(Qt::Key_Right);
            press(Qt::Key_Right);
        }
        const QPoint field(picker->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                           picker->height() / 2);
        QTest::mouseDClick(picker, Qt::LeftButton, {}, field);
        ASSERT_EQ(picker->selectedText(),
                  c.held.toString(c.month ? QStringLiteral("MM") : QStringLiteral("dd")));
        type(QString::fromLatin1(c.typed));
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        EXPECT_EQ(picker->value(), c.expected);
        EXPECT_EQ(picker->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(shownMessages().isEmpty());
    }
}

TEST_F(PickerWindow, EnterTakesTheTypedDateAndAWindowReadsACompleteDateBeforeItIsConfirmed) {
    tabIntoPicker();
    type(QStringLiteral("3/4/2026"));
    // A toolbar key takes no focus: the window reads the box while the caret is still in it.
    EXPECT_EQ(picker->value(), QDate(2026, 4, 3));
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), picker);
    EXPECT_EQ(picker->text(), QStringLiteral("03/04/2026"));

    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("31/04/2026"));
    press(Qt::Key_Return);
    EXPECT_EQ(picker->value(), QDate(2026, 4, 3));
    EXPECT_EQ(picker->text(), QStringLiteral("31/04/2026")) << "kept to be mended";
    EXPECT_EQ(focused(), picker);
    EXPECT_EQ(shownMessages().size(), 1);
    // The note stands while the user mends the date (the day picked out and typed over), and
    // goes when Enter takes it.
    press(Qt::Key_Home);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    type(QStringLiteral("21"));
    EXPECT_EQ(picker->text(), QStringLiteral("21/04/2026"));
    EXPECT_NE(host::MessageBoxes::shownBeside(picker), nullptr);
    press(Qt::Key_Return);
    EXPECT_EQ(picker->value(), QDate(2026, 4, 21));
    EXPECT_EQ(host::MessageBoxes::shownBeside(picker), nullptr);
    EXPECT_EQ(shownMessages().size(), 1);
    picker->setValue(QDate(2026, 4, 3));

    // Escape gives back the date held, without a message.
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    type(QStringLiteral("9"));
    press(Qt::Key_Escape);
    EXPECT_EQ(picker->text(), QStringLiteral("03/04/2026"));
    EXPECT_EQ(shownMessages().size(), 1);
}

TEST_F(PickerWindow, AnEmptyPickerShowsNothingAndReadsBackNoDate) {
    QSignalSpy changes(picker, &DatePicker::Change);
    picker->setValue(QDate());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(picker->isEmpty());
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_TRUE(picker->value().isNull());

    // Passing through the box changes nothing and invents no date.
    tabIntoPicker();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), after);
    EXPECT_TRUE(picker->value().isNull());
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_TRUE(shownMessages().isEmpty());

    // A date typed into the empty box is taken.
    tabIntoPicker();
    type(QStringLiteral("15/12/2026"));
    press(Qt::Key_Tab);
    EXPECT_EQ(picker->value(), QDate(2026, 12, 15));

    // clear() empties it again; a window's design value "no date" too.
    picker->clear();
    EXPECT_TRUE(picker->value().isNull());
    host::PropertyBag bag;
    picker->writeProperties(bag);
    EXPECT_TRUE(bag.readString(QStringLiteral("Value")).isEmpty());
}

TEST_F(PickerWindow, ErasingTheDateEmptiesThePickerOnlyWhereTheWindowAllowsIt) {
    // Not allowed: the erased box is refused; Escape brings the date back.
    tabIntoPicker();
    press(Qt::Key_Delete);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), picker);
    EXPECT_EQ(picker->value(), kHeld);
    EXPECT_TRUE(picker->text().isEmpty());
    ASSERT_EQ(shownMessages().size(), 1);
    EXPECT_TRUE(shownMessages()[0].startsWith(QStringLiteral("La fecha no puede quedar vacía")));
    press(Qt::Key_Escape);
    EXPECT_EQ(picker->text(), QStringLiteral("05/03/2026"));

    // Allowed (an optional date, such as a notice not yet delivered).
    host::MessageBoxes::clearShown();
    picker->setEmptyAllowed(true);
    QSignalSpy changes(picker, &DatePicker::Change);
    tabIntoPicker();
    press(Qt::Key_Backspace);
    EXPECT_TRUE(picker->value().isNull()) << "an erased box reads as no date while the caret is in it";
    press(Qt::Key_Tab);
    EXPECT_TRUE(picker->value().isNull());
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(shownMessages().isEmpty());
}

TEST_F(PickerWindow, UpAndDownStepTheFieldUnderTheCaret) {
    tabIntoPicker();
    press(Qt::Key_Home); // day
    press(Qt::Key_Up);
    EXPECT_EQ(picker->value(), QDate(2026, 3, 6));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(picker->value(), QDate(2026, 3, 4));
    press(Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Right); // into the month
    press(Qt::Key_Up);
    EXPECT_EQ(picker->value(), QDate(2026, 4, 4));
    press(Qt::Key_Up); // the caret stays in the month
    EXPECT_EQ(picker->value(), QDate(2026, 5, 4));
    press(Qt::Key_End); // year
    press(Qt::Key_Down);
    EXPECT_EQ(picker->value(), QDate(2025, 5, 4));
    EXPECT_EQ(picker->text(), QStringLiteral("04/05/2025"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), after);
    EXPECT_EQ(picker->value(), QDate(2025, 5, 4));

    // On an empty picker the arrows start from today.
    picker->setValue(QDate());
    tabIntoPicker();
    press(Qt::Key_Up);
    EXPECT_EQ(picker->value(), kToday);
    EXPECT_TRUE(shownMessages().isEmpty());
}

TEST_F(PickerWindow, TheCalendarDropsDownAndAPickedDayBecomesTheDate) {
    QSignalSpy clicks(picker, &DatePicker::Click);
    tabIntoPicker();
    // The button at the picker's right opens the calendar on the date shown.
    auto* button = picker->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->calendarShown(); }));
    EXPECT_EQ(picker->calendarWidget()->selectedDate(), kHeld);

    // A day clicked with the mouse.
    auto* view = picker->calendarWidget()->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QModelIndex day20;
    for (int r = 0; r < view->model()->rowCount() && !day20.isValid(); ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QModelIndex i = view->model()->index(r, c);
            if (i.data().toString() == QStringLiteral("20")) {
                day20 = i;
                break;
            }
        }
    ASSERT_TRUE(day20.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(day20).center());
    EXPECT_FALSE(picker->calendarShown());
    EXPECT_EQ(picker->value(), QDate(2026, 3, 20));
    EXPECT_EQ(picker->text(), QStringLiteral("20/03/2026"));
    EXPECT_EQ(clicks.count(), 1);

    // From the keyboard: F4 opens, the arrows move, Enter picks; Escape closes and keeps the date.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == picker; }));
    press(Qt::Key_F4);
    ASSERT_TRUE(picker->calendarShown());
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(picker->calendarShown());
    EXPECT_EQ(picker->value(), QDate(2026, 3, 28));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == picker; }));
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(picker->calendarShown());
    press(Qt::Key_Right);
    press(Qt::Key_Escape);
    EXPECT_FALSE(picker->calendarShown());
    EXPECT_EQ(picker->value(), QDate(2026, 3, 28));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == picker; }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), after);
    EXPECT_TRUE(shownMessages().isEmpty());
}

TEST_F(PickerWindow, ADisabledPickerTakesNoTypingAndOpensNoCalendar) {
    picker->setEnabled(false);
    QTest::mouseClick(before, Qt::LeftButton);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), after) << "a disabled picker is passed over";
    auto* button = picker->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(picker->calendarShown());
    EXPECT_EQ(picker->value(), kHeld);
}

TEST_F(PickerWindow, KeysTypedOnAfterARefusalGoIntoTheBoxInSight) {
    // A real box, should one come up, as the user gets it.
    host::MessageBoxes::setScripted(false);
    tabIntoPicker();
    type(QStringLiteral("31/02/2026"));
    // The user goes on typing the next box's text at once, without looking up.
    bool typedOn = false;
    bool boxCameUp = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Resmas A4"));
        typedOn = true;
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxCameUp = true;
            box->close(); // so that the test goes on to say what became of the keys
        }
    });
    press(Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedOn; }, 5000));
    host::MessageBoxes::setScripted(true);

    EXPECT_FALSE(boxCameUp) << "a box took the keys";
    EXPECT_EQ(focused(), picker);
    EXPECT_EQ(picker->text(), QStringLiteral("31/02/2026Resmas A4")) << "every key is in the box, in sight";
    EXPECT_EQ(picker->value(), kHeld);
    ASSERT_EQ(shownMessages().size(), 1);
    EXPECT_TRUE(shownMessages()[0].startsWith(QStringLiteral("\"31/02/2026\" no es una fecha válida.")));
    QWidget* note = host::MessageBoxes::shownBeside(picker);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(note->isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    // Beside the box, over neither it nor the boxes above and below it.
    for (const QWidget* box : {static_cast<const QWidget*>(before), static_cast<const QWidget*>(picker),
                               static_cast<const QWidget*>(after)})
        EXPECT_FALSE(note->geometry().intersects(QRect(box->mapToGlobal(QPoint(0, 0)), box->size())))
            << qPrintable(box->objectName()) << " lies under the note";

    // Mended: the date is taken and the user goes on where he meant to.
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("28/02/2026"));
    press(Qt::Key_Tab);
    EXPECT_EQ(picker->value(), QDate(2026, 2, 28));
    EXPECT_EQ(focused(), after);
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(shownMessages().size(), 1);
}

// A click on a button over a date that is none is held back (it would act on the date given back);
// a click into another box goes there, with what the user types next: the date box gives back the
// date it held as it is left, and says why beside it.
TEST_F(PickerWindow, AClickOnAButtonAfterARefusedDateIsHeldBackAndOneIntoABoxGoesThere) {
    auto* save = new QPushButton(QStringLiteral("Guardar"), &window);
    window.layout()->addWidget(save);
    save->show();
    QSignalSpy saved(save, &QPushButton::clicked);
    tabIntoPicker();
    type(QStringLiteral("31/02/2026"));

    // "Guardar" clicked over a date that is none: the click does nothing but tell why.
    clickOnWindow(save);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(focused(), picker);
    EXPECT_EQ(picker->text(), QStringLiteral("31/02/2026"));
    EXPECT_NE(host::MessageBoxes::shownBeside(picker), nullptr);
    // A click into another box takes the focus there, and the keys that follow.
    clickOnWindow(after);
    EXPECT_EQ(focused(), after);
    type(QStringLiteral("Toner"));
    EXPECT_TRUE(after->text().endsWith(QStringLiteral("Toner"))) << qPrintable(after->text());
    EXPECT_EQ(picker->value(), kHeld) << "the date held is given back";
    EXPECT_EQ(picker->text(), QStringLiteral("05/03/2026"));
    EXPECT_NE(host::MessageBoxes::shownBeside(picker), nullptr) << "left refused, with no word why";

    // Mended, the clicks go where they point.
    clickOnWindow(picker);
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("28/02/2026"));
    clickOnWindow(save);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(picker->value(), QDate(2026, 2, 28));
    clickOnWindow(after);
    EXPECT_EQ(focused(), after);
}

TEST_F(PickerWindow, AClickIntoTheBoxTakesADateTypedOverIt) {
    struct Case {
        int x; // where the click falls, in eighths of the text's width
        const char* typed;
        QDate expected;
    };
    const Case cases[] = {
        {1, "15/12/2026", {2026, 12, 15}}, {4, "15/12/2026", {2026, 12, 15}},
        {7, "15/12/2026", {2026, 12, 15}}, {4, "15031980", {1980, 3, 15}},
        {2, "1/2/2027", {2027, 2, 1}},
    };
    const int textWidth = picker->fontMetrics().horizontalAdvance(QStringLiteral("05/03/2026"));
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("click at %1/8, \"%2\"").arg(c.x).arg(c.typed).toStdString());
        picker->setValue(kHeld);
        QTest::mouseClick(before, Qt::LeftButton);
        ASSERT_EQ(focused(), before);
        clickOnWindow(picker, QPoint(4 + textWidth * c.x / 8, picker->height() / 2));
        ASSERT_EQ(focused(), picker);
        EXPECT_EQ(picker->selectedText(), QStringLiteral("05/03/2026")) << "the whole date is picked";
        type(QString::fromLatin1(c.typed));
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        EXPECT_EQ(picker->value(), c.expected);
        EXPECT_TRUE(shownMessages().isEmpty());
    }
    // A click in a box that has the focus puts the caret where it falls, to type over from there.
    tabIntoPicker();
    clickOnWindow(picker, QPoint(4 + textWidth * 7 / 10, picker->height() / 2));
    EXPECT_FALSE(picker->hasSelectedText());
    press(Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Left);
    type(QStringLiteral("2031"));
    press(Qt::Key_Tab);
    EXPECT_EQ(picker->value(), QDate(2031, 2, 1));
}

// A date given back by Escape is typed over, not into: selected as it comes back, and picked whole
// again by the next click into the box, wherever that click falls.
TEST_F(PickerWindow, ADateGivenBackByEscapeIsTypedOver) {
    const int textWidth = picker->fontMetrics().horizontalAdvance(QStringLiteral("05/03/2026"));
    for (const int eighths : {2, 7}) {
        SCOPED_TRACE(eighths);
        picker->setValue(kHeld);
        tabIntoPicker();
        type(QStringLiteral("31/02/2026"));
        press(Qt::Key_Tab); // refused: the box keeps the text, and the focus
        ASSERT_EQ(focused(), picker);
        press(Qt::Key_Escape);
        ASSERT_EQ(picker->value(), kHeld);
        EXPECT_EQ(picker->selectedText(), QStringLiteral("05/03/2026"));
        clickOnWindow(picker, QPoint(4 + textWidth * eighths / 8, picker->height() / 2));
        type(QStringLiteral("15/12/2026"));
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        EXPECT_EQ(picker->value(), QDate(2026, 12, 15));
    }
}

TEST_F(PickerWindow, ABoxLeftWithoutTheUsersClickGivesUpARefusedDateAndSaysSo) {
    tabIntoPicker();
    type(QStringLiteral("31/02/2026"));
    // The window moves the focus itself (as a window does after a search): the box cannot keep
    // it, so it goes back to the date it holds, and the note says what was given up.
    after->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(focused(), after);
    EXPECT_EQ(picker->text(), QStringLiteral("05/03/2026"));
    EXPECT_EQ(picker->value(), kHeld);
    ASSERT_EQ(shownMessages().size(), 1);
    EXPECT_TRUE(shownMessages()[0].endsWith(QStringLiteral("La fecha sigue siendo 05/03/2026.")));
    EXPECT_NE(host::MessageBoxes::shownBeside(picker), nullptr);
    // The note goes with the window.
    window.hide();
    EXPECT_EQ(host::MessageBoxes::shownBeside(picker), nullptr);
}

// A date pasted or dropped with the blanks and the line break it was copied with ("22/12/2026" and
// Enter, from a letter) comes in without them: the box shows the date and holds it, before and after
// the user leaves it.
TEST_F(PickerWindow, APastedDateWithItsLineBreakIsTheDateTheBoxHolds) {
    widgets::keepBoxesOnOneLine(); // as the program's windows have it
    const QString pastes[] = {QStringLiteral("22/12/2026\n"), QStringLiteral("  22/12/2026\r\n"),
                              QStringLiteral("\t22/12/2026 \n\n"), QStringLiteral("\n22/12/2026")};
    const std::pair<const char*, std::function<void(const QString&)>> ways[] = {
        {"Ctrl+V",
         [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             press(Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             press(Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"drop",
         [&](const QString& text) {
             QMimeData data;
             data.setText(text);
             const QPointF at = QRectF(picker->rect()).center();
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(picker, &enter);
             QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(picker, &move);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(picker, &drop);
         }},
    };
    for (const auto& [way, put] : ways) {
        for (const QString& pasted : pastes) {
            SCOPED_TRACE(std::string(way) + " " + pasted.toStdString());
            picker->setValue(kHeld);
            tabIntoPicker();
            press(Qt::Key_A, Qt::ControlModifier);
            if (std::string(way) == "drop") press(Qt::Key_Delete); // a drop lands in an emptied box
            put(pasted);
            EXPECT_EQ(picker->text().toStdString(), "22/12/2026");
            EXPECT_EQ(picker->value(), QDate(2026, 12, 22)) << "what a save reads while the caret is in the box";
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), after);
            EXPECT_EQ(picker->value(), QDate(2026, 12, 22));
            EXPECT_TRUE(shownMessages().isEmpty());
        }
    }
}
