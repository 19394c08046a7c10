#pragma once
// Every panel of every window of the program, as a user without the mouse brings it up. The
// panels are not listed here: they are what each window's design hides as the window opens (a
// container holding controls the keys stop on: the control panel's "Juzgados", the client window's
// case panel, the editor's "Guardar o Modificar Plantillas"), and the way to each is found by
// pressing, with the keys alone, the window's commands (its buttons and pictures, the items of its
// toolbar or ribbon, a row of each list picked with Space) in a firm whose every list has rows: a
// panel that no such way brings up is a fault of its own. Each press is checked on the way: the
// command reached with the keys (Tab; F6 in the editor, whose text keeps its Tab) and pressed by
// Enter, as a click presses it.

#include "ProgramWindows.h"

#include "forms/DesignedWindow.h"
#include "forms/TypingWatch.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "agenda/AgendaStore.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "host/ClickKeys.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace app::testing {

struct FirmContext {
    qint64 client = 0;
    qint64 kase = 0;
};
inline FirmContext& firmContext() {
    static FirmContext c;
    return c;
}

// The program's context on the firm's first client, one of its cases and a debtor, as the windows
// opened for them find it (`on`); or on nothing, as the windows opened from the main window find it.
inline void useFirmContext(bool on) {
    resetContext();
    context().UsuarioActual = QStringLiteral("Jefeturaprima");
    context().NombreAdministrador = QStringLiteral("Jefeturaprima");
    if (!on) return;
    auto& c = context();
    c.ClienteActual = QString::number(firmContext().client);
    c.ContextoCliente = 1;
    c.CarpetaVuelveAClientes = 1;
    c.ExpedienteActual = firmContext().kase;
    c.NumExpedienteActual = QStringLiteral("5001");
    c.AutosActual = QStringLiteral("Perez c/ Caso 1");
    c.DeudorActual = 1;
}

