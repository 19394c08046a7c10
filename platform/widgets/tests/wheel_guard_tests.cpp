// The wheel over the boxes that hold a value, as the window system delivers it: to the control
// under the pointer, and on to the widgets around it while none takes it. A box turns only when
// the user put the focus in it (a click, Tab); with the focus its window gave it as it opened, or
// code gave it, the panel around it scrolls and the value stays.
#include "widgets/DatePicker.h"
#include "widgets/TimePicker.h"
#include "widgets/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A window whose panel scrolls, with one box of each kind, first in the tab order: the box the
// window gives its focus to as it opens. A plain text box stands after it.
struct PanelWindow {
    QWidget window;
    QScrollArea* area = nullptr;
    QWidget* box = nullptr;
    QLineEdit* after = nullptr;

    explicit PanelWindow(const std::function<QWidget*(QWidget*)>& make) {
        widgets::keepWheelFromUnfocusedBoxes();
        auto* outer = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        outer->addWidget(area);
        area->setFocusPolicy(Qt::NoFocus);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        box = make(content);
        layout->addWidget(box);
        after = new QLineEdit(content);
        layout->addWidget(after);
        layout->addStretch();
        content->setMinimumHeight(1200);
        area->setWidget(content);
        area->setWidgetResizable(true);
        window.resize(300, 240);
    }

    void open() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        area->verticalScrollBar()->setValue(0);
    }

    [[nodiscard]] int panelAt() const { return area->verticalScrollBar()->value(); }
};

// One notch towards the user over the middle of `over`, delivered as the window system delivers
// it: to the deepest widget under the pointer, marked as coming from the user.
void turnWheel(QWidget* over) {
    const QPoint at = over->rect().center();
    QWidget* target = over->childAt(at);
    if (!target) target = over;
    const QPoint local = target->mapFrom(over, at);
    QWheelEvent wheel(QPointF(local), QPointF(over->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Straight to the application, as QTest's clicks go: sendEvent would take the mark off.
    qApp->notify(target, &wheel);
}

struct Kind {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    std::function<QString(QWidget*)> value; // what the wheel would turn
};

QListWidget* longList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (int i = 0; i < 60; ++i)
        list->addItem(QStringLiteral("Expediente %1").arg(i));
    list->setFixedHeight(80);
    return list;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"list of choices",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->addItems({"Carta Documento", "Demanda", "Oficio", "Cedula"});
             c->setCurrentIndex(1);
             return c;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        {"spin box",
         [](QWidget* p) {
             auto* s = new QSpinBox(p);
             s->setRange(0, 200);
             s->setValue(12);
             return s;
         },
         [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }},
        {"spin box of decimals",
         [](QWidget* p) {
             auto* s = new QDoubleSpinBox(p);
             s->setRange(0, 50);
             s->setValue(2.5);
             return s;
         },
         [](QWidget* w) { return QString::number(static_cast<QDoubleSpinBox*>(w)->value()); }},
        {"Qt's date box", [](QWidget* p) { return new QDateEdit(QDate(2026, 12, 14), p); },
         [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); }},
        {"date box",
         [](QWidget* p) {
             auto* d = new widgets::DatePicker(p);
             d->setValue(QDate(2026, 12, 14));
             return d;
         },
         [](QWidget* w) { return static_cast<widgets::DatePicker*>(w)->value().toString(Qt::ISODate); }},
        {"time box",
         [](QWidget* p) {
             auto* t = new widgets::TimePicker(p);
             t->setTime(QTime(10, 30));
             return t;
         },
         [](QWidget* w) { return static_cast<widgets::TimePicker*>(w)->time().toString(); }},
        {"list", [](QWidget* p) { return longList(p); },
         [](QWidget* w) {
             return QString::number(static_cast<QListWidget*>(w)->verticalScrollBar()->value());
         }},
    };
    return list;
}

} // namespace

// The focus a window gives as it opens, or that code gives: the box keeps its
// value and the panel scrolls.
TEST(WheelGuard, ABoxTheUserDidNotPickKeepsItsValueAndThePanelScrolls) {
    const std::vector<std::pair<const char*, std::function<void(PanelWindow&)>>> focusings = {
        {"as the window opens", [](PanelWindow&) {}},
        {"given by code", [](PanelWindow& w) { w.box->setFocus(); }},
        {"given by code after the user left it",
         [](PanelWindow& w) {
             QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(4, w.box->height() / 2));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             w.after->setFocus();
             w.box->setFocus();
         }},
        // The window gives its focus anew as it comes back: the box the user had picked before it
        // went is not picked again by that.
        {"given back as the window is shown again after the user picked the box",
         [](PanelWindow& w) {
             QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(4, w.box->height() / 2));
             if (QApplication::activePopupWidget())
                 QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
             ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
             w.window.hide();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.windowHandle()->isExposed(); }));
             w.window.show();
             // The offscreen platform does not activate a window shown again, as a desktop's
             // window manager does: it is activated as the window manager would.
             QApplication::setActiveWindow(&w.window);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
         }},
    };
    for (const Kind& kind : kinds()) {
        for (const auto& [how, focus] : focusings) {
            SCOPED_TRACE(std::string(kind.name) + ", focus " + how);
            PanelWindow w(kind.make);
            w.open();
            ASSERT_TRUE(w.box->isAncestorOf(QApplication::focusWidget()) || w.box->hasFocus())
                << "the window gave its focus elsewhere";
            focus(w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return w.box->hasFocus() || w.box->isAncestorOf(QApplication::focusWidget());
            })) << "the focus is elsewhere";
            const QString before = kind.value(w.box);
            w.area->verticalScrollBar()->setValue(0);
            turnWheel(w.box);
            EXPECT_EQ(kind.value(w.box), before) << "the wheel turned a box the user had not picked";
            EXPECT_GT(w.panelAt(), 0) << "the panel did not scroll";
        }
    }
}

// A click into the box or Tab to it: the box turns, the panel stays. A box picked so keeps the
// wheel when its window is activated again after another.
TEST(WheelGuard, ABoxTheUserPickedTakesTheWheel) {
    const std::vector<std::pair<const char*, std::function<void(PanelWindow&)>>> pickings = {
        {"clicked",
         [](PanelWindow& w) {
             QTest::mouseClick(w.after, Qt::LeftButton);
             QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(4, w.box->height() / 2));
             // A list of choices opens its drop-down: Escape closes it, the focus stays.
             if (QApplication::activePopupWidget())
                 QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
         }},
        {"reached with Shift+Tab",
         [](PanelWindow& w) {
             QTest::mouseClick(w.after, Qt::LeftButton);
             QTest::keyClick(w.after, Qt::Key_Backtab, Qt::ShiftModifier);
         }},
        {"clicked, then back from another window",
         [](PanelWindow& w) {
             QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(4, w.box->height() / 2));
             if (QApplication::activePopupWidget())
                 QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
             QWidget other;
             other.resize(100, 60);
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             w.window.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
         }},
    };
    for (const Kind& kind : kinds()) {
        for (const auto& [how, pick] : pickings) {
            SCOPED_TRACE(std::string(kind.name) + ", " + how);
            PanelWindow w(kind.make);
            w.open();
            pick(w);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
            ASSERT_TRUE(w.box->hasFocus() || w.box->isAncestorOf(QApplication::focusWidget()));
            const QString before = kind.value(w.box);
            w.area->verticalScrollBar()->setValue(0);
            turnWheel(w.box);
            EXPECT_NE(kind.value(w.box), before) << "the picked box did not turn";
            EXPECT_EQ(w.panelAt(), 0) << "the panel scrolled under a picked box";
        }
    }
}
