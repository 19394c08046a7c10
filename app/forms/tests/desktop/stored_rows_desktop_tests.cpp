// Entries keyed with the real keyboard on a desktop with a window manager, as a secretary keys a
// day's debts, payments and purchases: Enter on "Guardar" stores the entry, and a second Enter (a
// hand used to one Enter more) lands where the next entry starts and stores nothing; what is typed
// there takes the place of the entry before, in a box of several lines too; Tab into a payment's
// detail picks what it holds. And the control panel's new user, named by a click into the name box
// wherever it falls and the name typed, and a court's name typed at once after the click into its
// box. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../ProgramWindows.h"
#include "XPText.h"
#include "forms/ChangeQuestions.h"
#include "host/ControlHost.h"
#include "host/Services.h"
#include "widgets/DataControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using app::testing::ProgramFirm;

namespace {

struct Firm : ProgramFirm {
    Firm() {
        host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        exec(QStringLiteral(
            "insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado) values "
            "('5', 2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')"));
        app::context().ClienteActual = QStringLiteral("5");
        app::context().CuentaCorrDesdePrincipal = 0;
    }
};

// The keys of the real keyboard, each once the program has taken in those before it.
struct Keys {
    const QWidget* window;

    // The control the focus is in, by its name: a control of the design (a themed box's inner edit
    // is its box), or a box the window made in code beside them (a detail of several lines).
    [[nodiscard]] QString focused() const {
        QWidget* focus = QApplication::focusWidget();
        // Before the themed controls around it: such a box lies inside a frame of the design.
        if (qobject_cast<QPlainTextEdit*>(focus)) return focus->objectName();
        for (QWidget* w = focus; w && w != window; w = w->parentWidget())
            if (dynamic_cast<host::HostedControl*>(w)) return w->objectName();
        return QStringLiteral("(none)");
    }
    void press(const char* name, bool shift = false) const {
        realinput::key(name, false, shift);
        realinput::sync();
        QTest::qWait(30);
    }
    void type(const char* text) const {
        realinput::type(text);
        realinput::sync();
        QTest::qWait(30);
    }
    [[nodiscard]] ::testing::AssertionResult on(const char* control) const {
        if (QTest::qWaitFor([&] { return focused() == QLatin1String(control); }, desktop::kServerTime))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the keys are on " << qPrintable(focused()) << ", not on " << control;
    }
    // Tab (or Shift+Tab), as often as it takes within a round of the window, to the control.
    [[nodiscard]] ::testing::AssertionResult tabTo(const char* control, bool back = false) const {
        for (int i = 0; i < 60; ++i) {
            if (focused() == QLatin1String(control)) return ::testing::AssertionSuccess();
            press("Tab", back);
        }
        return ::testing::AssertionFailure() << "Tab never reached " << control;
    }
};

// The window of the registry, shown as its opener shows it and in front with the keys, never by a
// click.
QWidget* shownWithTheKeys(const char* design) {
    QWidget* w = app::Modules::window(QString::fromLatin1(design));
    if (!w) return nullptr;
    realinput::moveTo(QGuiApplication::primaryScreen()->geometry().right() - 2,
                      QGuiApplication::primaryScreen()->geometry().bottom() - 2);
    app::Modules::show(w, nullptr);
    if (!QTest::qWaitForWindowExposed(w, desktop::kServerTime) || !desktop::shownWhereQtHasIt(w))
        return nullptr;
    w->activateWindow();
    if (!QTest::qWaitFor([&] { return realinput::holdsFocus(w->internalWinId()); }, 2000))
        realinput::bringToFront(w->internalWinId());
    return desktop::holdsTheKeys(w) ? w : nullptr;
}

QString shownTexts() {
    return ProgramFirm::shownTexts().join(QStringLiteral(" / "));
}

} // namespace