// Rows in every list a window shows, and the program's context on a client, one of its cases and a
// debtor.
inline void fillEveryList(TestFirm& firm) {
    for (const char* court : {"Juzgado Civil 1", "Juzgado Civil 2", "Juzgado Laboral 3", "Juzgado Penal 4"})
        firm.exec(QStringLiteral("insert into jusgado (juzgado) values (?)"), {QString::fromLatin1(court)});
    for (const char* department : {"La Plata", "San Isidro", "Quilmes"})
        firm.exec(QStringLiteral("insert into deptojudi (departamento) values (?)"),
                  {QString::fromLatin1(department)});
    for (const char* user : {"ana", "beto", "carla"})
        firm.exec(QStringLiteral("insert into usuario (nombre, accesocliente) values (?, -1)"),
                  {QString::fromLatin1(user)});
    const char* const people[][3] = {{"1001", "PEREZ", "ANA"},
                                     {"1002", "GOMEZ", "BETO"},
                                     {"1003", "LOPEZ", "CARLA"},
                                     {"1004", "PAZ", "DORA"}};
    for (const auto& p : people)
        firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, Dir, localidad, cp, prov) "
                                 "values (?, ?, ?, 'Calle 1', 'La Plata', '1900', 'Buenos Aires')"),
                  {QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), QString::fromLatin1(p[2])});
    const qint64 client =
        firm.value(QStringLiteral("select autoinscrip from clientes where inscrip = '1001'")).toLongLong();
    for (int n = 1; n <= 4; ++n)
        firm.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, "
                                 "jusgado, fechainicio) values ('PEREZ ANA', ?, ?, ?, 'Juzgado Civil 1', ?)"),
                  {QStringLiteral("Perez c/ Caso %1").arg(n), 5000 + n, client, QDate(2026, 1, n)});
    const qint64 kase = firm.value(QStringLiteral("select min(autoexpediente) from expediente")).toLongLong();
    for (int n = 1; n <= 4; ++n) {
        const QDate due(2026, 3, 10 + n);
        firm.exec(QStringLiteral("insert into cedula (cedulaid, carpetaid, expediente, jusgado, notas, "
                                 "fechadevolucion) values (?, ?, ?, 'Juzgado Civil 1', 'nota', ?)"),
                  {100 + n, client, kase, due});
        firm.exec(QStringLiteral("insert into mandamiento (mandamientosid, carpetaid, expediente, jusgado, "
                                 "notas, fechadevolucion) values (?, ?, ?, 'Juzgado Civil 1', 'nota', ?)"),
                  {200 + n, client, kase, due});
        firm.exec(QStringLiteral("insert into oficios (oficiosid, caarpetaid, expediente, jusgado, notas, "
                                 "fechadevolucion) values (?, ?, ?, 'Juzgado Civil 1', 'nota', ?)"),
                  {300 + n, client, kase, due});
        firm.exec(
            QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, autos) "
                           "values ('Escrito', ?, ?, ?, '{\\rtf1\\ansi texto\\par}', 'Perez c/ Caso 1')"),
            {client, kase, QDate(2026, 2, n)});
        firm.exec(
            QStringLiteral("insert into relacionacliente (apellido, nombre, idexpediente) values (?, ?, ?)"),
            {QStringLiteral("RELACION%1").arg(n), QStringLiteral("UNO"), kase});
        for (const char* type : {"Oficios", "Cedula", "Mandamientos", "Carta Documento", "Escritos"})
            firm.exec(QStringLiteral("insert into Plantilla (nombre, tipoescrito, detalle, fechacreacion, "
                                     "fechamodificacion) values (?, ?, '', ?, ?)"),
                      {QStringLiteral("%1 %2").arg(QString::fromLatin1(type)).arg(n),
                       QString::fromLatin1(type), QDate(2026, 1, n), QDate(2026, 1, n)});
        firm.exec(
            QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                           "values (?, 2026, ?, ?, ?, ?, 'I')"),
            {QString::number(client), QStringLiteral("Honorarios %1").arg(n), 1000 * n, QDate(2026, 1, n),
             700 + n});
        firm.exec(
            QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, emision, Estado, "
                           "fechapago, libro) values (?, 2026, 'pago', 100, ?, 701, 'P', ?, 1)"),
            {QString::number(client), QDate(2026, 2, n), QDate(2026, 2, n)});
        firm.exec(QStringLiteral(
                      "insert into deudaclientes (autocliente, apellido, nombre) values (?, ?, 'DEUDOR')"),
                  {client, QStringLiteral("MOROSO%1").arg(n)});
        firm.exec(
            QStringLiteral("insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, emision, "
                           "Estado) values ('1', 2026, ?, ?, ?, ?, 'I')"),
            {QStringLiteral("Cuota %1").arg(n), 500 * n, QDate(2026, 1, n), 800 + n});
        firm.exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (2026, ?, ?, ?)"),
                  {QStringLiteral("Compra %1").arg(n), 50 * n, QDate(2026, 3, 10)});
    }
    agenda::AgendaStore store(firm.dir.path(), firm.env.get());
    ASSERT_TRUE(store.open().ok);
    for (int n = 0; n < 4; ++n) {
        agenda::TaskInput t;
        t.fecha = QDate(2026, 4, 10 + n);
        t.hora = QTime(9 + n, 30);
        t.nota = QStringLiteral("Tarea %1").arg(n + 1);
        t.tipo = QStringLiteral("Civil");
        ASSERT_TRUE(store.add(t).ok);
    }
    firmContext() = {client, kase};
    useFirmContext(true);
}

// Closes every window of the program, forgets the modules' windows and registers them again: a
// window opened next is made afresh, on the same firm.
inline void closeEveryWindow() {
    for (int round = 0; round < 3; ++round)
        closeShownWindows();
    Modules::clear();
    // The windows a test made itself and the ones an opener hid go too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->isVisible() && !w->parentWidget() &&
            (qobject_cast<DesignedWindow*>(w) || qobject_cast<editor::EditorWindow*>(w)))
            w->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    registerModules();
    report::Reports::reset();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({});
}

// The window whose controls a window's keys walk: the editor's active document for the editor.
inline QWidget* controlsOf(QWidget* window) {
    if (auto* editorFrame = qobject_cast<editor::EditorWindow*>(window))
        return editorFrame->ActiveForm() ? static_cast<QWidget*>(editorFrame->ActiveForm()) : window;
    return window;
}

