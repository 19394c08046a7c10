// Every window of the program on a 1024 x 768 desktop with a window manager (openbox) and a tray
// that keeps its strip at the bottom, met with the real pointer, wheel and keys (the X server's
// test extension): each window stands within the work area the desktop leaves free, its foot
// within reach; the wheel turned over the box a window gives its focus to as it opens changes
// nothing. Run by ctest through scripts/x-session; skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../forms/tests/ProgramWindows.h"
#include "../../../forms/tests/RefusalNotes.h"
#include "../../../testsupport/TestFirm.h"
#include "../../../testsupport/UserHand.h"
#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "controlpanel/ControlPanelWindow.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"
#include "widgets/FieldBox.h"
#include "widgets/WndShow.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace app {
void registerModules();
}

using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 12, 14);

using app::testing::fromRegistry;
using app::testing::Opening;
const std::vector<Opening>& openings() {
    return app::testing::programWindows();
}

struct DesktopFirm : app::testing::ProgramFirm {
    DesktopFirm() { host::Clock::set(QDateTime(kToday, QTime(10, 0))); }
};

// The window shown as its opener shows it, once the X server shows it where the program has it
// and the window has the keyboard.
::testing::AssertionResult showOnDesktop(QWidget* w) {
    if (!w) return ::testing::AssertionFailure() << "no window";
    if (!w->isVisible()) app::Modules::show(w, nullptr);
    if (!QTest::qWaitForWindowExposed(w, desktop::kServerTime))
        return ::testing::AssertionFailure() << "never on the screen";
    if (auto r = desktop::shownWhereQtHasIt(w); !r) return r;
    if (!QTest::qWaitFor([&] { return w->isActiveWindow(); }, desktop::kServerTime))
        return ::testing::AssertionFailure() << "never active";
    return ::testing::AssertionSuccess();
}

bool contains(const realinput::Place& outer, const realinput::Place& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The lowest button the window shows (the foot's "Salir", "Cerrar", "Aceptar"), of the themed
// controls or of Qt's own (the editor's and the preview's).
QWidget* lowestButton(QWidget* w) {
    QWidget* lowest = nullptr;
    int bottom = -1;
    for (QWidget* b : w->findChildren<QWidget*>()) {
        if (!qobject_cast<qkxp::XPButton*>(b) && !qobject_cast<QAbstractButton*>(b)) continue;
        if (!b->isVisibleTo(w) || b->window() != w) continue;
        const int at = b->mapTo(w, QPoint(0, b->height())).y();
        if (at > bottom) {
            bottom = at;
            lowest = b;
        }
    }
    return lowest;
}

bool inView(const QWidget* window, const QWidget* control) {
    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->rect().contains(at);
}

// What the boxes of a window hold: the text of every list, date, time and number box.
QStringList valuesOf(const QWidget* w) {
    QStringList values;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (auto* combo = qobject_cast<QComboBox*>(c))
            values << c->objectName() + '=' + combo->currentText();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(c))
            values << c->objectName() + '=' + spin->text();
        else if (auto* field = qobject_cast<widgets::FieldBox*>(c))
            values << c->objectName() + '=' + field->text();
        else if (auto* view = qobject_cast<QAbstractItemView*>(c))
            values << c->objectName() + '=' + QString::number(view->currentIndex().row());
    }
    return values;
}

using desktop::WheelCount;

// Counts the double clicks the program hands to a window's widgets.
struct DoubleClicks : QObject {
    QPointer<QWidget> window;
    int seen = 0;
    explicit DoubleClicks(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~DoubleClicks() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick && watched->isWidgetType() && window &&
            static_cast<QWidget*>(watched)->window() == window)
            ++seen;
        return false;
    }
};

// Turns the real wheel over the widget, towards the user, `notches` times, and waits until the
// program has heard every notch.
void turnWheelOver(QWidget* over, int notches, bool towardsUser = true) {
    WheelCount wheels;
    for (int n = 0; n < notches; ++n) {
        ASSERT_TRUE(desktop::pointTo(over, over->rect().center()));
        const int before = wheels.seen;
        realinput::wheelNotch(towardsUser);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheels.seen > before; }, desktop::kServerTime));
        QCoreApplication::processEvents();
    }
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop::onX11())
            GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        ASSERT_TRUE(realinput::workArea(area)) << "the window manager announces no work area";
    }
    realinput::Place area;
};

} // namespace