// The ledger: a debt keyed, Enter on "Guardar", Enter again. One debt; the keys in the detail with
// the debt's detail picked, which the second Enter leaves as it was, so the next detail typed
// replaces it whole, with no line break before it; the next debt keyed and stored; the first keyed
// again as it was is asked about ("No" ready) and not stored twice.
TEST(StoredRowsByKeys, TheLedgersDebtIsStoredOnceAndTheNextStartsInItsDetail) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    QWidget* w = shownWithTheKeys("Form3");
    ASSERT_TRUE(w);
    const Keys keys{w};
    auto* detail = w->findChild<QPlainTextEdit*>(QStringLiteral("XPText2"));
    ASSERT_TRUE(detail);
    ASSERT_TRUE(desktop::typeInto(detail, "Honorarios"));
    ASSERT_TRUE(keys.tabTo("XPText3"));
    keys.type("1500");
    ASSERT_TRUE(keys.tabTo("XPButton1"));
    keys.press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from cuentacorr").toInt() == 2; },
                                desktop::kServerTime))
        << "Enter on \"Guardar\" stored no debt; shown: " << qPrintable(shownTexts());
    EXPECT_TRUE(keys.on("XPText2"));
    keys.press("Return"); // the second Enter: no debt, and nothing in the detail
    EXPECT_EQ(firm.value("select count(*) from cuentacorr").toInt(), 2) << "Enter twice stored twice";
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios")) << "the second Enter went into the detail";
    EXPECT_EQ(detail->textCursor().selectedText(), QStringLiteral("Honorarios")) << "not picked";

    // The detail typed over is the next debt's, whole: no line before it.
    keys.type("Gastos de oficio");
    ASSERT_TRUE(keys.tabTo("XPButton1"));
    keys.press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from cuentacorr").toInt() == 3; },
                                desktop::kServerTime))
        << shownTexts().toStdString();
    EXPECT_EQ(firm.value("select detalle from cuentacorr where emision > 1 order by emision desc").toString(),
              QStringLiteral("Gastos de oficio"));
    ASSERT_TRUE(keys.on("XPText2"));
    EXPECT_EQ(detail->textCursor().selectedText(), QStringLiteral("Gastos de oficio")) << "not picked";

    // The same debt again: asked, "No" ready, and the ready answer stores nothing.
    keys.type("Gastos de oficio");
    ASSERT_TRUE(keys.tabTo("XPButton1"));
    host::MessageBoxes::clearShown();
    keys.press("Return");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !host::MessageBoxes::shown().isEmpty(); }, desktop::kServerTime));
    EXPECT_EQ(host::MessageBoxes::shown().last().title, app::storeAgainTitle()) << shownTexts().toStdString();
    EXPECT_EQ(host::MessageBoxes::shown().last().style & host::vbDefaultButton2, host::vbDefaultButton2);
    EXPECT_EQ(firm.value("select count(*) from cuentacorr").toInt(), 3);
}

// Pagos Parciales: a debt picked brings its own detail into the payment's, and Tab into it picks
// it whole, so that what is typed takes its place; a payment keyed and stored with Enter, Enter
// again stores nothing and puts no line break into the next payment's detail, which the keys have
// left for the amount, emptied for the next payment; Shift+Tab back into the detail picks it.
TEST(StoredRowsByKeys, APaymentIsStoredOnceAndTabIntoItsDetailPicksIt) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    QWidget* w = shownWithTheKeys("Form9");
    ASSERT_TRUE(w);
    const Keys keys{w};
    ASSERT_TRUE(keys.tabTo("DataGrid1"));
    keys.press("space"); // the debt picked
    auto* detail = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(detail);
    auto* amount = w->findChild<qkxp::XPText*>("XPText2");
    ASSERT_TRUE(amount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->findChild<qkxp::XPText*>("XPText1")->text().isEmpty(); },
                                desktop::kServerTime))
        << "Space picked no debt";
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios")) << "the debt's detail did not come";
    const auto pickedWhole = [&] {
        return detail->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')) ==
               detail->toPlainText();
    };
    ASSERT_TRUE(keys.tabTo("Text1"));
    EXPECT_TRUE(pickedWhole()) << "Tab into the detail did not pick it";
    keys.type("efectivo");
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("efectivo"));
    ASSERT_TRUE(keys.tabTo("XPText2"));
    keys.type("500");
    ASSERT_TRUE(keys.tabTo("XPButton12"));
    keys.press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from pagosparcial").toInt() == 1; },
                                desktop::kServerTime))
        << shownTexts().toStdString();
    EXPECT_TRUE(keys.on("XPText2"));
    EXPECT_EQ(amount->text(), QString()) << "the amount paid stays for the next payment";
    keys.press("Return");
    EXPECT_EQ(firm.value("select count(*) from pagosparcial").toInt(), 1) << "Enter twice stored twice";
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios")) << "Enter went into the next detail";

    // Back into the detail: picked whole, and "cheque" replaces it.
    ASSERT_TRUE(keys.tabTo("Text1", true));
    EXPECT_TRUE(pickedWhole()) << "Shift+Tab into the detail did not pick it";
    keys.type("cheque");
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("cheque"));
    ASSERT_TRUE(keys.tabTo("XPText2"));
    keys.type("200");
    ASSERT_TRUE(keys.tabTo("XPButton12"));
    keys.press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from pagosparcial").toInt() == 2; },
                                desktop::kServerTime))
        << shownTexts().toStdString();
    EXPECT_EQ(firm.value("select group_concat(detalle || ' ' || cast(monto as integer), '|') from (select "
                         "detalle, monto from "
                         "pagosparcial order by rowid)")
                  .toString(),
              QStringLiteral("efectivo 500|cheque 200"));
}