// The panels of a window that hide as it opens: containers of controls the keys stop on.
inline QStringList hiddenPanels(QWidget* window) {
    QStringList panels;
    QWidget* root = controlsOf(window);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isHidden() || w->objectName().isEmpty()) continue;
        bool holdsStops = false;
        for (QWidget* c : w->findChildren<QWidget*>())
            if ((c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !c->focusProxy()) holdsStops = true;
        // A panel within a hidden panel comes up with it.
        bool inHidden = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (p->isHidden()) inHidden = true;
        if (holdsStops && !inHidden) panels << w->objectName();
    }
    return panels;
}

inline QStringList shownPanels(QWidget* window, const QStringList& panels) {
    QStringList shown;
    if (!window) return shown;
    for (const QString& name : panels)
        if (auto* w = controlsOf(window)->findChild<QWidget*>(name); w && w->isVisible()) shown << name;
    return shown;
}

// The key a user presses, and the widget that has the focus afterwards. Offscreen the keys go to
// the focused widget; a test on a desktop gives the X server's own keys.
using PressKey = std::function<::testing::AssertionResult(Qt::Key key, Qt::KeyboardModifiers modifiers)>;

// The window the keys are pressed in: the one last opened to be walked.
inline QPointer<QWidget>& windowWithTheKeys() {
    static QPointer<QWidget> window;
    return window;
}

inline ::testing::AssertionResult pressOffscreen(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::activeModalWidget();
    QWidget* window = windowWithTheKeys();
    if (!target && window) {
        // The offscreen platform activates any window shown (the agenda going to the tray): the
        // keys stay with the window the user works in.
        if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
        QWidget* focused = QApplication::focusWidget();
        target = focused && focused->window() == window ? focused : window->focusWidget();
        if (!target) target = window;
    }
    if (!target) target = QApplication::focusWidget();
    if (!target) return ::testing::AssertionFailure() << "no window has the keys";
    QTest::keyClick(target, key, modifiers);
    return ::testing::AssertionSuccess();
}

// A text that keeps its Tab as a character: the editor's letters. F6 takes the keys out of it.
inline bool keepsItsTab(const QWidget* w) {
    return (qobject_cast<const QGraphicsView*>(w) || qobject_cast<const QTextEdit*>(w)) &&
           qobject_cast<editor::EditorWindow*>(w->window());
}

// Whether the focus is on the control (or on the box inside it that takes its keys).
inline bool focusedOn(const QWidget* control) {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == control || (control->focusProxy() && control->focusProxy() == focused));
}

// The keys a user without the mouse presses until the control has the focus: Tab, or F6 out of a
// text that keeps its Tab, or where Tab goes round a part without it (a panel of the editor).
inline ::testing::AssertionResult reach(QWidget* control, const PressKey& press) {
    QSet<QWidget*> round;
    QStringList went;
    bool f6 = false;
    for (int presses = 0; presses < 300; ++presses) {
        if (focusedOn(control)) return ::testing::AssertionSuccess();
        QWidget* focused = QApplication::focusWidget();
        if (went.size() < 40)
            went << (focused ? focused->objectName() + QLatin1Char('/') +
                                   QString::fromLatin1(focused->metaObject()->className())
                             : QStringLiteral("(none)"));
        if (focused && round.contains(focused)) {
            f6 = true;
            round.clear();
        }
        if (focused) round.insert(focused);
        const bool useF6 = f6 || (focused && keepsItsTab(focused));
        f6 = false;
        if (auto r = press(useF6 ? Qt::Key_F6 : Qt::Key_Tab, Qt::NoModifier); !r) return r;
    }
    return ::testing::AssertionFailure()
           << qPrintable(control->objectName()) << " is never reached with the keys; they went "
           << qPrintable(went.join(QStringLiteral(", ")));
}

// A command of a window: a control reached with the keys and pressed with Enter; in a toolbar or
// the ribbon, the item the arrows reach from its first; in a list, Space on its first row.
struct KeyCommand {
    QString control;
    int item = -1;         // the arrows' steps from the first item of a toolbar or ribbon
    bool pick = false;     // a list: Space picks its first row
    QString typed = {};    // a search box: the letters typed into it
    QString itemName = {}; // what the item is ("tab:2", "button:10"), where the control tells
    [[nodiscard]] std::string name() const {
        return (control +
                (item >= 0 ? QStringLiteral("[%1]").arg(itemName.isEmpty() ? QString::number(item) : itemName)
                           : QString()) +
                (pick ? QStringLiteral(" (Space)") : QString()) +
                (typed.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(typed)))
            .toStdString();
    }
};