// Each window stands with its frame (title bar included) inside the work area that the tray's
// strip leaves, and the button at its foot is within reach of the real pointer (brought into view
// with the wheel where the window scrolls).
TEST_F(Desktop, EveryWindowStandsInTheWorkAreaWithItsFootInReach) {
    ASSERT_LT(area.height, QGuiApplication::primaryScreen()->geometry().height())
        << "no tray strip: the session has no tray";
    // The windows the program registers, read from the registry itself: each must be among those
    // checked, with the windows opened otherwise (the login, the main window, the preview).
    QStringList registered;
    {
        DesktopFirm firm;
        registered = app::Modules::windowNames();
    }
    ASSERT_FALSE(registered.isEmpty());
    QStringList checked;
    for (const Opening& o : openings()) {
        SCOPED_TRACE(o.window);
        DesktopFirm firm;
        QWidget* w = o.open();
        ASSERT_TRUE(showOnDesktop(w));
        realinput::Place frame;
        ASSERT_TRUE(realinput::frameOf(w->internalWinId(), frame));
        EXPECT_TRUE(contains(area, frame)) << "frame at " << qPrintable(desktop::placeText(frame))
                                           << ", work area " << qPrintable(desktop::placeText(area));
        // Every window has a button to reach: a window passed by unchecked would hide one whose
        // foot lies under the strip.
        QWidget* foot = lowestButton(w);
        ASSERT_TRUE(foot) << "the window shows no button";
        for (int turn = 0; turn < 40 && !inView(w, foot); ++turn)
            turnWheelOver(w, 1);
        ASSERT_TRUE(inView(w, foot)) << qPrintable(foot->objectName()) << " cannot be brought into view";
        EXPECT_TRUE(desktop::pointTo(foot, foot->rect().center()));
        checked << QString::fromLatin1(o.window);
    }
    for (const QString& name : registered)
        EXPECT_TRUE(checked.contains(name)) << qPrintable(name) << " was never checked";
}

// A dialog asked to stand partly under the tray's strip, or larger than the work area, is brought
// within the work area as it comes up: its buttons at the foot are not hidden under the strip.
TEST_F(Desktop, AWindowAskedToStandUnderTheTrayComesUpInTheWorkArea) {
    DesktopFirm firm;
    (void)fromRegistry("Form4"); // the program's windows are known, and with them its rules
    const QRect asked[] = {{600, 650, 300, 200}, {-40, 100, 300, 200}, {100, 40, 500, 900}};
    for (const QRect& place : asked) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height())
                         .toStdString());
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Párrafo"));
        dialog.setGeometry(place);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, desktop::kServerTime));
        realinput::Place frame;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return desktop::standsWhereQtHasIt(&dialog) &&
                       realinput::frameOf(dialog.internalWinId(), frame) && contains(area, frame);
            },
            desktop::kServerTime))
            << "frame at " << qPrintable(desktop::placeText(frame)) << ", work area "
            << qPrintable(desktop::placeText(area));
    }
}

// Compras at 1024 x 768 under the tray: its "Salir" at the foot shows as the window opens, takes
// the real click, and the window closes.
TEST_F(Desktop, ComprasClosesWithItsSalir) {
    DesktopFirm firm;
    QWidget* compras = fromRegistry("Form4");
    ASSERT_TRUE(showOnDesktop(compras));
    auto* salir = compras->findChild<qkxp::XPButton*>(QStringLiteral("XPButton9"));
    ASSERT_TRUE(salir);
    ASSERT_TRUE(inView(compras, salir)) << "\"Salir\" is below the part of the window shown";
    const QPointer<QWidget> shown(compras); // the window goes as it closes
    ASSERT_TRUE(desktop::click(salir));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, desktop::kServerTime))
        << "\"Salir\" did not close the window";
}

