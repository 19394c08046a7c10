#pragma once
// What a user does to the editor's windows, shared by the editor's tests and its walkthrough:
// keys typed one after the other, a box filled by typing, menu items and ribbon buttons clicked
// with the mouse, a modal dialog answered from inside its own loop. The helpers that need a
// control return false when it is not there.

#include "host/tests/TestTime.h"
#include "uicontrols/ribbon/RibbonBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>

namespace edtest {

// A click where the user clicks: the middle of a widget, the box of a check box.
inline void clickAt(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at.x() < 0) at = qobject_cast<QCheckBox*>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
    QTest::mouseMove(w, at);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Keys typed one after the other; a line break is Return, and a letter beyond ASCII (é, ñ, º)
// comes as the keyboard sends it, a key event carrying the letter.
inline void typeKeys(QWidget* w, const QString& letters) {
    for (const QChar ch : letters) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(w, Qt::Key_Return);
        else if (ch.unicode() < 128)
            QTest::keyClick(w, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// A box's text replaced by typing; a themed text box or an editable combo box takes the keys in
// its inner edit.
inline void typeInto(QWidget* widget, const QString& letters) {
    auto* inner = widget->findChild<QLineEdit*>();
    QWidget* box = inner ? inner : widget;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    typeKeys(box, letters);
}

// Menu items picked as the user does: the top menu on the menu bar, then each item of the path in
// the menu that opened. `item` finds an item by its design name.
inline bool clickMenu(QMenuBar* bar, const std::function<QAction*(const QString&)>& item,
                      std::initializer_list<const char*> path) {
    QPointer<QMenu> open;
    bool first = true;
    for (const char* name : path) {
        QAction* a = item(QString::fromLatin1(name));
        if (!a) return false;
        // Read before the click: the item may close the window whose menus these are.
        QMenu* next = a->menu();
        if (first) {
            clickAt(bar, bar->actionGeometry(a).center());
        } else {
            if (!open || !QTest::qWaitFor([open] { return open && open->isVisible(); })) return false;
            clickAt(open, open->actionGeometry(a).center());
        }
        first = false;
        open = next;
    }
    QApplication::processEvents();
    return true;
}

// The tab that holds a ribbon button: its place among the tabs, or -1 when it is the one shown.
inline int ribbonTabToShow(uicontrols::RibbonBar* bar, const QString& button) {
    QString tab;
    for (const auto& b : bar->buttonTable())
        if (b.ID == button)
            for (const auto& c : bar->catTable())
                if (c.ID == b.SubCat) tab = c.Tab;
    if (bar->currentTab() == tab) return -1;
    for (int i = 0; i < int(bar->tabTable().size()); ++i)
        if (bar->tabTable()[size_t(i)].ID == tab) return i;
    return -1;
}

// A click on a ribbon button by its id, on its tab first when that tab is not the one shown.
inline bool clickRibbon(uicontrols::RibbonBar* bar, const QString& button) {
    if (const int tab = ribbonTabToShow(bar, button); tab >= 0)
        clickAt(bar, bar->centreOf(QStringLiteral("TabMouse"), tab));
    const int member = bar->buttonMember(button);
    if (member < 0) return false;
    clickAt(bar, bar->centreOf(QStringLiteral("ButMouse"), member));
    QApplication::processEvents();
    return true;
}

// Runs `work` on the modal dialog of class T once it is up, from inside its own event loop; when
// none comes up within `waitMs` nothing is done. The dialog is guarded before `work` runs: should
// it, or a question a key of `work` opened over it, still stand once the test's server time has
// passed, both are closed and the test fails instead of hanging.
template <typename T> void whenModal(std::function<void(T*)> work, int waitMs = testtime::kServerTime) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            testtime::guardModal(d);
            work(d);
        }
    });
    timer->start();
    QTimer::singleShot(waitMs, timer, [timer] { timer->deleteLater(); });
}

// The file dialog answered as the user does: the type picked with the keyboard on its list, the
// folder, the name typed, Return. `answered` is false when no such dialog came up or the type was
// not on its list. Message boxes must not be scripted, or no dialog comes up.
inline void answerFileDialog(const QString& type, const QString& folder, const QString& name,
                             bool* answered) {
    *answered = false;
    whenModal<QFileDialog>([=](QFileDialog* d) {
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !box) return d->reject();
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Home);
        for (int i = 0; i < types->count() && types->currentText() != type; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        d->setDirectory(folder);
        box->setFocus();
        QTest::keyClicks(box, name);
        QTest::keyClick(box, Qt::Key_Return);
        *answered = types->currentText() == type;
    });
}

} // namespace edtest
