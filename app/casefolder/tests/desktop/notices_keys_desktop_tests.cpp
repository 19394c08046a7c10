// A day's cédulas keyed into the case folder without the mouse, on a desktop with a window manager:
// the real keyboard only (the X server's test extension), from the window coming up to the last
// "Guardar". Tab walks the notice panel in reading order to its buttons, Enter presses the button
// the focus shows on, and every notice keyed is read back from the firm's file as it was typed.
// Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../testsupport/TestFirm.h"
#include "XPText.h"
#include "casefolder/CaseFolderWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "host/ControlHost.h"
#include "host/Services.h"
#include "widgets/DataControls.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using app::CaseFolderWindow;
using app::testing::TestFirm;

namespace {

constexpr int kNotices = 20;

// Counts the mouse presses and releases the program's windows receive: the keys alone key the
// notices.
class MouseCount : public QObject {
public:
    MouseCount() { qApp->installEventFilter(this); }
    ~MouseCount() override { qApp->removeEventFilter(this); }
    MouseCount(const MouseCount&) = delete;
    MouseCount& operator=(const MouseCount&) = delete;
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
            e->type() == QEvent::MouseButtonDblClick)
            ++seen;
        return false;
    }
};

// A firm with one case of one client, and one cédula of it already stored (the list the user
// starts from: one row, which the arrows cannot move to).
struct Firm : TestFirm {
    Firm() {
        host::Clock::set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado 1', 1), ('Juzgado 10', 1)");
        exec("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado) "
             "values ('PENA ANA', 'Pena c/ Gomez', 1234, '2026-01-10', 7, 'Juzgado 1')");
        exec(
            "insert into cedula (cedulaid, monto, fechadevolucion, carpetaid, expediente, positivo, jusgado, "
            "notas) values (12, 12.5, '2026-12-13', 7, 1, 0, 'Juzgado 1', 'primera')");
        app::Modules::clear();
        auto& c = app::context();
        c.ContextoCliente = 1;
        c.CarpetaVuelveAClientes = 1;
        c.ClienteActual = QStringLiteral("7");
        c.ExpedienteActual = 1;
        c.AutosActual = QStringLiteral("Pena c/ Gomez");
        c.NumExpedienteActual = QStringLiteral("1234");
    }
    ~Firm() { app::Modules::clear(); }
};

// The control of the design the focus is in (a themed box's inner edit is its box).
QString focusedControl(const QWidget* window) {
    for (QWidget* w = QApplication::focusWidget(); w && w != window; w = w->parentWidget())
        if (dynamic_cast<host::HostedControl*>(w)) return w->objectName();
    return QStringLiteral("(none)");
}

// One key of the real keyboard, once the program has taken in the keys before it.
void key(const char* name, bool shift = false) {
    realinput::key(name, false, shift);
    realinput::sync();
    QTest::qWait(30);
}

void typeText(const QString& text) {
    realinput::type(text.toLatin1().constData());
    realinput::sync();
    QTest::qWait(30);
}

// The focus on that control once the program has handled every key sent so far.
::testing::AssertionResult focusOn(const QWidget* window, const char* control) {
    if (QTest::qWaitFor([&] { return focusedControl(window) == QLatin1String(control); },
                        desktop::kServerTime))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the focus is on " << qPrintable(focusedControl(window)) << ", not on " << control;
}

// Tab, pressed as often as it takes, up to a round of the window, until the control has the focus.
::testing::AssertionResult tabTo(const QWidget* window, const char* control) {
    for (int i = 0; i < 60; ++i) {
        if (focusedControl(window) == QLatin1String(control)) return ::testing::AssertionSuccess();
        key("Tab");
    }
    return ::testing::AssertionFailure() << "Tab never reached " << control;
}

int checkValue(const QWidget* window, const char* name) {
    auto* check = window->findChild<widgets::XpCheckBox*>(QString::fromLatin1(name));
    return check ? check->value() : -1;
}

struct Notice {
    QString number, cost, delivered, done, due, court, notes;
    bool withdrawn = false, negative = false;
};

Notice noticeNumber(int i) {
    Notice n;
    n.number = QString::number(7000 + i);
    n.cost = QStringLiteral("%1,25").arg(100 * i);
    n.delivered = QStringLiteral("%1/12/2026").arg(i % 9 + 1, 2, 10, QLatin1Char('0'));
    n.done = QStringLiteral("%1/12/2026").arg(i % 9 + 10);
    n.due = QStringLiteral("%1/01/2027").arg(i % 9 + 20);
    n.court = i % 2 ? QStringLiteral("Juzgado 10") : QStringLiteral("Juzgado 1");
    n.notes = QStringLiteral("Notificacion %1").arg(i);
    n.withdrawn = i % 3 == 0;
    n.negative = i % 4 == 0;
    return n;
}

// The stored row as the test writes it down: number, cost, three dates, court, the two checks, notes.
QString stored(const Notice& n) {
    const auto isoDate = [](const QString& d) {
        return QDate::fromString(d, QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate);
    };
    QString cost = n.cost;
    cost.replace(QLatin1Char(','), QLatin1Char('.'));
    return QStringList{n.number,
                       cost,
                       isoDate(n.delivered),
                       isoDate(n.done),
                       isoDate(n.due),
                       n.court,
                       n.withdrawn ? QStringLiteral("-1") : QStringLiteral("0"),
                       n.negative ? QStringLiteral("-1") : QStringLiteral("0"),
                       n.notes}
        .join(QLatin1Char('|'));
}