// The focus a window gives as it opens is not the user's pick: three notches of the wheel over that
// box change no value of the window. Every window of the list gives its focus to a control in sight
// as it opens, and the wheel is turned over each: a window is never passed by unchecked.
TEST_F(Desktop, TheWheelOverTheBoxAWindowFocusesAsItOpensChangesNothing) {
    for (const Opening& o : openings()) {
        SCOPED_TRACE(o.window);
        DesktopFirm firm;
        QWidget* w = o.open();
        ASSERT_TRUE(showOnDesktop(w));
        QWidget* focused = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                focused = QApplication::focusWidget();
                return focused && focused->window() == w && focused->isVisible() &&
                       w->rect().intersects(QRect(focused->mapTo(w, QPoint(0, 0)), focused->size()));
            },
            desktop::kServerTime))
            << "the window gave its focus to no control in sight: "
            << (focused ? qPrintable(focused->objectName() + QStringLiteral(" in ") +
                                     focused->window()->objectName())
                        : "none");
        const QStringList before = valuesOf(w);
        turnWheelOver(focused, 3);
        EXPECT_EQ(valuesOf(w).join(" | ").toStdString(), before.join(" | ").toStdString())
            << "focus in " << qPrintable(focused->objectName());
    }
}

// Compras opens with the focus in "Fecha de la Compra". The wheel turned over it on the way down
// the window, with no click, leaves the date as it was: the purchase is stored on today's date.
TEST_F(Desktop, ComprasStoresThePurchaseOnTheDateShownAfterTheWheelPassedOverIt) {
    DesktopFirm firm;
    QWidget* compras = fromRegistry("Form4");
    ASSERT_TRUE(showOnDesktop(compras));
    auto* date = compras->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"));
    ASSERT_TRUE(date);
    ASSERT_EQ(date->value(), kToday);
    ASSERT_TRUE(QTest::qWaitFor([&] { return date->hasFocus(); }, desktop::kServerTime))
        << "the window gave its focus elsewhere";
    turnWheelOver(date, 3, false);
    EXPECT_EQ(date->text().toStdString(), "14/12/2026");

    auto* detail = compras->findChild<qkxp::XPText*>(QStringLiteral("XPText2"));
    auto* amount = compras->findChild<qkxp::XPText*>(QStringLiteral("XPText3"));
    ASSERT_TRUE(detail && amount);
    ASSERT_TRUE(desktop::typeInto(detail, "Resmas A4"));
    ASSERT_TRUE(desktop::typeInto(amount, "1500"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->text() == "Resmas A4" && amount->text() == "1500"; },
                                desktop::kServerTime));
    ASSERT_TRUE(desktop::click(compras->findChild<QWidget*>(QStringLiteral("XPButton1")))); // "Cargar Compra"
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from gastos").toInt() == 1; },
                                desktop::kServerTime))
        << qPrintable(TestFirm::shownTexts().join(" / "));
    EXPECT_EQ(firm.value("select fecha from gastos").toString().toStdString(), "2026-12-14");
}

// Compras' date refused ("31/02/2026", then Tab): its note stands in the window over none of the
// window's boxes, buttons and labels ("Detalle de la Compra" below it among them), and a real click
// on the note goes to the window under it, never to the note.
TEST_F(Desktop, ARefusalNoteCoversNoBoxAndTakesNoClick) {
    DesktopFirm firm;
    QWidget* compras = fromRegistry("Form4");
    ASSERT_TRUE(showOnDesktop(compras));
    auto* date = compras->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"));
    ASSERT_TRUE(date);
    ASSERT_TRUE(desktop::typeInto(date, "31/02/2026"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return date->text() == QStringLiteral("31/02/2026"); }, desktop::kServerTime));
    realinput::key("Tab");
    // The note on the screen where the program has it, as the X server shows it (its native window
    // is the one of its window handle).
    QWidget* note = nullptr;
    realinput::Place shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            note = host::MessageBoxes::shownBeside(date);
            return note && note->windowHandle() && realinput::placeOf(note->windowHandle()->winId(), shown) &&
                   QRect(shown.x, shown.y, shown.width, shown.height) == note->geometry();
        },
        desktop::kServerTime))
        << "no note beside the date: " << qPrintable(app::testing::TestFirm::shownTexts().join(" / "));
    const QRect noteAt = note->geometry();
    app::testing::expectNoteHidesNothing(date);
    desktop::ReleaseWatch release(compras);
    ASSERT_TRUE(desktop::clickAt(
        noteAt.center(), Qt::LeftButton, [&] { return release.received(); }, "the note"));
    EXPECT_TRUE(release.reachedTarget()) << "the click went to " << qPrintable(release.receiver());
    // The date is given back, as the user may.
    ASSERT_TRUE(desktop::holdsTheKeys(compras));
    realinput::key("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return date->value() == kToday; }, desktop::kServerTime));
}

