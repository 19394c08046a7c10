#pragma once
// A window of the program built from its stored design (resources/forms/<name>.json): the design
// gives the window's object name, size and controls; the class deriving from this one holds only
// the window's behaviour. Besides what the form loader reads, a design may name drawn pictures:
// "picture" on the window (its background) and on picture boxes, images and buttons.

#include "ChangeQuestions.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCloseEvent;

namespace widgets {
struct TabWalkFrame;
}
class QScrollBar;

namespace app {

class TypingWatch;

// Makes every control library known to the form loader (once).
void registerAllControls();

class DesignedWindow : public QWidget {
    Q_OBJECT
public:
    // designResource: ":/forms/frmLogin.json". A design that cannot be read leaves an empty window
    // and the reason in loadError().
    explicit DesignedWindow(const QString& designResource, QWidget* parent = nullptr);

    [[nodiscard]] const QString& loadError() const { return loadError_; }

    // The design's control of that name and class (nullptr when absent or of another class).
    template <typename T> [[nodiscard]] T* control(const QString& name) const { return findChild<T*>(name); }

    void setVisible(bool visible) override;
    // Centres the window in the part of its screen that panels leave free (the activation step of
    // the borderless windows; the agenda brought up from the main window).
    void centreOnScreen() { placeOnScreen(Placement::Centred); }

    // The boxes of the record the window shows that the user changed and no save of the window has
    // stored, by their captions ("Telefono"), top to bottom; empty when every box shows the record
    // as the window filled it or last stored it. Only a window that keeps records watches its boxes
    // (recordPanelsOf in app/forms/TypingWatch.h); every exit of the program asks about them.
    [[nodiscard]] QStringList unsavedTyping() const;
    // Before another window of the program opens from this one (over it, or in its place): the
    // typing of its record panels that no save stored is asked about as leaving them asks
    // (mayDropTyping); false on "Cancelar", the window and its typing then as they were, and the
    // other window is not opened.
    [[nodiscard]] bool mayOpenOver();

protected:
    // Before typing the window shows and no save of it stored is dropped (the window closes, a
    // panel of it is left, another row is picked or a new one begun): the user is asked as every
    // exit of the program asks, the boxes named, in the words of what the user did (`how`); true
    // when there is none or the user chose to leave it, false on "Cancelar", the window and its
    // typing then as they were. `panel` is the panel's place in the window's list of record panels
    // (recordPanelsOf), -1 the whole window. Left for another row, the boxes typed into show again
    // what the window put there, so that nothing typed for one row stays under another. The lists
    // and buttons a record panel names (RecordPanel::next, RecordPanel::changedBy) ask it before
    // they act, without the window's own handlers.
    [[nodiscard]] bool mayDropTyping(int panel = -1, Dropping how = Dropping::Exit);
    // Before a save writes over the stored row that a record panel shows: when the user changed the
    // row's number or name there (the panel's RecordPanel::identity boxes), the question names the
    // row (`row`, as the file holds it: "el cliente Nº 30111222 (TESTA ANA)") and each box changed,
    // with what it held and what it holds now, "No" ready. True when nothing of that changed, when
    // `row` is empty (the panel adds a new row) or when the user answered "Sí".
    [[nodiscard]] bool mayChangeStoredRow(int panel, const QString& row, const QString& title);
    // Before a save adds a row: when the panel's boxes show what the same save has just stored from
    // them (untouched since, or typed again alike), the user is asked, "No" ready, whether to store
    // a second one (`what` names such a row: "una deuda"). True when they do not, or on "Sí".
    [[nodiscard]] bool mayStoreAgain(int panel, const QString& what);
    // What the panel stored last no longer matters to its next save (another debt picked to pay).
    void forgetLastStore(int panel);
    // Whether this close of the window drops what it shows: every close does, but that of a window
    // that only hides (the agenda's close box, which sends it to the tray).
    [[nodiscard]] virtual bool closingDropsTyping(const QCloseEvent& event) const {
        (void)event;
        return true;
    }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab and Shift+Tab walk the window's controls in reading order (widgets/TabWalk.h).
    bool focusNextPrevChild(bool next) override;
    enum class Placement { AsLeft, Centred, TopCentred };
    // Places the window in the part of its screen that panels leave free, fitting it there first:
    // centred, or centred across the top edge.
    void placeOnScreen(Placement placement);
    // The place the window takes each time it is shown, taken before the window system maps it.
    // Moved only once its native window exists, between its creation and its mapping, a window is
    // reparented by the window manager with Qt's record of its place left where it was created:
    // mapToGlobal, and every calendar, list and menu the window opens, are then off by that much.
    void placeWhenShown(Placement placement) { placeWhenShown_ = placement; }
    void centreWhenShown() { placeWhenShown(Placement::Centred); }
    // A window larger than the free part of its screen is made as large as that part, its title
    // bar stays in place and the rest of its controls scroll under it, in their design places.
    void fitOnScreen();

private:
    // Whether the user's pick in `control` (a list) or press of it (a button) may go on: the record
    // panels whose row it changes are asked about first (RecordPanel::next, RecordPanel::changedBy).
    [[nodiscard]] bool mayActOn(QWidget* control);
    // The panel of the design (hidden as the window opens) that shows a record panel's boxes; none
    // for a record the window shows in its own face.
    [[nodiscard]] QWidget* designPanelOf(int panel) const;
    friend void installTypingGate();
    // What of the window holds the controls the keys walk: its design's area, scrolled, under its
    // title bar and scroll bars.
    [[nodiscard]] widgets::TabWalkFrame tabWalkFrame() const;
    // Gives the focus to the window's first box in reading order (widgets::firstBox).
    void focusFirstBox();
    // A panel shown over the control that has the focus (the client window's case panel over its
    // options) gives the focus to its own first box or list: the keys never stand under it.
    void focusIntoPanelOverFocus(QWidget* panel);
    void checkPlaceOnceExposed();
    void updateScrolling();
    void scrollTo(QPoint offset);
    void showFocused(QWidget* focused);
    // Once a save stored a record panel, the keys go where the next entry starts: the panel's
    // "Nuevo" button, or its first box with what it holds selected, to be typed over.
    void startNextEntry(int panel);
    class KeyboardFocusFollower;
    class FormKeys;
    [[nodiscard]] bool docked(const QWidget* child) const;

    QString loadError_;
    QImage background_;
    QSize designSize_; // the size of the design
    QSize fullSize_;   // the size the window asks for, whatever room its screen has
    QSize fittedSize_; // the size the fit gave it
    QPoint offset_;    // how far the controls are scrolled
    QPointer<QScrollBar> vertical_;
    QPointer<QScrollBar> horizontal_;
    Placement placeWhenShown_ = Placement::AsLeft;
    QPointer<QObject> placedCheck_;         // puts Qt's record of the place right once the window is shown
    bool placePending_ = false;             // shown minimised: placed when it comes up
    TypingWatch* typing_ = nullptr;         // a child: the record's boxes the user typed into
    QList<QPointer<QWidget>> designPanels_; // what the design hides as the window opens
};

} // namespace app
