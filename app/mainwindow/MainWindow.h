#pragma once
// form1: the main window. Toolbar and picture buttons open the modules; the alert panel shows
// what falls due within the firm's notice period and prints those lists. Closing it ends the
// program.

#include "forms/DesignedWindow.h"
#include "mainwindow/DueDateAlerts.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <initializer_list>
#include <optional>

class QTimer;

namespace app {

class CaseSearch;
class DueCountsBeside;

class MainWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The window made while the login window waits for the password (app/main.cpp): its design
    // now, its load (the counts of what falls due) by loadOnce(), at another turn of the events, so
    // that neither holds the user's typing long.
    struct LoadLater {};
    explicit MainWindow(LoadLater, QWidget* parent = nullptr);
    // The window's load, unless it has run.
    void loadOnce();
    // Before the window first shows: its counts taken again if the file moved on (another copy or
    // program wrote to it) or the day changed since the load took them.
    void countAgainIfStale();
    // While the window is shown, its counts follow what another copy or program stores: every
    // kFollowMs a thread beside the window's (DueCountsBeside) looks at the file (a pragma, no list
    // read) and counts again only when another connection committed or the day changed, and sends
    // back only counts that differ from those shown; the window's thread counts itself only when
    // rows another program wrote wait to be keyed first.
    static constexpr int kFollowMs = 1000;

    // Handlers of the window's controls, callable from tests as the user's clicks are.
    void pictureClick(const QString& picture);
    void toolbarClick(int buttonIndex);
    void printDue(DueList list);
    void closeAlerts();
    // Activation: centre, slide the alert panel in, bind the search panel's court list.
    void Activate();
    // The toolbar's "Backup": starts zelmrig on the data folder and ends the program once it started.
    void Backup();

    // The nine picture buttons and their caption labels and hover marks, in one order.
    static const QStringList& pictureNames();
    QWidget* openControlPanel();
    // The case-search panel (toolbar "Busqueda").
    [[nodiscard]] CaseSearch* caseSearch() const { return caseSearch_; }

    // A show() is a return to the window also when it is on screen already (the agenda, opened
    // over it, shows it as it closes): the window is brought to the front and activated.
    void setVisible(bool visible) override;

    // The backup program, beside the program's own executable.
    [[nodiscard]] static QString backupProgram();

signals:
    // The window is unloading: the program ends.
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    // The four counts of what falls due within the firm's notice days, as the file holds it now.
    void showDueCounts();
    void showCounts(const DueCounts& counts);
    // The counts taken beside the window's thread come back.
    void countedBeside(quint64 ticket, const std::optional<DueCounts>& counts);
    // Whether the counts may be taken again now: the window in front, nothing over it.
    [[nodiscard]] bool mayFollowTheFile() const;
    void readyReadingConnections();
    // A turn of the timer that has the counts follow the file.
    void followTheFile();
    void hover(const QString& picture);
    void clearHover();
    void clearHover(const QString& picture);
    // The captions lit are those of the picture under the pointer now.
    void hoverWherePointerIs();
    static void setControlsVisible(QWidget* window, std::initializer_list<const char*> names, bool visible);
    QWidget* openClientAccounts(bool withPartialListing);
    QWidget* openDebtorAccounts();
    QWidget* openDebtors();
    QWidget* openCaseFolderFirmWide();
    QWidget* openAgenda();
    void popUpMailings();
    void placeControls();
    // Where the alert panel stands in a window of that size: at its foot, as near its middle as it
    // may without covering a module's picture; none where every place at the foot covers one.
    [[nodiscard]] std::optional<QPoint> alertPanelPlace(QSize window) const;
    void activateSoon();
    // The agenda's start, minimised in the tray: once, after the window's first activation.
    void showAgendaMinimised();

    CaseSearch* caseSearch_ = nullptr;
    bool activationPending_ = false;
    bool activating_ = false;
    bool agendaPending_ = false;
    bool shownBefore_ = false; // activated once: the load's counts are shown
    bool loaded_ = false;
    // Where the file and the day stood when the counts were taken.
    qint64 countedAt_ = -1;
    QDate countedOn_;
    QTimer* follow_ = nullptr;
    // Each count the window takes or asks for has its ticket: an answer from beside that a later
    // count overtook is not shown.
    quint64 countTicket_ = 0;
    DueCountsBeside* beside_ = nullptr;
    // The next turn has the counts taken beside whatever the file's mark says: an answer came from a
    // count that a count of the window's own overtook, or none could be taken here.
    bool followAgain_ = false;
    std::optional<DueCounts> shownCounts_; // what the labels show
};

} // namespace app