// Back from the case folder opened from Clientes: the folder's close box and Clientes' lie at the
// same place, the folder closes under the user's click, and a second click there, without the
// pointer moving, closes Clientes: at once (the two clicks make a double click) or after a pause.
TEST_F(Desktop, ClientesTakesTheClickOnItsCloseBoxAfterTheCaseFolderClosed) {
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "after a pause" : "at once");
        DesktopFirm firm;
        firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values "
                                 "('111', 'PÉREZ', 'ANA', '111')"));
        firm.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, "
                                 "jusgado, fechainicio) values ('X', 'Pérez c/ Fisco', 10, "
                                 "(select autoinscrip from clientes), 'Laboral 1', '2026-01-02')"));
        QWidget* clientes = fromRegistry("Form2");
        ASSERT_TRUE(showOnDesktop(clientes));
        // The client found by its number and picked, its case panel opened and its case picked.
        auto* number = clientes->findChild<qkxp::XPText*>(QStringLiteral("XPText14"));
        auto* found = clientes->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
        ASSERT_TRUE(number && found);
        number->innerEdit()->setFocus();
        QTest::keyClicks(number->innerEdit(), QStringLiteral("111"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return found->model() && found->model()->rowCount() == 1; },
                                    desktop::kServerTime));
        app::testing::clickRow(found, 0);
        ASSERT_TRUE(desktop::click(clientes->findChild<QWidget*>(QStringLiteral("XPButton10"))));
        auto* cases = clientes->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
        ASSERT_TRUE(cases);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return cases->isVisible() && cases->model() && cases->model()->rowCount() == 1; },
            desktop::kServerTime));
        app::testing::clickRow(cases, 0);
        ASSERT_TRUE(desktop::click(clientes->findChild<QWidget*>(QStringLiteral("XPButton12"))));

        QWidget* folder = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                folder = app::Modules::openWindow(QStringLiteral("Form5"));
                return folder && folder->isVisible();
            },
            desktop::kServerTime))
            << qPrintable(TestFirm::shownTexts().join(" / "));
        ASSERT_TRUE(showOnDesktop(folder));
        auto closeBoxOf = [](QWidget* window) {
            auto* bar = window->findChild<uicontrols::SkinTitleBar*>();
            // The close button's zone: 105 to 520 twips in from the strip's right end, 75 to 300 down.
            return bar ? std::optional(std::pair(bar, QPoint(bar->width() - 21, 12))) : std::nullopt;
        };
        const auto folderBox = closeBoxOf(folder);
        const auto clientesBox = closeBoxOf(clientes);
        ASSERT_TRUE(folderBox && clientesBox);
        const QPoint at = folderBox->first->mapToGlobal(folderBox->second);
        ASSERT_EQ(at, clientesBox->first->mapToGlobal(clientesBox->second)) << "the close boxes lie apart";
        // At once is within the double-click time however long the X server and the window manager
        // take over the folder's closing: that time is made as long as their ceiling for the round.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int usualDoubleClick = hints->mouseDoubleClickInterval();
        const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(usualDoubleClick); });
        if (!pause) hints->setMouseDoubleClickInterval(2 * desktop::kServerTime);
        const QPointer<QWidget> shownFolder(folder); // the folder goes as it closes
        ASSERT_TRUE(desktop::click(folderBox->first, folderBox->second));
        QElapsedTimer sinceFirstClick;
        sinceFirstClick.start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !shownFolder || !shownFolder->isVisible(); }, desktop::kServerTime))
            << "the folder's close box did not close it";

        // Clientes again under the pointer, which has not moved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return realinput::pointerOver(clientes->internalWinId()); },
                                    desktop::kServerTime));
        ASSERT_EQ(QCursor::pos(), at);
        if (pause) {
            // The user's hand rests longer than a double click lasts.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return sinceFirstClick.elapsed() > 2 * QApplication::doubleClickInterval(); }, 10000));
        }
        const QPointer<QWidget> shownClientes(clientes);
        DoubleClicks doubleClicks(clientes);
        // Where the pointer already stands: the click is received there, as the first was.
        ASSERT_TRUE(desktop::click(clientesBox->first, clientesBox->second));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shownClientes || !shownClientes->isVisible(); },
                                    desktop::kServerTime))
            << "Clientes' close box did not take the click";
        // What was tested: the second press came as the second of a double click, or alone.
        EXPECT_EQ(doubleClicks.seen, pause ? 0 : 1);
    }
}