// Compras: Enter on "Guardar", and Enter again: one purchase.
TEST(StoredRowsByKeys, APurchaseIsStoredOnce) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    QWidget* w = shownWithTheKeys("Form4");
    ASSERT_TRUE(w);
    const Keys keys{w};
    ASSERT_TRUE(desktop::typeInto(w->findChild<qkxp::XPText*>("XPText2")->innerEdit(), "Resmas A4"));
    ASSERT_TRUE(keys.tabTo("XPText3"));
    keys.type("1500");
    ASSERT_TRUE(keys.tabTo("XPButton1"));
    keys.press("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm.value("select count(*) from gastos").toInt() == 1; },
                                desktop::kServerTime))
        << shownTexts().toStdString();
    EXPECT_TRUE(keys.on("DTPicker1"));
    keys.press("Return");
    EXPECT_EQ(firm.value("select count(*) from gastos").toInt(), 1) << "Enter twice stored twice";
}

// Panel de Control: "Nuevo Usuario" shows "Sin Cargar" in the name box; a click into it, at its far
// end where the caret would go after the placeholder, and the name typed: the user stored is that
// name alone.
TEST(StoredRowsByKeys, ANewUsersNameTypedAfterAClickReplacesThePlaceholder) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    QWidget* w = shownWithTheKeys("Form6");
    ASSERT_TRUE(w);
    ASSERT_TRUE(desktop::click(w->findChild<QWidget*>("XPButton33"))); // "Usuarios"
    ASSERT_TRUE(desktop::click(w->findChild<QWidget*>("XPButton35"))); // "Nuevo Usuario"
    auto* name = w->findChild<qkxp::XPText*>("XPText25");
    ASSERT_TRUE(name);
    ASSERT_EQ(name->text(), QStringLiteral("Sin Cargar"));
    QLineEdit* line = name->innerEdit();
    ASSERT_TRUE(desktop::typeInto(line, "ana", QPoint(line->width() - 4, line->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text().size() >= 3; }, desktop::kServerTime));
    QTest::qWait(200);
    EXPECT_EQ(name->text(), QStringLiteral("ana"));
    ASSERT_TRUE(desktop::click(w->findChild<QWidget*>("XPButton34"))); // "Guardar"
    EXPECT_EQ(firm.value("select group_concat(nombre, '|') from usuario").toString(), QStringLiteral("ana"))
        << shownTexts().toStdString();
}

namespace {

// Counts the keys that reach a window's widgets other than one box.
struct KeysElsewhere : QObject {
    const QWidget* box;
    QStringList went;
    explicit KeysElsewhere(const QWidget* b) : box(b) { qApp->installEventFilter(this); }
    ~KeysElsewhere() override { qApp->removeEventFilter(this); }
    KeysElsewhere(const KeysElsewhere&) = delete;
    KeysElsewhere& operator=(const KeysElsewhere&) = delete;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && watched->isWidgetType() && watched != box &&
            !static_cast<QKeyEvent*>(e)->text().isEmpty())
            went << QStringLiteral("'%1' to %2")
                        .arg(static_cast<QKeyEvent*>(e)->text(), watched->objectName());
        return false;
    }
};