TEST(NoticesByKeys, TwentyCedulasKeyedWithoutTheMouseAreStoredAsTyped) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    auto window = std::make_unique<CaseFolderWindow>();
    CaseFolderWindow* w = window.get();
    ASSERT_TRUE(w->loadError().isEmpty()) << qPrintable(w->loadError());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 1;
    // The pointer away from the window: nothing of the program lies under it.
    realinput::moveTo(QGuiApplication::primaryScreen()->geometry().right() - 2,
                      QGuiApplication::primaryScreen()->geometry().bottom() - 2);
    MouseCount mouse;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, desktop::kServerTime));
    ASSERT_TRUE(desktop::shownWhereQtHasIt(w));
    // Brought in front as a task bar does, never by a click.
    w->activateWindow();
    if (!QTest::qWaitFor([&] { return realinput::holdsFocus(w->internalWinId()); }, 2000))
        realinput::bringToFront(w->internalWinId());
    ASSERT_TRUE(desktop::holdsTheKeys(w));

    // The cédulas' list, and its row picked with Space: the panel slides in.
    ASSERT_TRUE(tabTo(w, "DataGrid1"));
    key("space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->CedulaVisible == 1; }, desktop::kServerTime))
        << "Space in the list brought no cédula panel";
    ASSERT_TRUE(tabTo(w, "XPButton17"));

    for (int i = 1; i <= kNotices; ++i) {
        SCOPED_TRACE(i);
        const Notice n = noticeNumber(i);
        // "Nueva Cedula" with Enter, then back up the panel to its number.
        ASSERT_TRUE(focusOn(w, "XPButton17"));
        key("Return");
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->ModoCedula == 1; }, desktop::kServerTime))
            << "Enter on \"Nueva Cedula\" did not press it";
        for (int back = 0; back < 9; ++back)
            key("Tab", true);
        ASSERT_TRUE(focusOn(w, "XPText1"));
        // Tab selects what a box holds: what is typed replaces it.
        typeText(n.number);
        key("Tab");
        ASSERT_TRUE(focusOn(w, "XPText2"));
        typeText(n.cost);
        for (const QString& date : {n.delivered, n.done, n.due}) {
            key("Tab");
            typeText(date);
        }
        key("Tab");
        ASSERT_TRUE(focusOn(w, "DataCombo3"));
        typeText(n.court);
        key("Delete"); // a completion the list offers beyond what was typed
        key("Tab");
        // Each check box ticked or not as the notice asks, from what the panel shows.
        ASSERT_TRUE(focusOn(w, "xpCheckBox7"));
        if ((checkValue(w, "xpCheckBox7") != 0) != n.withdrawn) key("space");
        key("Tab");
        ASSERT_TRUE(focusOn(w, "xpCheckBox4"));
        if ((checkValue(w, "xpCheckBox4") != 0) != n.negative) key("space");
        key("Tab");
        ASSERT_TRUE(focusOn(w, "Text1"));
        // The notes a new notice starts with (the case's title) make way for the typed ones.
        realinput::key("a", true);
        key("Delete");
        typeText(n.notes);
        key("Tab");
        ASSERT_TRUE(focusOn(w, "XPButton17"));
        key("Tab");
        key("Tab");
        ASSERT_TRUE(focusOn(w, "XPButton13"));
        key("Return");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return firm.value("select count(*) from cedula where cedulaid = ?", {n.number.toInt()})
                           .toInt() == 1;
            },
            desktop::kServerTime))
            << "Enter on \"Guardar\" stored no cédula " << qPrintable(n.number)
            << "; shown: " << qPrintable(Firm::shownTexts().join(QLatin1Char('\n')));
        // Stored, the keys stand where the next notice starts: on "Nueva Cedula".
        ASSERT_TRUE(focusOn(w, "XPButton17"));
    }
    EXPECT_EQ(mouse.seen, 0) << "the program received mouse buttons";
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << qPrintable(Firm::shownTexts().join(QLatin1Char('\n')));

    // Read back from the file by a connection of its own.
    data::DataEnvironment reader;
    ASSERT_TRUE(reader.open(firm.dir.filePath(QStringLiteral("quarnel.db"))).ok());
    for (int i = 1; i <= kNotices; ++i) {
        const Notice n = noticeNumber(i);
        QVariant row;
        ASSERT_TRUE(
            reader
                .queryValue(
                    QStringLiteral("select group_concat(cedulaid || '|' || monto || '|' || fechaentrega || "
                                   "'|' || fechadiligencia || '|' || fechadevolucion || '|' || jusgado || "
                                   "'|' || retirado || '|' || positivo || '|' || notas, ';') from cedula "
                                   "where cedulaid = ? and carpetaid = 7 and expediente = 1"),
                    {n.number.toInt()}, &row)
                .ok());
        EXPECT_EQ(row.toString(), stored(n));
    }
    QVariant count;
    ASSERT_TRUE(reader.queryValue(QStringLiteral("select count(*) from cedula"), {}, &count).ok());
    QVariant all;
    ASSERT_TRUE(
        reader.queryValue(QStringLiteral("select group_concat(cedulaid, ' ') from cedula"), {}, &all).ok());
    EXPECT_EQ(count.toInt(), kNotices + 1) << qPrintable(all.toString());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