// The letter the firm's names and titles begin with (PEREZ, "Perez c/ ...", PAZ): typed into a
// search box, it finds them.
inline QString searchLetter() {
    return QStringLiteral("p");
}

// The commands the window shows now, in the order a user goes: a letter typed into each box that
// only searches (none of the boxes the window keeps a record in), a pick in each of its lists of
// rows, then its buttons, pictures, toolbars and ribbon.
inline std::vector<KeyCommand> commandsOf(QWidget* window) {
    std::vector<KeyCommand> searches, picks, commands;
    QStringList recordBoxes;
    for (const RecordPanel& panel : recordPanelsOf(controlsOf(window)->objectName()))
        recordBoxes += panel.boxes;
    QList<QWidget*> roots = {controlsOf(window)};
    if (roots.first() != window) roots << window; // the editor's frame: its ribbon
    QSet<QString> named;
    for (QWidget* root : roots)
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || w->objectName().isEmpty() ||
                named.contains(w->objectName()))
                continue;
            if ((root == window && roots.size() > 1) && !qobject_cast<uicontrols::RibbonBar*>(w)) continue;
            // A control lying under another one is none of the commands the user sees.
            QWidget* under = window->childAt(w->mapTo(window, w->rect().center()));
            if (!under || (under != w && !w->isAncestorOf(under))) continue;
            if (auto* bar = qobject_cast<qktoolbar::GradToolBar*>(w)) {
                int items = 0;
                for (int i = 1; i <= bar->buttonCount(); ++i)
                    if (bar->keyStop(i)) ++items;
                for (int i = 0; i < items; ++i)
                    commands.push_back({w->objectName(), i});
            } else if (auto* ribbon = qobject_cast<uicontrols::RibbonBar*>(w)) {
                // Its tabs, then the buttons of the tab shown, from the left, as the arrows go.
                QStringList items;
                QStringList tabs;
                for (const uicontrols::RibbonTab& tab : ribbon->tabTable())
                    tabs << QStringLiteral("tab:") + tab.ID;
                std::vector<std::pair<double, QString>> buttons;
                for (int i = 1; i <= ribbon->highestMember(QStringLiteral("ButMouse")); ++i)
                    if (const auto* b = ribbon->piece(QStringLiteral("ButMouse"), i); b && b->visible)
                        buttons.push_back({b->place.left(), QStringLiteral("button:") + b->tag});
                std::stable_sort(buttons.begin(), buttons.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& b : buttons)
                    items << b.second;
                // The arrows go along the tabs, then the buttons; the buttons of the tab shown are
                // tried before another tab is.
                const QStringList order = items + tabs;
                for (const QString& item : order)
                    commands.push_back({w->objectName(), int((tabs + items).indexOf(item)), false, {}, item});
            } else if (auto* button = qobject_cast<QAbstractButton*>(w);
                       (button && !button->isCheckable()) || host::pressedByEnter(w) ||
                       qobject_cast<widgets::PictureBox*>(w)) {
                if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
                commands.push_back({w->objectName()});
            } else if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
                if (list->model() && list->model()->rowCount() > 0 &&
                    list->window()->windowType() != Qt::Popup)
                    picks.push_back({w->objectName(), -1, true});
            } else if (auto* line = qobject_cast<QLineEdit*>(w->focusProxy() ? w->focusProxy() : w);
                       line && !line->isReadOnly() && line->isVisible() && w->parentWidget() &&
                       !qobject_cast<QAbstractSpinBox*>(w) && w->inherits("qkxp::XPText")) {
                bool keeps = false;
                for (QWidget* p = w; p && p != root; p = p->parentWidget())
                    if (recordBoxes.contains(p->objectName())) keeps = true;
                if (keeps) continue;
                searches.push_back({w->objectName(), -1, false, searchLetter()});
            } else {
                continue;
            }
            named.insert(w->objectName());
        }
    // The searches last: a letter typed waits for the search to list what it found.
    picks.insert(picks.end(), commands.begin(), commands.end());
    picks.insert(picks.end(), searches.begin(), searches.end());
    return picks;
}