// Sends a click into a box at the moment a panel comes up, from inside the handler that shows it:
// the X server has it before the panel's lists are read and its boxes filled, and the program takes
// it right after, with whatever the showing left for later. `received`: the click's release has
// reached the box (the press before it handled).
struct ClickAsItShows : QObject {
    QWidget* panel;
    QWidget* box;
    bool sent = false;
    bool received = false;
    ClickAsItShows(QWidget* p, QWidget* b) : panel(p), box(b) { qApp->installEventFilter(this); }
    ~ClickAsItShows() override { qApp->removeEventFilter(this); }
    ClickAsItShows(const ClickAsItShows&) = delete;
    ClickAsItShows& operator=(const ClickAsItShows&) = delete;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == panel && e->type() == QEvent::Show && !sent) {
            sent = true;
            const QPoint at = box->mapToGlobal(box->rect().center());
            realinput::moveTo(at.x(), at.y());
            realinput::leftClick();
        } else if (sent && watched == box && e->type() == QEvent::MouseButtonRelease) {
            received = true;
        }
        return false;
    }
};

} // namespace

// Panel de Control, opened anew each round: "Juzgados y Departamentos" clicked, and as soon as the
// program has the click into the court's name box, a court's name typed at once, the panel's first
// typing; every other round the click into the box goes as the panel comes up. Every key reaches the
// box, round after round (enough rounds that a fault of 2 tries in 19 could not pass them): nothing
// the panel does as it comes up (its lists read, its boxes filled, the keys given to it) selects or
// replaces what was typed. (Keys sent before the program has the click, while the window manager
// still holds the press, go to the control that had the keys, as in any program: the desktop's own
// order, not the panel's.)
TEST(StoredRowsByKeys, ACourtsNameTypedAtOnceAfterTheClickIntoItsBoxArrivesWhole) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    const QString typed = QStringLiteral("Juzgado Federal X");
    for (int round = 1; round <= 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QWidget* w = shownWithTheKeys("Form6");
        ASSERT_TRUE(w);
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("Text9"));
        auto* courts = w->findChild<QWidget*>("XPButton2"); // "Juzgados y Departamentos"
        auto* panel = w->findChild<QWidget*>("xpBarElement2");
        ASSERT_TRUE(name && courts && panel);
        if (round % 2 == 1) {
            ASSERT_TRUE(desktop::click(courts));
            ASSERT_TRUE(desktop::click(name));
        } else {
            const ClickAsItShows intoTheBox(panel, name);
            ASSERT_TRUE(desktop::click(courts));
            ASSERT_TRUE(intoTheBox.sent) << "the panel never came up";
            ASSERT_TRUE(QTest::qWaitFor([&] { return intoTheBox.received; }, desktop::kServerTime))
                << "the program never received the click into the court's name box";
            ASSERT_TRUE(name->hasFocus()) << "the click into the court's name box gave it no keys";
        }
        const KeysElsewhere elsewhere(name);
        realinput::type(typed.toLatin1().constData());
        realinput::sync();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return name->text().size() >= typed.size() || !elsewhere.went.isEmpty(); },
                            desktop::kServerTime))
            << "the keys never came: the box holds \"" << name->text().toStdString() << "\"";
        // What the panel left for later (its lists followed, the keys given to it) done too.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(name->text(), typed) << "keys lost after the click into the court's name box";
        EXPECT_TRUE(elsewhere.went.isEmpty()) << "keys typed into the box went elsewhere: "
                                              << elsewhere.went.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(name->selectedText(), QString()) << "what was typed stands selected, to be typed over";
        // Out of the window without the name, for the next round to open it anew: the window goes
        // with its close.
        name->clear();
        const QPointer<QWidget> closed(w);
        w->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return closed.isNull();
            },
            desktop::kServerTime))
            << "the control panel stayed after its close";
        if (::testing::Test::HasFailure()) break;
    }
}

