#include "DesignedWindow.h"

#include "Artwork.h"

#include "FrameSkin.h"

#include "GradToolBar.h"
#include "Registration.h"
#include "TypingWatch.h"
#include "XPButton.h"
#include "XPForm.h"
#include "XPText.h"
#include "host/ActionGate.h"
#include "host/ClickKeys.h"
#include "host/ControlHost.h"
#include "host/DesignResources.h"
#include "host/Services.h"
#include "host/WorkArea.h"
#include "uicontrols/UiControls.h"
#include "uicontrols/qkbtn/QKBtn.h"
#include "widgets/FieldBox.h"
#include "widgets/FocusFrame.h"
#include "widgets/Intrinsics.h"
#include "widgets/OneLineBoxes.h"
#include "widgets/Registration.h"
#include "widgets/TabWalk.h"
#include "widgets/WheelGuard.h"
#ifdef TORVANE_WITH_QKMENU
#include "menus/QKMenu.h"
#endif

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <utility>

// The designs are compiled into this static library; its resources are registered by hand.
static void initDesignResources() {
    Q_INIT_RESOURCE(forms);
}

namespace app {

void installTypingGate();

namespace {

// "Aceptar" drops what the user typed; "Sí" stores a second row of the same.
const host::Question kDropTyping{"Dejar datos escritos sin guardar",
                                 host::Question::OKCancel,
                                 host::vbCancel,
                                 {{host::vbOK, host::Loses::Typing}},
                                 host::vbExclamation};
const host::Question kStoreAgain{"Guardar otra vez lo mismo",
                                 host::Question::YesNo,
                                 host::vbNo,
                                 {{host::vbYes, host::Loses::Stored}},
                                 host::vbQuestion};

// A box of several lines that a store left holding the entry just stored, picked whole to be typed
// over: an Enter there before anything else (a hand used to one Enter more, or the store's own Enter
// held down) would put a line break in place of the entry, and the next entry typed after it would be
// stored starting with a line the user never saw coming. Such an Enter is taken and does nothing, as
// it does on a button it pressed; the first other key, a click that moves the caret or the keys
// leaving the box end the watch.
class EnterAfterStore : public QObject {
public:
    explicit EnterAfterStore(QWidget* box) : QObject(box), box_(box), stored_(textOf(box)) {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_) return false;
        if (event->type() == QEvent::FocusOut) {
            deleteLater();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && textOf(box_) == stored_ && pickedWhole()) return true;
        // Shift, Control and the like alone are no typing yet.
        const bool modifierAlone = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                                   key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                                   key->key() == Qt::Key_AltGr;
        if (!enter && !modifierAlone) deleteLater();
        return false;
    }

private:
    static QString textOf(const QObject* box) {
        if (const auto* lines = qobject_cast<const QPlainTextEdit*>(box)) return lines->toPlainText();
        if (const auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->toPlainText();
        return {};
    }
    [[nodiscard]] bool pickedWhole() const {
        QTextCursor cursor;
        if (const auto* lines = qobject_cast<const QPlainTextEdit*>(box_))
            cursor = lines->textCursor();
        else if (const auto* rich = qobject_cast<const QTextEdit*>(box_))
            cursor = rich->textCursor();
        const int end = cursor.document() ? cursor.document()->characterCount() - 1 : 0;
        return cursor.selectionStart() == 0 && cursor.selectionEnd() == end;
    }

    QWidget* box_;
    QString stored_;
};

} // namespace

void registerAllControls() {
    static bool done = false;
    if (done) return;
    done = true;
    initDesignResources();
    widgets::registerControls();
    uicontrols::registerControls();
    uicontrols::registerQKBtn(host::ControlRegistry::instance());
    qktoolbar::registerControls();
#ifdef TORVANE_WITH_QKMENU
    qkmenu::registerControls();
#endif
    qkxp::registerControls();
}

// The keys of a window walked without the mouse (Enter on a button, a context menu and a list's
// pick are every window's: host/ClickKeys.h). Tab, and Ctrl+Tab as on other desktops, leave a box
// of several lines, whichever kind it is, and a writing shown in a window's panel: a note is typed
// without tab characters, and the keys go on past it (the editor's writings, in windows of their
// own frame, keep their tabs).
class DesignedWindow::FormKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // A panel that comes up over the control with the focus takes the focus, once the
            // handler that showed it is done.
            auto* panel = static_cast<QWidget*>(watched);
            auto* window = panel->isWindow() ? nullptr : qobject_cast<DesignedWindow*>(panel->window());
            if (window && window->isVisible() &&
                panel->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                QTimer::singleShot(0, window, [window, shown = QPointer<QWidget>(panel)] {
                    if (shown) window->focusIntoPanelOverFocus(shown);
                });
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // The designed window the box is on: a window of its own, or one of the editor's letters
        // inside the editor's frame, whose panels' notes leave with Tab as any other window's.
        DesignedWindow* window = nullptr;
        for (QWidget* p = widget->parentWidget(); p && !window;
             p = p->isWindow() ? nullptr : p->parentWidget())
            window = qobject_cast<DesignedWindow*>(p);
        if (!window) return false;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & Qt::AltModifier) &&
            (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
             (qobject_cast<QGraphicsView*>(widget) && window->isWindow()))) {
            window->focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        return false;
    }
};