// Clientes with the real keys: a client of one case, its case panel brought up with Enter on
// "Carpeta del Cliente"; the keys stand in the case list, and one Down picks the one case (its Autos
// in its box, its row highlighted), as a click on it does.
TEST_F(Desktop, OneDownPicksTheOneCaseOfAClient) {
    DesktopFirm firm;
    firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values "
                             "('111', 'PÉREZ', 'ANA', '111')"));
    firm.exec(QStringLiteral("insert into jusgado (juzgado) values ('Laboral 1')"));
    firm.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, "
                             "jusgado, fechainicio) values ('X', 'Pérez c/ Fisco', 10, "
                             "(select autoinscrip from clientes), 'Laboral 1', '2026-01-02')"));
    const qint64 kase = firm.value(QStringLiteral("select autoexpediente from expediente")).toLongLong();
    QWidget* clientes = fromRegistry("Form2");
    ASSERT_TRUE(showOnDesktop(clientes));
    auto* number = clientes->findChild<qkxp::XPText*>(QStringLiteral("XPText14"));
    auto* found = clientes->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
    ASSERT_TRUE(number && found);
    number->innerEdit()->setFocus();
    QTest::keyClicks(number->innerEdit(), QStringLiteral("111"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->model() && found->model()->rowCount() == 1; },
                                desktop::kServerTime));
    app::testing::clickRow(found, 0);
    app::context().ExpedienteActual = 0;
    // Counts the keys the program receives.
    struct Keys : QObject {
        int seen = 0;
        Keys() { qApp->installEventFilter(this); }
        ~Keys() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && watched->isWidgetType() &&
                !static_cast<QKeyEvent*>(e)->isAutoRepeat())
                ++seen;
            return false;
        }
    } keys;
    const auto press = [&](const char* key) {
        const int before = keys.seen;
        ASSERT_TRUE(desktop::holdsTheKeys(clientes));
        realinput::key(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys.seen > before; }, desktop::kServerTime))
            << "the program never received " << key;
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };
    auto* open = clientes->findChild<QWidget*>(QStringLiteral("XPButton10"));
    ASSERT_TRUE(open);
    open->setFocus(Qt::TabFocusReason);
    press("Return");
    auto* cases = clientes->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    ASSERT_TRUE(cases);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cases->isVisible() && cases->model() && cases->model()->rowCount() == 1; },
        desktop::kServerTime));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cases->hasFocus(); }, desktop::kServerTime))
        << "the keys are not in the case list once the panel came up";
    press("Down");
    EXPECT_EQ(app::context().ExpedienteActual, kase) << "one Down did not pick the one case";
    EXPECT_EQ(cases->selectionModel()->selectedRows().size(), 1) << "the case is not highlighted";
    auto* autos = clientes->findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    ASSERT_TRUE(autos);
    EXPECT_EQ(autos->toPlainText(), QStringLiteral("Pérez c/ Fisco"));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