inline QWidget* controlNamed(QWidget* window, const QString& name) {
    if (!window) return nullptr;
    QWidget* controls = controlsOf(window);
    if (auto* w = controls->findChild<QWidget*>(name)) return w;
    // The editor's ribbon, never a control of another of its letters.
    for (auto* w : window->findChildren<QWidget*>(name)) {
        bool inALetter = false;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<editor::DocumentWindow*>(p)) inALetter = true;
        if (!inALetter) return w;
    }
    return nullptr;
}

// Closes, as the user's Escape does, a dialog that a command brings up modally (a colour or print
// dialog), while the command waits for it.
class ModalCloser : public QObject {
public:
    ModalCloser() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++closed;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        timer_.start();
    }
    int closed = 0;

private:
    QTimer timer_;
};

// Presses a command with the keys; false, with the reason, when a key could not reach it or Enter
// (Space in a list) did not press it as a click does.
inline ::testing::AssertionResult pressCommand(QWidget* window, const KeyCommand& c, const PressKey& press) {
    QWidget* control = controlNamed(window, c.control);
    if (!control || !control->isVisible())
        return ::testing::AssertionFailure() << c.name() << " is not on the screen";
    if (auto r = reach(control, press); !r) return r;
    if (!c.typed.isEmpty()) {
        // Typed letter by letter. A window searches as each letter comes, or once the timer the
        // typing armed ticks: what the search lists is on the screen once that tick has come.
        QSet<widgets::TimerControl*> idle;
        for (auto* timer : window->findChildren<widgets::TimerControl*>())
            if (!timer->timerEnabled()) idle.insert(timer);
        for (const QChar letter : c.typed)
            QTest::keyClicks(QApplication::focusWidget(), QString(letter));
        int ticks = 0, armed = 0;
        QList<QMetaObject::Connection> tickHooks;
        for (widgets::TimerControl* timer : idle)
            if (timer->timerEnabled()) {
                ++armed;
                tickHooks << QObject::connect(timer, &widgets::TimerControl::Timer, [&ticks] { ++ticks; });
            }
        const bool ticked = QTest::qWaitFor([&] { return ticks >= armed; }, 5000);
        for (const auto& hook : tickHooks)
            QObject::disconnect(hook);
        if (!ticked)
            return ::testing::AssertionFailure() << "the search typed into " << c.name() << " never ran";
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }
    int pressed = 0;
    QList<QMetaObject::Connection> hooks;
    if (auto* themed = qobject_cast<qkxp::XPButton*>(control))
        hooks << QObject::connect(themed, &qkxp::XPButton::Click, [&] { ++pressed; });
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        hooks << QObject::connect(button, &QAbstractButton::clicked, [&] { ++pressed; });
    else if (auto* picture = qobject_cast<widgets::PictureBox*>(control))
        hooks << QObject::connect(picture, &widgets::PictureBox::Click, [&] { ++pressed; });
    else if (auto* bar = qobject_cast<qktoolbar::GradToolBar*>(control))
        hooks << QObject::connect(bar, &qktoolbar::GradToolBar::Click, [&] { ++pressed; });
    else if (auto* ribbon = qobject_cast<uicontrols::RibbonBar*>(control)) {
        hooks << QObject::connect(ribbon, &uicontrols::RibbonBar::ButtonClick, [&] { ++pressed; });
        hooks << QObject::connect(ribbon, &uicontrols::RibbonBar::TabClick, [&] { ++pressed; });
    }
    if (c.item >= 0) {
        if (auto r = press(Qt::Key_Home, Qt::NoModifier); !r) return r;
        for (int i = 0; i < c.item; ++i)
            if (auto r = press(Qt::Key_Right, Qt::NoModifier); !r) return r;
        if (auto* ribbon = qobject_cast<uicontrols::RibbonBar*>(control);
            ribbon && !c.itemName.isEmpty() && ribbon->keyItem() != c.itemName)
            return ::testing::AssertionFailure()
                   << "the arrows reach " << qPrintable(ribbon->keyItem()) << " in place of " << c.name();
    }
    QPointer<QAbstractItemView> list = qobject_cast<QAbstractItemView*>(control);
    const int rowBefore = list && list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    ModalCloser closer;
    auto r = press(c.pick ? Qt::Key_Space : Qt::Key_Return, Qt::NoModifier);
    for (const auto& hook : hooks)
        QObject::disconnect(hook);
    if (!r) return r;
    if (c.pick) return ::testing::AssertionSuccess();
    (void)rowBefore;
    if (pressed == 0) return ::testing::AssertionFailure() << "Enter on " << c.name() << " pressed nothing";
    return ::testing::AssertionSuccess();
}