DesignedWindow::DesignedWindow(const QString& designResource, QWidget* parent) : QWidget(parent) {
    registerAllControls();
    // Once for each application object (a test makes more than one).
    static QPointer<FormKeys> formKeys;
    if (!formKeys) qApp->installEventFilter(formKeys = new FormKeys(qApp));
    static const bool gated = (installTypingGate(), true);
    (void)gated;
    // Also for a test's second application object.
    widgets::keepWheelFromUnfocusedBoxes();
    widgets::keepBoxesOnOneLine();
    host::keepWindowsInWorkArea();
    host::pressWithTheKeys();
    QFile file(designResource);
    if (!file.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("No se pudo abrir el diseño de la ventana: %1").arg(designResource);
        return;
    }
    host::DesignResources resources;
    resources.picture = [](const QString& name, const QSize& size) { return artwork(name, size); };
    resources.setPicture = [this](QWidget* w, const QImage& picture) {
        if (w == this)
            background_ = picture;
        else if (auto* box = qobject_cast<widgets::PictureBox*>(w))
            box->setPicture(picture);
        else if (auto* button = qobject_cast<qkxp::XPButton*>(w))
            button->setPictureNormal(picture);
    };
    resources.cursor = [](const QString& name) -> std::optional<QCursor> {
        if (name == QLatin1String("hand")) return handCursor();
        return std::nullopt;
    };
    resources.defaultBackColor = 0x8000000Fu; // the button face, every design's default
    const host::FormLoadResult result = host::loadDesign(this, file.readAll(), resources);
    if (!result.ok) {
        loadError_ = result.error;
        return;
    }
    if (!result.unknownClasses.isEmpty())
        loadError_ = QStringLiteral("Controles desconocidos: %1")
                         .arg(result.unknownClasses.join(QStringLiteral(", ")));
    designSize_ = fullSize_ = size();
    // The panels of the design: what it hides as the window opens, holding controls of its own (the
    // control panel's "Juzgados", the client window's case panel, the case folder's notices).
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow() && w->isHidden() && !w->objectName().isEmpty() &&
            w->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            designPanels_ << w;
    // A window that keeps records tells every exit what the user typed there and has not stored.
    if (const QList<RecordPanel>& panels = recordPanelsOf(objectName()); !panels.isEmpty()) {
        typing_ = new TypingWatch(this, panels);
        QPointer<TypingWatch> watch(typing_);
        host::AppExit::addUnsavedTyping(
            typing_, [watch] { return watch ? watch->pendingLine() : QString(); },
            [watch](bool letGo) {
                if (watch) watch->setLetGo(letGo);
            });
        typing_->setOnStored([this](int panel) { startNextEntry(panel); });
    }
}

QStringList DesignedWindow::unsavedTyping() const {
    return typing_ ? typing_->unsaved() : QStringList();
}

bool DesignedWindow::mayDropTyping(int panel, Dropping how) {
    if (!typing_) return true;
    const QString line = typing_->pendingLine(panel);
    if (line.isEmpty()) return true;
    const QList<RecordPanel>& panels = recordPanelsOf(objectName());
    // The whole window is named as its first panel's row is (the client of the clients' card).
    const int named = panel < 0 ? 0 : panel;
    const RowNoun row = named < panels.size() ? panels[named].row : RowNoun{};
    if (kDropTyping.ask(dropTypingQuestion({line}, how, row), host::AppExit::unsavedTypingTitle(), this) !=
        host::vbOK)
        return false;
    typing_->drop(panel, how != Dropping::Exit);
    return true;
}

