#pragma once
// Form99, "Agenda": the firm's tasks are typed on a note pad, placed, listed, edited, deleted and
// printed here, and here they fall due: once a second the alarm check raises a desktop note for
// every task whose date and time have passed, up to kMaxNotesOnScreen notes at once. The window
// lives in the tray: closing it only hides it there; the program's end removes the icon and
// closes it for good.

#include "AgendaStore.h"
#include "forms/DesignedWindow.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QMenu;
class QPlainTextEdit;
class QTreeView;

namespace widgets {
class DatePicker;
class TimePicker;
class TimerControl;
} // namespace widgets
namespace qkxp {
class XPButton;
}

namespace agenda {

class SysTray;
class DesktopNote;

// The most desktop notes standing at once. Each note costs about 12 ms and 2 MB to raise, so a
// firm back from its holidays with hundreds of tasks due would wait seconds and fill its memory
// for notes piled on one another; the tasks past the bound stay due, and their notes come up as
// the user closes the ones on screen.
inline constexpr int kMaxNotesOnScreen = 10;
// How long a note of the alarm stands beside the note pad: long enough to be read.
inline constexpr int kUnaskedNoteMs = 20000;

// The agenda file as the window lists it: "Fecha Hora", "Nota", "Hora", "Tipo", "Identificador".
class TaskListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TaskListModel(const AgendaStore& store, QObject* parent = nullptr)
        : QAbstractTableModel(parent), store_(store) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : store_.count();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void refresh() {
        beginResetModel();
        endResetModel();
    }

private:
    const AgendaStore& store_;
};

class AgendaWindow : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit AgendaWindow(QWidget* parent = nullptr);
    ~AgendaWindow() override;

    // The table key of the task under edit (as stored, blanks included); empty before any edit.
    QString regedita;

    // Deletes the task at that list position (1 = first).
    void EliminarNota(int position);
    // Loads NotaActual into the editor for an update (from a desktop note).
    void Editar();
    // Loads the task at that list position into the editor for an update.
    void editFromList(int position);
    // "Colocar Tarea" / "Actualizar".
    void placeTask();
    // The alarm check: a note for every due task while fewer than kMaxNotesOnScreen stand; the
    // user is told once when more are due than can show.
    void CheckDueTasks();
    void LoadTaskList();
    void DrawBackground(qint64 color);
    // The period, today's and the day-and-type listings.
    void printPeriod();
    void printToday();
    void printDay();
    // The program's end: the tray icon goes (the "agenda.quit" command).
    void QuitarIcono();
    // Closing from the close box: hidden into the tray, the window that opened it shown again.
    void hideToTray();
    // "Salir" of the tray menu: every window closes and the program ends.
    void salir();

    // Text width in twips in the agenda's face at 20 points (what the notes wrap against).
    [[nodiscard]] int TextWidth(const QString& text) const;

    [[nodiscard]] AgendaStore& store() { return *store_; }
    [[nodiscard]] SysTray* tray() const { return tray_; }
    [[nodiscard]] QMenu* listMenu() const { return menuPopUp_; }
    [[nodiscard]] QMenu* trayMenu() const { return menuSystray_; }
    [[nodiscard]] const QImage& background() const { return background_; }
    [[nodiscard]] QList<DesktopNote*> notes() const;

    // Tests: the colour dialog's answer (nullopt = cancelled).
    static void setColorChooser(std::function<std::optional<QColor>(const QColor&)> chooser);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The close box only hides the agenda in the tray, the note pad as it was.
    [[nodiscard]] bool closingDropsTyping(const QCloseEvent& event) const override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T> T* replace(const QString& name);
    // The list's menu ("Editar", "Eliminar") for the task of that row, at that place on the screen.
    void showTaskMenu(const QModelIndex& task, QPoint at);
    void Load();
    // The date and time of a new task are now's: at load, and whenever the agenda comes up (from
    // the tray or restored) while they stand as it put them, or after it was closed.
    void putNowInEntry();
    void comeUp();
    // Where the user goes back to when the agenda goes to the tray: the window left for it, or
    // another window of the program still on the screen (none: the main window or the clients').
    [[nodiscard]] QWidget* windowToGoBackTo() const;
    void chooseColor(bool noteColour);
    [[nodiscard]] TaskInput taskFromEditor() const;
    void loadIntoEditor(const AgendaRecord& r);
    // The list's "Editar" and "Eliminar" act on the task the user right-clicked, found again in the
    // file as it stands then (another copy's change may have moved it or taken it away).
    void editTask(const AgendaRecord& task);
    void removeTask(const AgendaRecord& task);
    void tellGone(const AgendaRecord& task);
    // "la tarea del 10/03/2026 14:05 ("Llamar al perito")", as the questions name a task.
    [[nodiscard]] static QString taskName(const AgendaRecord& task);
    // The note pad empty, for a new task.
    void clearNotePad();
    // Lists the file's tasks as the store holds them now.
    void refreshList();
    void report(const StoreResult& r);
    void showWarnings();
    // What the alarm has to say, told without taking the keyboard.
    void tellUnasked(const QString& text, int style);
    void showTrayMenu();
    void printListing(const QString& sql, const QVariantList& params, const QString& caption);

    std::unique_ptr<AgendaStore> store_;
    TaskListModel* model_ = nullptr;
    QPlainTextEdit* text1_ = nullptr;
    widgets::TimePicker* time_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QComboBox* combo2_ = nullptr;
    QComboBox* combo3_ = nullptr;
    QTreeView* list_ = nullptr;
    SysTray* tray_ = nullptr;
    QMenu* menuPopUp_ = nullptr;
    QMenu* menuSystray_ = nullptr;
    QAction* startAction_ = nullptr;
    QImage background_;
    int currentRecord_ = 0;
    bool editing_ = false;
    std::optional<AgendaRecord> pickedTask_; // the entry right-clicked, for the list's menu
    QPointer<QWidget> cameFrom_;             // the window the user left for the agenda
    AgendaRecord editedTask_;                // the task in the editor, as it was loaded
    TaskInput shownTask_;                    // what the editor showed of it, to tell what was changed
    int listedReads_ = -1;                   // the store's reads() that the list shows
    // The date and time the agenda last put in the entry, and whether it was closed since.
    QDateTime entryPut_;
    bool closedSinceEntry_ = false;
    QStringList warned_;
    QList<QPointer<DesktopNote>> notes_;
    bool checking_ = false;
    // Due tasks whose note could not show during this run (their records' bytes).
    QSet<QByteArray> unshowable_;
    // The user was told that due tasks wait for room on the screen; told again only once all that
    // waited have shown.
    bool toldWaiting_ = false;
};

} // namespace agenda