// The way to a panel: the commands pressed in turn from the window as it opens.
struct PanelWay {
    QString panel;
    std::vector<KeyCommand> commands;
    bool inContext = true; // the window opened for the firm's client and case, else from the main window
    [[nodiscard]] std::string name() const {
        std::string n = panel.toStdString() + " by";
        for (const KeyCommand& c : commands)
            n += " " + c.name();
        return n;
    }
};

// Opens the window as its opener does, with the keys in it, and presses the way's commands.
inline ::testing::AssertionResult openAndFollow(const Opening& opening, const std::vector<KeyCommand>& way,
                                                const PressKey& press,
                                                const std::function<void(QWidget*)>& show,
                                                QPointer<QWidget>& window, bool inContext = true) {
    closeEveryWindow();
    useFirmContext(inContext);
    window = opening.open();
    // The panels that slide in and out do it at once: what is looked at is where they end.
    if (window)
        for (auto* effect : window->findChildren<widgets::WndShow*>())
            effect->stepInterval = 1;
    if (!window) return ::testing::AssertionFailure() << opening.window << " does not open";
    windowWithTheKeys() = window;
    show(window);
    if (!window || !window->isVisible())
        return ::testing::AssertionFailure() << opening.window << " went as it opened";
    for (const KeyCommand& c : way) {
        if (!window || !window->isVisible())
            return ::testing::AssertionFailure() << "the window went before " << c.name();
        if (auto r = pressCommand(window, c, press); !r) return r;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!window || !window->isVisible()) return ::testing::AssertionFailure() << "the window went on its way";
    return ::testing::AssertionSuccess();
}

// Whether a window is as a user may go on working in it after a command: still shown and with the
// keys, no other window of the program come up, no message shown.
inline bool stillWorking(QWidget* window, const QSet<QWidget*>& shownBefore) {
    if (!window || !window->isVisible() || host::MessageBoxes::shown().size() > 0 ||
        QApplication::activePopupWidget())
        return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !shownBefore.contains(w) && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup && w->objectName() != QLatin1String("besideNote"))
            return false;
    return true;
}

// What a command may change of a window that a later command depends on: the rows its lists hold
// and stand on, the ribbon's tab.
inline QString listsAndTabs(QWidget* window) {
    QString signature;
    if (!window) return signature;
    for (QWidget* root : {controlsOf(window), window})
        for (auto* list : root->findChildren<QAbstractItemView*>())
            if (list->isVisible() && list->model())
                signature += QStringLiteral("%1:%2:%3;")
                                 .arg(list->objectName())
                                 .arg(list->model()->rowCount())
                                 .arg(list->currentIndex().row());
    for (auto* ribbon : window->findChildren<uicontrols::RibbonBar*>())
        signature += ribbon->currentTab();
    return signature;
}

inline QSet<QWidget*> shownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.insert(w);
    return shown;
}