QWidget* DesignedWindow::designPanelOf(int panel) const {
    const QList<RecordPanel>& panels = recordPanelsOf(objectName());
    if (panel < 0 || panel >= panels.size()) return nullptr;
    // The outermost panel of the design that holds the record panel's boxes.
    for (const QString& name : panels[panel].boxes) {
        const QWidget* holder = findChild<QWidget*>(name);
        if (!holder) continue;
        QWidget* outermost = nullptr;
        for (QWidget* up = const_cast<QWidget*>(holder); up && up != this; up = up->parentWidget())
            if (designPanels_.contains(up)) outermost = up;
        return outermost;
    }
    return nullptr;
}

bool DesignedWindow::mayActOn(QWidget* control) {
    if (!typing_) return true;
    const QPointer<DesignedWindow> self(this);
    const QList<RecordPanel>& panels = recordPanelsOf(objectName());
    const bool list = qobject_cast<QAbstractItemView*>(control) != nullptr;
    const auto names = [&](const QString& name) {
        const QWidget* w = name.isEmpty() ? nullptr : findChild<QWidget*>(name);
        return w && (w == control || w->isAncestorOf(control));
    };
    // A control a record panel names (its save, its "Nuevo", what changes its row) asks, or stores,
    // for what it does to every panel it touches: the window's handler names how.
    const bool named = std::any_of(panels.begin(), panels.end(), [&](const RecordPanel& p) {
        return names(p.next) || std::any_of(p.savedBy.begin(), p.savedBy.end(), names) ||
               std::any_of(p.changedBy.begin(), p.changedBy.end(), names);
    });
    for (int panel = 0; panel < panels.size(); ++panel) {
        const RecordPanel& p = panels[panel];
        Dropping how = Dropping::Pick;
        if (names(p.next)) {
            how = Dropping::New;
        } else if (std::any_of(p.changedBy.begin(), p.changedBy.end(), names)) {
            how = list ? Dropping::Pick : Dropping::Leave;
        } else {
            // A button of the window beside the panel of the design that shows the record (the
            // control panel's "Datos del Estudio" beside its "Juzgados") brings up another panel
            // over it, or another window: it asks as a pick does. The panel's own buttons, and its
            // saves, act within it.
            const QWidget* shown = designPanelOf(panel);
            if (list || named || !shown || !shown->isVisible() || shown == control ||
                shown->isAncestorOf(control))
                continue;
            how = Dropping::Leave;
        }
        if (!mayDropTyping(panel, how) || !self) return false;
    }
    return true;
}

bool DesignedWindow::mayOpenOver() {
    if (!typing_) return true;
    const QPointer<DesignedWindow> self(this);
    const QList<RecordPanel>& panels = recordPanelsOf(objectName());
    for (int panel = 0; panel < panels.size(); ++panel)
        if (!mayDropTyping(panel, Dropping::Leave) || !self) return false;
    return true;
}

// The one gate of the program's buttons and lists (host/ActionGate.h): a control on a window that
// keeps records asks that window.
void installTypingGate() {
    host::setActionGate([](QWidget* control) {
        for (QWidget* w = control; w; w = w->parentWidget())
            if (auto* window = qobject_cast<DesignedWindow*>(w)) return window->mayActOn(control);
        return true;
    });
}

bool DesignedWindow::mayChangeStoredRow(int panel, const QString& row, const QString& title) {
    if (!typing_ || row.isEmpty()) return true;
    const QList<BoxChange> changes = typing_->identityChanges(panel);
    return changes.isEmpty() || askToRename(row, changes, title, this);
}

bool DesignedWindow::mayStoreAgain(int panel, const QString& what) {
    if (!typing_ || !typing_->showsLastStore(panel)) return true;
    return kStoreAgain.ask(storeAgainQuestion(what, typing_->entry(panel)), storeAgainTitle(), this) ==
           host::vbYes;
}

void DesignedWindow::forgetLastStore(int panel) {
    if (typing_) typing_->forgetStore(panel);
}