// The question a panel's button asks over typing, seen as the X server gives it: Panel de Control,
// "Datos del Estudio", the firm's name typed into its box with the keys, "Juzgados y Departamentos"
// clicked with the pointer. The question's own window holds its picture: its words and its buttons
// drawn on the box's face, not a black face under the window manager's frame (a picture of the
// whole screen shows such a box black on the virtual display: the display's, see the testing
// guide). "Cancelar" clicked keeps the panel and what was typed.
TEST(StoredRowsByKeys, TheQuestionOfAPanelButtonOverTypingIsDrawnWithItsWordsAndButtons) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    Firm firm;
    QWidget* w = shownWithTheKeys("Form6");
    ASSERT_TRUE(w);
    auto* firmData = w->findChild<QWidget*>("XPButton1"); // "Datos del Estudio"
    auto* courts = w->findChild<QWidget*>("XPButton2");   // "Juzgados y Departamentos"
    auto* name = w->findChild<QLineEdit*>(QStringLiteral("txtNombGinmasio"));
    ASSERT_TRUE(firmData && courts && name);
    ASSERT_TRUE(desktop::click(firmData));
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->isVisible(); }, desktop::kServerTime));
    ASSERT_TRUE(desktop::click(name));
    realinput::key("End");
    realinput::type(" Prueba");
    realinput::sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text().endsWith(QLatin1String(" Prueba")); },
                                desktop::kServerTime))
        << "the typing never came: the box holds \"" << name->text().toStdString() << "\"";
    const QString typed = name->text();

    host::MessageBoxes::setScripted(false);
    ::testing::AssertionResult seen = ::testing::AssertionFailure() << "no question came on the screen";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        seen = ::testing::AssertionSuccess();
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Cancelar")) cancel = b;
        if (!cancel) seen = ::testing::AssertionFailure() << "the question has no \"Cancelar\"";
        // Its picture once it stands where the program keeps it and has been drawn.
        if (seen &&
            !QTest::qWaitFor([&] { return desktop::standsCentredOnItsAsker(box); }, desktop::kServerTime))
            seen = ::testing::AssertionFailure() << "the question never stood on its window";
        QTest::qWait(300);
        const QImage face =
            box->screen()->grabWindow(box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const auto dark = [](QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; };
        const auto darkShare = [&](QRect r) {
            r &= face.rect();
            qint64 darkPixels = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    darkPixels += dark(face.pixel(x, y));
            return r.isEmpty() ? 1.0 : double(darkPixels) / (r.width() * r.height());
        };
        const auto wordsIn = [&](QRect r) { // some dark strokes on a light face
            const double share = darkShare(r);
            return share > 0.005 && share < 0.5;
        };
        const QLabel* words = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (seen && face.size() != box->size() * box->devicePixelRatio())
            seen = ::testing::AssertionFailure()
                   << "the question's picture is " << face.width() << "x" << face.height() << ", the box "
                   << box->width() << "x" << box->height();
        else if (seen && darkShare(face.rect()) > 0.5)
            seen = ::testing::AssertionFailure()
                   << "the question's face is black (" << int(100 * darkShare(face.rect())) << "% of it)";
        else if (seen && words && !wordsIn(QRect(words->mapTo(box, QPoint()), words->size())))
            seen = ::testing::AssertionFailure()
                   << "the question's words are not drawn ("
                   << int(1000 * darkShare(QRect(words->mapTo(box, QPoint()), words->size())))
                   << "‰ dark where they stand)";
        else if (seen && !wordsIn(QRect(cancel->mapTo(box, QPoint()), cancel->size())))
            seen = ::testing::AssertionFailure() << "the question's \"Cancelar\" is not drawn";
        if (seen && !words) seen = ::testing::AssertionFailure() << "the question shows no words";
        const ::testing::AssertionResult answered = cancel ? desktop::answer(box, QStringLiteral("Cancelar"))
                                                           : ::testing::AssertionFailure() << "no Cancelar";
        if (!answered) {
            if (seen) seen = answered;
            box->reject();
        }
    });
    poll.start(50);
    QTimer::singleShot(desktop::kServerTime, &poll, [&] {
        if (!poll.isActive()) return;
        poll.stop();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) box->reject();
    });
    ASSERT_TRUE(desktop::click(courts));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !poll.isActive(); }, 2 * desktop::kServerTime));
    QCoreApplication::processEvents();
    host::MessageBoxes::setScripted(true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(name->isVisible()) << "the firm's panel went with what was typed";
    EXPECT_EQ(name->text(), typed);
    name->clear();
    w->close();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