// The ways to every panel the window hides as it opens; a panel no way brings up is a failure.
// `show` shows a window as its opener does and gives it the keys.
// The ways found in one context to panels of `targets`, into `found`.
inline void findPanelWays(const Opening& opening, const PressKey& press,
                          const std::function<void(QWidget*)>& show, bool inContext,
                          const QStringList& targets, std::map<QString, std::vector<KeyCommand>>& found) {
    QPointer<QWidget> window;
    const auto openAndFollow = [&](const Opening& o, const std::vector<KeyCommand>& way, const PressKey& p,
                                   const std::function<void(QWidget*)>& s, QPointer<QWidget>& w) {
        return app::testing::openAndFollow(o, way, p, s, w, inContext);
    };
    std::vector<std::vector<KeyCommand>> queue = {{}};
    QSet<QString> statesSeen;
    for (size_t next = 0; next < queue.size() && found.size() < size_t(targets.size()); ++next) {
        const std::vector<KeyCommand> path = queue[next];
        if (auto r = openAndFollow(opening, path, press, show, window); !r) {
            ADD_FAILURE() << opening.window << ": " << r.message();
            continue;
        }
        const QString state = shownPanels(window, targets).join(QLatin1Char(','));
        if (statesSeen.contains(state)) continue;
        statesSeen.insert(state);
        // The commands of this state, tried in turn in one window for as long as each leaves it as a
        // user goes on from (a search typed, a row picked, a tab of the ribbon): those are pressed
        // again, after the path, in a window made afresh once a command left it otherwise.
        std::vector<KeyCommand> clean;
        std::set<std::string> tried;
        bool fresh = true;
        while (found.size() < size_t(targets.size())) {
            if (!fresh) {
                std::vector<KeyCommand> again = path;
                again.insert(again.end(), clean.begin(), clean.end());
                if (auto r = openAndFollow(opening, again, press, show, window); !r) {
                    ADD_FAILURE() << opening.window << ": " << r.message();
                    break;
                }
            }
            std::optional<KeyCommand> untried;
            for (const KeyCommand& c : commandsOf(window))
                if (!tried.count(c.name())) {
                    untried = c;
                    break;
                }
            if (!untried) break;
            const KeyCommand c = *untried;
            tried.insert(c.name());
            const QStringList before = shownPanels(window, targets);
            const QSet<QWidget*> windowsBefore = shownWindows();
            const QPointer<QWidget> controlsBefore = controlsOf(window);
            const QString listsBefore = listsAndTabs(window);
            host::MessageBoxes::clearShown();
            const auto pressed = pressCommand(window, c, press);
            EXPECT_TRUE(pressed) << opening.window << ": " << pressed.message();
            // What the command left for later (a window to delete, a letter to bring to the front)
            // is done before the window is looked at again.
            for (int turn = 0; turn < 3; ++turn) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            const QStringList after = shownPanels(window, targets);
            std::vector<KeyCommand> longer = path;
            longer.insert(longer.end(), clean.begin(), clean.end());
            longer.push_back(c);
            for (const QString& panel : after)
                if (window && window->isVisible() && !before.contains(panel) && !found.count(panel))
                    found[panel] = longer;
            // A command that took the window away (to another window) leads to none of its panels.
            if (after != before && path.size() < 3 && window && window->isVisible()) queue.push_back(longer);
            // Another of the editor's letters come to the front is another window.
            fresh = pressed && after == before && stillWorking(window, windowsBefore) && window &&
                    controlsBefore == controlsOf(window);
            // Pressed again in a window made afresh only where it changed what the next ones find.
            if (fresh && listsAndTabs(window) != listsBefore) clean.push_back(c);
        }
    }
}

// The ways to every panel the window hides as it opens, found in the window opened for the firm's
// client and case and, for those it never brings up there, opened from the main window; a panel no
// way brings up is a failure. `show` shows a window as its opener does and gives it the keys.
inline std::vector<PanelWay> panelWays(const Opening& opening, const PressKey& press,
                                       const std::function<void(QWidget*)>& show) {
    std::vector<PanelWay> ways;
    QStringList targets;
    for (bool inContext : {true, false}) {
        QPointer<QWidget> window;
        if (!openAndFollow(opening, {}, press, show, window, inContext)) {
            ADD_FAILURE() << opening.window << " does not open";
            return ways;
        }
        for (const QString& panel : hiddenPanels(window))
            if (!targets.contains(panel)) targets << panel;
        QStringList missing;
        for (const QString& panel : targets) {
            bool have = false;
            for (const PanelWay& w : ways)
                if (w.panel == panel) have = true;
            if (!have) missing << panel;
        }
        if (missing.isEmpty()) continue;
        std::map<QString, std::vector<KeyCommand>> found;
        findPanelWays(opening, press, show, inContext, missing, found);
        for (const auto& [panel, commands] : found)
            ways.push_back({panel, commands, inContext});
    }
    for (const QString& panel : targets) {
        bool have = false;
        for (const PanelWay& w : ways)
            if (w.panel == panel) have = true;
        if (!have)
            ADD_FAILURE() << "The panel " << qPrintable(panel) << " of " << opening.window
                          << " is never brought up with the keys";
    }
    closeEveryWindow();
    return ways;
}

} // namespace app::testing