void DesignedWindow::startNextEntry(int panel) {
    const QList<RecordPanel>& panels = recordPanelsOf(objectName());
    if (!isVisible() || panel < 0 || panel >= panels.size()) return;
    const auto reachable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    QWidget* target = panels[panel].next.isEmpty() ? nullptr : findChild<QWidget*>(panels[panel].next);
    if (!reachable(target)) {
        target = nullptr;
        // The panel's first box in reading order that the user fills.
        const QList<BoxChange> boxes = typing_ ? typing_->entry(panel) : QList<BoxChange>();
        for (QWidget* stop : widgets::tabStops(this, tabWalkFrame())) {
            const auto within = [&](const QString& name) {
                const QWidget* holder = findChild<QWidget*>(name);
                return holder && (holder == stop || holder->isAncestorOf(stop));
            };
            if (std::any_of(panels[panel].boxes.begin(), panels[panel].boxes.end(), within) &&
                !std::any_of(panels[panel].searches.begin(), panels[panel].searches.end(), within) &&
                fillsRecord(stop, this)) {
                target = stop;
                break;
            }
        }
    }
    if (!target) return;
    target->setFocus(Qt::TabFocusReason);
    // What the box holds is the entry just stored: what the user types next takes its place.
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->selectAll();
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(target)) {
        lines->selectAll();
        (void)new EnterAfterStore(lines);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        rich->selectAll();
        (void)new EnterAfterStore(rich);
    }
}

void DesignedWindow::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter p(this);
    // The picture covers the whole design and scrolls with the controls.
    p.drawImage(QRect(-offset_, size().expandedTo(fullSize_)), background_);
}

bool DesignedWindow::event(QEvent* event) {
    // A window that keeps records asks about its unsaved typing whichever way it is closed (its
    // own "Salir", its close box, a key), before the window's own close handling runs.
    if (event->type() == QEvent::Close && isWindow() &&
        closingDropsTyping(*static_cast<QCloseEvent*>(event)) && !mayDropTyping()) {
        event->ignore();
        return true;
    }
    // A skin that has bound itself has sized the window and centred it on its screen: the window
    // fits and takes its own place again.
    if (event->type() == qkxp::FrameSkin::boundEventType()) {
        if (isVisible()) placeOnScreen(placeWhenShown_);
        return true;
    }
    if (event->type() == QEvent::WindowStateChange && placePending_ && isVisible() && !isMinimized()) {
        placePending_ = false;
        placeOnScreen(placeWhenShown_);
        checkPlaceOnceExposed();
    }
    return QWidget::event(event);
}

void DesignedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitOnScreen();
    // Every list and grid shows when the keys are in it, those a window put in place of its design's
    // own too, and those of a window shown inside another's frame (the editor's letters).
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        if (view->window() == window()) widgets::showFocusFrame(view);
    // So does a text of several lines the user reads but does not type into (a report's text),
    // which shows no caret.
    for (QPlainTextEdit* text : findChildren<QPlainTextEdit*>())
        if (text->window() == window() && text->isReadOnly()) widgets::showFocusFrame(text);
    for (QTextEdit* text : findChildren<QTextEdit*>())
        if (text->window() == window() && text->isReadOnly()) widgets::showFocusFrame(text);
    // Opened, or shown again after it was hidden (the agenda back from the tray), the window has the
    // focus on its first box in reading order, where the user's first keys are meant to go: never
    // on the button pressed last, nor on a box further down that the design happened to make first.
    // The window's opener may still show or hide some of its controls as it opens it: the first box
    // is looked for again once that is done, unless the focus has moved meanwhile.
    if (!isWindow() || event->spontaneous()) return;
    focusFirstBox();
    QTimer::singleShot(0, this, [this, given = QPointer<QWidget>(focusWidget())] {
        if (isVisible() && focusWidget() == given) focusFirstBox();
    });
}

void DesignedWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A size given by anyone but the fit is the size the window asks for from now on; the sizes a
    // skin gives while binding itself are its own, even one that happens to equal the last fit.
    if (event->size() != fittedSize_ || qkxp::FrameSkin::isBinding(this)) fullSize_ = event->size();
    updateScrolling();
}

void DesignedWindow::wheelEvent(QWheelEvent* event) {
    // A turn that no control took scrolls a window whose controls do not all fit.
    if (vertical_ && vertical_->isVisible()) {
        QCoreApplication::sendEvent(vertical_, event);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

widgets::TabWalkFrame DesignedWindow::tabWalkFrame() const {
    widgets::TabWalkFrame frame;
    frame.content = QRect(-offset_, designSize_.expandedTo(fullSize_));
    frame.chrome = [this](const QWidget* child) {
        return child == vertical_ || child == horizontal_ || docked(child);
    };
    return frame;
}

bool DesignedWindow::focusNextPrevChild(bool next) {
    if (!isWindow()) return QWidget::focusNextPrevChild(next);
    return widgets::stepFocus(this, tabWalkFrame(), next) || QWidget::focusNextPrevChild(next);
}

void DesignedWindow::focusIntoPanelOverFocus(QWidget* panel) {
    QWidget* focused = QApplication::focusWidget();
    if (!panel->isVisible() || !focused || focused->window() != this || panel == focused ||
        panel->isAncestorOf(focused))
        return;
    // Covered by the panel: what lies under the middle of the focused control is the panel's.
    QWidget* under = childAt(focused->mapTo(this, focused->rect().center()));
    if (!under || (under != panel && !panel->isAncestorOf(under))) return;
    QWidget* first = nullptr;
    for (QWidget* stop : widgets::tabStops(this, tabWalkFrame())) {
        if (!panel->isAncestorOf(stop)) continue;
        if (!first) first = stop;
        if (widgets::takesTyping(stop) || widgets::listOfRows(stop)) {
            first = stop;
            break;
        }
    }
    if (first) first->setFocus(Qt::OtherFocusReason);
}

void DesignedWindow::focusFirstBox() {
    QWidget* first = widgets::firstBox(this, tabWalkFrame());
    if (!first) return;
    // Given by the window, not picked by the user: the box takes no wheel until the user puts the
    // focus there (widgets/WheelGuard.h).
    first->setFocus(Qt::OtherFocusReason);
    // What the box shows is typed over, as after Tab (a date box selects its own field).
    if (auto* line = qobject_cast<QLineEdit*>(first); line && !qobject_cast<widgets::FieldBox*>(line))
        line->selectAll();
}

namespace {

const QScreen* screenOf(const QWidget* w) {
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

// The window manager's frame around a window: none around a borderless one, and none while the
// window manager has not framed it yet (what the platform tells then may be anything).
QMargins frameOf(const QWidget* w) {
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    const QRect outside = w->frameGeometry(), inside = w->geometry();
    const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
                         outside.right() - inside.right(), outside.bottom() - inside.bottom());
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return {};
    return frame;
}

} // namespace

namespace {

// Calls its function once, when its window is on the screen and `ready` holds (looked at again as
// the window is exposed or moved), and goes.
class OnExposed : public QObject {
public:
    OnExposed(QWindow* window, std::function<bool()> ready, std::function<void()> then)
        : QObject(window), ready_(std::move(ready)), then_(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Expose || event->type() == QEvent::Move) && then_ &&
            static_cast<QWindow*>(watched)->isExposed() && ready_()) {
            std::exchange(then_, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<bool()> ready_;
    std::function<void()> then_;
};

} // namespace

void DesignedWindow::setVisible(bool visible) {
    // Skinned, fitted and placed before Qt creates and maps the native window (see placeWhenShown):
    // a skin that binds itself on showing does it now.
    const bool showing = visible && isWindow() && !isVisible();
    if (showing) {
        qkxp::XPForm::bindBeforeShowing(this);
        // A window shown minimised takes its place when it comes up: moved now, its native window
        // loses the iconic state it asks the window manager for and comes up over the others.
        placePending_ = isMinimized();
        if (!placePending_) placeOnScreen(placeWhenShown_);
    }
    QWidget::setVisible(visible);
    if (showing && !placePending_) checkPlaceOnceExposed();
}

void DesignedWindow::checkPlaceOnceExposed() {
    // A window that Qt raises as it maps it (a tool window) hears of its place while the window
    // manager is still framing it, and Qt records where the frame stood then (the screen's corner)
    // instead of the place the window asked for and has: the pointer, calendars and menus are then
    // off by that much. Once the window is on the screen Qt's record is put right; and only once Qt
    // has read the window manager's frame: until then Qt takes the frame's place for the window's
    // inside, and a window put back there stood its title bar's height above its place.
    if (placeWhenShown_ == Placement::AsLeft || !windowHandle()) return;
    delete placedCheck_;
    placedCheck_ = new OnExposed(
        windowHandle(),
        [this] { return windowFlags().testFlag(Qt::FramelessWindowHint) || !frameOf(this).isNull(); },
        [this, placed = pos()] {
            if (isVisible() && pos() != placed) move(placed);
        });
}

void DesignedWindow::placeOnScreen(Placement placement) {
    fitOnScreen();
    if (placement == Placement::AsLeft) return;
    const QScreen* screen = screenOf(this);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = size().grownBy(frameOf(this));
    // The frame's top left corner, never above or left of the free area, so that a title bar is
    // always within reach.
    const int left = area.left() + std::max(0, (area.width() - frame.width()) / 2);
    const int top = placement == Placement::TopCentred
                        ? area.top()
                        : area.top() + std::max(0, (area.height() - frame.height()) / 2);
    if (pos() != QPoint(left, top)) move(left, top);
}

namespace {

// The most margin a window keeps below its foot when it scrolls: the design's own, up to this.
constexpr int kMostFootMargin = 24;

} // namespace

// Brings into view the control that the keyboard (Tab, a shortcut) or the program gives the focus
// to, never the one that a click or the window's coming back to the front gives it to.
class DesignedWindow::KeyboardFocusFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason ||
            reason == Qt::PopupFocusReason || QApplication::mouseButtons() != Qt::NoButton)
            return false;
        auto* focused = static_cast<QWidget*>(watched);
        if (auto* designed = qobject_cast<DesignedWindow*>(focused->window())) designed->showFocused(focused);
        return false;
    }
};

void DesignedWindow::fitOnScreen() {
    // A skin binding itself passes the window through sizes of its own: the fit comes after it.
    if (!isWindow() || qkxp::FrameSkin::isBinding(this)) return;
    const QScreen* screen = screenOf(this);
    if (!screen) return;
    // A hidden window hears of its new size only when it is shown: a size given to it meanwhile by
    // anyone but the fit (a skin binding itself before the showing) is the size it asks for.
    if (testAttribute(Qt::WA_PendingResizeEvent) && size() != fittedSize_) fullSize_ = size();
    // Room for the window within its frame, where the window manager gives it one.
    const QSize room = screen->availableGeometry().size().shrunkBy(frameOf(this));
    const QSize fitted = fullSize_.boundedTo(room).expandedTo(minimumSize());
    fittedSize_ = fitted;
    if (fitted != size()) resize(fitted);
    updateScrolling();
}

// The title bar (docked along the top across the whole window) and the skins' surfaces (the whole
// window) stay where they are while the controls scroll.
bool DesignedWindow::docked(const QWidget* child) const {
    return child != vertical_ && child != horizontal_ && !child->isWindow() && child->pos() == QPoint(0, 0) &&
           child->width() >= width();
}

void DesignedWindow::updateScrolling() {
    if (!isWindow()) return;
    // How far the controls reach within the design: what the window has to show.
    QRect reach;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child == vertical_ || child == horizontal_ || docked(child)) continue;
        if (child->width() > 0 && child->height() > 0) reach |= child->geometry().translated(offset_);
    }
    // Controls parked outside the design's area are not part of what it shows.
    reach &= QRect(QPoint(0, 0), designSize_.expandedTo(fullSize_));
    // The title bar: docked along the top and lower than the window, or the title of a frame skin.
    const auto titleBar = [this](const QWidget* child) {
        return docked(child) && child->height() < height();
    };
    int top = 0;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (titleBar(child)) top = std::max(top, child->height());
        if (auto* skin = qobject_cast<qkxp::FrameSkin*>(child); skin && docked(skin))
            if (const QWidget* title = skin->piece(QStringLiteral("Title")))
                top = std::max(top, title->height());
    }

    const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Each bar only where the controls overflow that way: the other bar lies over the window's edge,
    // where the frame lines are, and each range reaches past it.
    const bool needsHorizontal = reach.right() + 1 > width();
    // A window a little taller than the room its screen leaves first gives up the empty band between
    // its title bar and its first control: its foot ("Salir") then shows without scrolling.
    int firstTop = reach.bottom();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child != vertical_ && child != horizontal_ && !docked(child) &&
            child->width() > 0 && child->height() > 0)
            firstTop = std::min(firstTop, child->y() + offset_.y());
    constexpr int kKeptUnderTitle = 6;
    const int overflow = reach.bottom() + 1 - height();
    if (overflow > 0 && !needsHorizontal && overflow <= firstTop - top - kKeptUnderTitle) {
        for (QScrollBar* b : {vertical_.data(), horizontal_.data()})
            if (b) {
                b->hide();
                b->setRange(0, 0);
            }
        scrollTo(QPoint(0, overflow));
        return;
    }
    const bool needsVertical = overflow > 0;
    // Scrolled to its end, the window shows its foot as its design shows it at full size: with the
    // design's own margin below its lowest control, not pressed against the window's edge, where
    // its frame line lies.
    const int footMargin = std::clamp(designSize_.height() - (reach.bottom() + 1), 0, kMostFootMargin);
    if (!needsVertical && !needsHorizontal && !vertical_ && !horizontal_) {
        scrollTo(QPoint(0, 0));
        return;
    }

    auto bar = [this](QPointer<QScrollBar>& kept, Qt::Orientation orientation) {
        if (!kept) {
            kept = new QScrollBar(orientation, this);
            connect(kept, &QScrollBar::valueChanged, this, [this] {
                scrollTo(QPoint(horizontal_ ? horizontal_->value() : 0, vertical_ ? vertical_->value() : 0));
            });
        }
        return kept.data();
    };
    const int viewHeight = height() - (needsHorizontal ? thickness : 0);
    const int viewWidth = width() - (needsVertical ? thickness : 0);
    if (needsVertical || vertical_) {
        QScrollBar* v = bar(vertical_, Qt::Vertical);
        v->setRange(0, needsVertical ? reach.bottom() + 1 + footMargin - viewHeight : 0);
        v->setPageStep(std::max(1, viewHeight - top));
        v->setSingleStep(20);
        v->setGeometry(width() - thickness, top, thickness, viewHeight - top);
        v->setVisible(needsVertical);
    }
    if (needsHorizontal || horizontal_) {
        QScrollBar* h = bar(horizontal_, Qt::Horizontal);
        h->setRange(0, needsHorizontal ? reach.right() + 1 - viewWidth : 0);
        h->setPageStep(std::max(1, viewWidth));
        h->setSingleStep(20);
        h->setGeometry(0, height() - thickness, viewWidth, thickness);
        h->setVisible(needsHorizontal);
    }
    // The title bar and a frame skin stay over the controls that scroll under them, the bars over
    // everything.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (titleBar(child) || (docked(child) && qobject_cast<qkxp::FrameSkin*>(child))) child->raise();
    for (QScrollBar* b : {vertical_.data(), horizontal_.data()})
        if (b) b->raise();
    scrollTo(QPoint(horizontal_ ? horizontal_->value() : 0, vertical_ ? vertical_->value() : 0));

    // A control reached with the keyboard comes into view. One clicked is in view already, and must
    // not move away from under the pointer; nor does the window move under the pointer when it
    // comes back to the front and gives the focus back to the control that had it (a button half
    // shown at its foot), which the window manager does as the user clicks into it.
    static bool following = false;
    if (!following) {
        following = true;
        qApp->installEventFilter(new KeyboardFocusFollower(qApp));
    }
}

void DesignedWindow::scrollTo(QPoint offset) {
    const QPoint by = offset - offset_;
    if (by.isNull()) return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != vertical_ && child != horizontal_ && !child->isWindow() && !docked(child))
            child->move(child->pos() - by);
    offset_ = offset;
    update();
}

void DesignedWindow::showFocused(QWidget* focused) {
    if (!vertical_ && !horizontal_) return;
    const QRect at(focused->mapTo(this, QPoint(0, 0)), focused->size());
    const QRect view(0, 0, width() - (vertical_ && vertical_->isVisible() ? vertical_->width() : 0),
                     height() - (horizontal_ && horizontal_->isVisible() ? horizontal_->height() : 0));
    if (view.contains(at)) return;
    if (vertical_ && vertical_->isVisible()) {
        if (at.bottom() > view.bottom())
            vertical_->setValue(vertical_->value() + at.bottom() - view.bottom());
        else if (at.top() < vertical_->y())
            vertical_->setValue(vertical_->value() - (vertical_->y() - at.top()));
    }
    if (horizontal_ && horizontal_->isVisible()) {
        if (at.right() > view.right())
            horizontal_->setValue(horizontal_->value() + at.right() - view.right());
        else if (at.left() < 0)
            horizontal_->setValue(horizontal_->value() + at.left());
    }
}

} // namespace app
