#include "MainWindow.h"

#include "CaseSearch.h"
#include "DueCountsBeside.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "context/Context.h"
#include "controlpanel/ControlPanelWindow.h"
#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "mail/MailSender.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

struct PictureButton {
    const char* picture;
    const char* label;
    const char* mark;
};

// Pictures with their caption labels and hover marks.
constexpr PictureButton kPictureButtons[] = {
    {"Image2", "Label2", "Shape4"}, {"Image3", "Label5", "Shape3"},  {"Image4", "Label8", "Shape5"},
    {"Image5", "Label3", "Shape6"}, {"Image7", "Label14", "Shape8"}, {"Image6", "Label4", "Shape1"},
    {"Image8", "Label7", "Shape2"}, {"Image9", "Label1", "Shape7"},  {"Image13", "Label19", "Shape13"},
};

constexpr host::OleColor kCaptionRest = 0x80000012u;  // button text
constexpr host::OleColor kCaptionHover = 0x000000FFu; // red
constexpr host::OleColor kAlertBack = 0x00D8E9ECu;
const QString kNoCountTip = QStringLiteral(
    "Sin datos: no se pudo contar. Los días de aviso se cargan en el Panel de Control, Datos del Estudio.");

const PictureButton* buttonOf(const QString& picture) {
    for (const auto& b : kPictureButtons)
        if (picture == QLatin1String(b.picture)) return &b;
    return nullptr;
}

} // namespace

const QStringList& MainWindow::pictureNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const auto& b : kPictureButtons)
            n << QString::fromLatin1(b.picture);
        return n;
    }();
    return names;
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(LoadLater{}, parent) {
    loadOnce();
}

MainWindow::MainWindow(LoadLater, QWidget* parent)
    : DesignedWindow(QStringLiteral(":/forms/form1.json"), parent) {
    centreWhenShown();
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The main window lives to the program's end, which comes only through its close and the
    // "Salir" of the windows, even while it is hidden behind a module window.
    host::AppExit::endOnlyWhenAsked();
    for (const auto& b : kPictureButtons) {
        if (auto* picture = control<widgets::PictureBox>(QString::fromLatin1(b.picture))) {
            picture->setMouseTracking(true);
            picture->installEventFilter(this);
            // Each module is reached and opened with the keys too: Tab to its picture, Space or Enter.
            picture->setFocusPolicy(Qt::StrongFocus);
            const QString name = QString::fromLatin1(b.picture);
            connect(picture, &widgets::PictureBox::Click, this, [this, name] { pictureClick(name); });
        }
        // The caption lies over its picture: the picture takes the mouse. Its hover mark stands
        // just left of the caption's text.
        auto* label = control<widgets::Label>(QString::fromLatin1(b.label));
        if (!label) continue;
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (auto* mark = control<QWidget>(QString::fromLatin1(b.mark))) {
            const int text = std::min(label->fontMetrics().horizontalAdvance(label->text()), label->width());
            const int lineHeight = label->fontMetrics().height();
            mark->move(label->x() + (label->width() - text) / 2 - mark->width() - 3,
                       label->y() + (lineHeight - mark->height()) / 2);
        }
    }
    for (const char* background : {"Image1", "Image10"}) {
        if (auto* picture = control<QWidget>(QString::fromLatin1(background))) {
            picture->setMouseTracking(true);
            picture->installEventFilter(this);
        }
    }
    if (auto* toolbar = control<qktoolbar::GradToolBar>(QStringLiteral("GradToolBar1")))
        connect(toolbar, &qktoolbar::GradToolBar::Click, this, &MainWindow::toolbarClick);
    const std::pair<const char*, DueList> prints[] = {{"XPButton1", DueList::Cedulas},
                                                      {"XPButton2", DueList::Mandamientos},
                                                      {"XPButton3", DueList::Oficios},
                                                      {"XPButton5", DueList::Expedientes}};
    for (const auto& [name, list] : prints) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name))) {
            const DueList l = list;
            connect(b, &qkxp::XPButton::Click, this, [this, l] { printDue(l); });
        }
    }
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("XPButton4")))
        connect(b, &qkxp::XPButton::Click, this, &MainWindow::closeAlerts);
    // The design stands "Imprimir expedientes a devolver" on the picture behind the alert panel's
    // counts, the three other print buttons on the panel itself: it goes among them, where it is
    // seen, so that the keys walk the four one after the other, in their order down the panel.
    auto* alerts = control<QWidget>(QStringLiteral("xpFrame1"));
    if (auto* b = control<QWidget>(QStringLiteral("XPButton5")); b && alerts && alerts->isAncestorOf(b)) {
        const QPoint at = b->mapTo(alerts, QPoint(0, 0));
        b->setParent(alerts);
        b->move(at);
        b->show();
    }
    // The window is as tall as its alert panel needs to stand at its foot beside the ninth picture
    // and under the others (a few pixels more than its design): a screen with less room scrolls it.
    const int designed = height();
    for (int tall = designed; tall < designed + (alerts ? alerts->height() : 0); ++tall)
        if (alertPanelPlace(QSize(width(), tall))) {
            resize(width(), tall);
            break;
        }
    caseSearch_ = new CaseSearch(this);
    follow_ = new QTimer(this);
    follow_->setObjectName(QStringLiteral("followTheFile"));
    follow_->setInterval(kFollowMs);
    connect(follow_, &QTimer::timeout, this, &MainWindow::followTheFile);
}

void MainWindow::loadOnce() {
    if (loaded_) return;
    loaded_ = true;
    Load();
}

void MainWindow::countAgainIfStale() {
    if (!data::DataEnvironment::hasCurrent()) return;
    if (data::DataEnvironment::current().Connection1().fileMark().committedElsewhere != countedAt_ ||
        host::Clock::today() != countedOn_)
        showDueCounts();
}

bool MainWindow::mayFollowTheFile() const {
    // Only over the window in front: a module window hides it, and a dialog or menu over it may be
    // working with the lists the counts reopen.
    return isVisible() && !isMinimized() && !activating_ && loaded_ && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
}

void MainWindow::followTheFile() {
    if (!mayFollowTheFile() || !data::DataEnvironment::hasCurrent()) return;
    data::DataEnvironment& env = data::DataEnvironment::current();
    if (!beside_ || beside_->path() != env.Connection1().path()) {
        delete beside_;
        beside_ = new DueCountsBeside(
            env.Connection1().path(),
            [this](quint64 ticket, const std::optional<DueCounts>& counts) { countedBeside(ticket, counts); },
            this);
    }
    // The look at the file is the counting thread's: a second workstation's commit that changes no
    // count costs this thread nothing. Counts the same as those shown come back with no word.
    if (followAgain_) {
        // Refused while a look or count is under way: asked at a later turn.
        followAgain_ = !beside_->ask(host::Clock::today(), countTicket_, shownCounts_);
    } else {
        beside_->follow(host::Clock::today(), countTicket_, shownCounts_);
    }
}

void MainWindow::countedBeside(quint64 ticket, const std::optional<DueCounts>& counts) {
    // The window counted itself since (a return to it): that count may be the older, if the one
    // beside began after it; the next turn counts beside again, and says only what differs.
    if (ticket != countTicket_) {
        followAgain_ = true;
        return;
    }
    if (counts) {
        if (counts != shownCounts_) showCounts(*counts);
        return;
    }
    // Not read beside (rows another program wrote wait to be keyed, which the window's own count
    // does first; a list that could not be read, which it tells): taken here, while the window is
    // still in front, or at the next turn that finds it so.
    if (mayFollowTheFile()) {
        showDueCounts();
    } else {
        countedAt_ = -1;
        followAgain_ = true;
    }
}

void MainWindow::Load() {
    if (auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"))) panel->setBackColor(kAlertBack);
    context().CuentaCorrDesdePrincipal = 0;
    context().DeudoresDesdePrincipal = 0;
    // The agenda comes up minimised in the tray; the load does not wait for it, nor does the
    // window's first showing: it comes once the alert panel is in (see Activate).
    agendaPending_ = Modules::hasWindow(QStringLiteral("Form99"));
    showDueCounts();
    readyReadingConnections();
}

// The windows' lists are read on reading connections of their own, and each connection opened anew
// reads the file's whole schema first: the case folder, which opens four lists at once, spent that
// before its first paint. They are made here, one a turn of the events, in the moments after the load
// (while the user types the password), for the first windows to find.
void MainWindow::readyReadingConnections() {
    QTimer::singleShot(0, this, [this] {
        if (data::DataEnvironment::hasCurrent() &&
            data::DataEnvironment::current().Connection1().readyReadingConnection())
            readyReadingConnections();
    });
}

void MainWindow::showDueCounts() {
    if (!data::DataEnvironment::hasCurrent()) return;
    countedAt_ = data::DataEnvironment::current().Connection1().fileMark().committedElsewhere;
    countedOn_ = host::Clock::today();
    ++countTicket_;
    showCounts(countDue(data::DataEnvironment::current(), countedOn_));
}

void MainWindow::showCounts(const DueCounts& counts) {
    shownCounts_ = counts;
    // A count that could not be taken (no firm record to read the notice days from, a list that
    // could not be read) says so, "s/d" (sin datos), never the label's design caption.
    const std::tuple<const char*, std::optional<int>, DueList> labels[] = {
        {"Label12", counts.mandamientos, DueList::Mandamientos},
        {"Label11", counts.cedulas, DueList::Cedulas},
        {"Label13", counts.oficios, DueList::Oficios},
        {"Label16", counts.expedientes, DueList::Expedientes}};
    for (const auto& [name, count, list] : labels) {
        auto* label = control<widgets::Label>(QString::fromLatin1(name));
        if (!label) continue;
        // Rows whose date cannot be read are no due date: counted apart, named when the list prints.
        const int unreadable = counts.unreadable[int(list)];
        QString text = count ? QString::number(*count) : QStringLiteral("s/d");
        if (unreadable > 0) text += QStringLiteral(" (+%1)").arg(unreadable);
        label->setText(text);
        label->setToolTip(
            !count           ? kNoCountTip
            : unreadable > 0 ? QStringLiteral("Y %1 con fecha ilegible, que no se cuentan como vencimientos: "
                                              "Imprimir las nombra.")
                                   .arg(unreadable)
                             : QString());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    placeControls();
    activateSoon();
    follow_->start();
}

void MainWindow::hideEvent(QHideEvent* event) {
    follow_->stop();
    DesignedWindow::hideEvent(event);
}

void MainWindow::setVisible(bool visible) {
    const bool returning = visible && isVisible();
    DesignedWindow::setVisible(visible);
    if (!returning) return; // a hidden window is activated by its show event
    // The agenda closes over a main window that stayed on screen: its show() makes the main
    // window the active one again, as every other return does.
    raise();
    activateWindow();
    activateSoon();
}

void MainWindow::activateSoon() {
    // Activation runs once the window is on screen, outside the show itself.
    if (activationPending_) return;
    activationPending_ = true;
    QTimer::singleShot(0, this, [this] {
        activationPending_ = false;
        if (isVisible()) Activate();
    });
}

void MainWindow::Activate() {
    if (activating_) return; // the panel's effect is still running from an earlier activation
    activating_ = true;
    centreOnScreen();
    hoverWherePointerIs();
    auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"));
    if (auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1")); effect && panel) {
        effect->setWindowHandle(panel);
        effect->Show();
    }
    showAgendaMinimised();
    // Back from another window, the counts follow what it changed: the notice days of the
    // control panel, a notice stored or deleted.
    if (shownBefore_) showDueCounts();
    shownBefore_ = true;
    if (data::DataEnvironment::hasCurrent()) {
        auto& env = data::DataEnvironment::current();
        (void)data::ReopenRecordset(env.rsjusgado(),
                                    QStringLiteral(" select * from jusgado order by juzgado"));
        if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo3")))
            courts->bind(&env.rsjusgado(), QStringLiteral("juzgado"));
    }
    activating_ = false;
}

void MainWindow::showAgendaMinimised() {
    if (!agendaPending_) return;
    agendaPending_ = false;
    // Opened by the user meanwhile ("Tareas"), it stays as the user has it.
    if (Modules::openWindow(QStringLiteral("Form99"))) return;
    if (QWidget* agenda = Modules::window(QStringLiteral("Form99"), this)) agenda->showMinimized();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    DesignedWindow::resizeEvent(event);
    placeControls();
}

std::optional<QPoint> MainWindow::alertPanelPlace(QSize window) const {
    const auto* panel = control<QWidget>(QStringLiteral("xpFrame1"));
    if (!panel) return std::nullopt;
    // A picture with its caption and the margin around it, where the panel may not come.
    constexpr int kMargin = 4;
    QList<QRect> pictures;
    for (const QString& name : pictureNames())
        if (const auto* picture = control<QWidget>(name))
            pictures << picture->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    // 80 twips above the bottom edge, as the design has it.
    const int y = window.height() - panel->height() - host::twipsToPixels(80);
    const int middle = window.width() / 2 - panel->width() / 2;
    std::optional<QPoint> best;
    for (int x = 0; x + panel->width() <= window.width(); ++x) {
        const QRect at(QPoint(x, y), panel->size());
        if (std::any_of(pictures.begin(), pictures.end(), [&at](const QRect& p) { return p.intersects(at); }))
            continue;
        if (!best || std::abs(x - middle) < std::abs(best->x() - middle)) best = QPoint(x, y);
    }
    return best;
}

void MainWindow::placeControls() {
    if (auto* backdrop = control<QWidget>(QStringLiteral("Image10"))) {
        backdrop->move(width() - (backdrop->width() + host::twipsToPixels(60)),
                       height() - (backdrop->height() + host::twipsToPixels(60)));
    }
    // The alert panel covers none of the module pictures: beside the ninth, under the second row.
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame1")))
        panel->move(alertPanelPlace(size()).value_or(
            QPoint(width() / 2 - panel->width() / 2, height() - panel->height() - host::twipsToPixels(80))));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program: unsaved work is asked about first, and a
    // "Cancelar" keeps the program, this window and the tray as they were.
    if (!host::AppExit::mayEnd()) {
        event->ignore();
        return;
    }
    event->accept();
    // The agenda's tray icon goes, then the agenda itself.
    if (Modules::hasCommand(QStringLiteral("agenda.quit"))) (void)Modules::run(QStringLiteral("agenda.quit"));
    if (QWidget* agenda = Modules::openWindow(QStringLiteral("Form99"))) agenda->close();
    emit unloaded();
    host::AppExit::quit(0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QString name = watched->objectName();
        if (name == QLatin1String("Image1") || name == QLatin1String("Image10"))
            clearHover();
        else if (buttonOf(name))
            hover(name);
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::FocusOut) {
        // The pointer may leave a picture without crossing the background: off the window's edge,
        // or onto another picture.
        clearHover(watched->objectName());
    } else if (event->type() == QEvent::FocusIn) {
        // The picture the keys stand on is lit as the one under the pointer is.
        hover(watched->objectName());
    }
    return DesignedWindow::eventFilter(watched, event);
}

void MainWindow::hover(const QString& picture) {
    const PictureButton* b = buttonOf(picture);
    if (!b) return;
    if (auto* label = control<widgets::Label>(QString::fromLatin1(b->label)))
        label->setForeColor(kCaptionHover);
    if (auto* mark = control<QWidget>(QString::fromLatin1(b->mark))) mark->setVisible(true);
}

void MainWindow::clearHover() {
    for (const auto& b : kPictureButtons)
        clearHover(QString::fromLatin1(b.picture));
}

void MainWindow::clearHover(const QString& picture) {
    const PictureButton* b = buttonOf(picture);
    if (!b) return;
    if (auto* w = control<QWidget>(picture); w && w->hasFocus()) return; // the keys stand on it
    if (auto* label = control<widgets::Label>(QString::fromLatin1(b->label)))
        label->setForeColor(kCaptionRest);
    if (auto* mark = control<QWidget>(QString::fromLatin1(b->mark))) mark->setVisible(false);
}

void MainWindow::hoverWherePointerIs() {
    // While the window was hidden behind the one a picture opened, the pointer moved on without a
    // move over this window's background, which would have put the captions back.
    const QPoint pointer = QCursor::pos();
    for (const auto& b : kPictureButtons) {
        const QString name = QString::fromLatin1(b.picture);
        auto* picture = control<QWidget>(name);
        if (picture && picture->isVisible() && picture->rect().contains(picture->mapFromGlobal(pointer)))
            hover(name);
        else
            clearHover(name);
    }
}

void MainWindow::setControlsVisible(QWidget* window, std::initializer_list<const char*> names, bool visible) {
    if (!window) return;
    for (const char* name : names)
        if (auto* c = window->findChild<QWidget*>(QString::fromLatin1(name))) c->setVisible(visible);
}

QWidget* MainWindow::openClientAccounts(bool withPartialListing) {
    context().CuentaCorrDesdePrincipal = 1;
    QWidget* w = Modules::window(QStringLiteral("Form3"), this);
    if (!w) return nullptr;
    if (withPartialListing) setControlsVisible(w, {"XPButton3", "XPButton8"}, true);
    Modules::show(w, this);
    setControlsVisible(w, {"XPButton1", "XPButton4", "XPButton5", "XPButton6", "XPButton2", "XPButton7"},
                       false);
    if (withPartialListing) {
        setControlsVisible(w, {"XPButton15"}, false);
        setControlsVisible(w, {"XPButton10", "XPButton11"}, true);
    }
    return w;
}

QWidget* MainWindow::openDebtorAccounts() {
    context().CCDeudorDesdePrincipal = 1;
    QWidget* w = Modules::window(QStringLiteral("Form11"), this);
    if (!w) return nullptr;
    setControlsVisible(w, {"XPButton3", "XPButton8"}, true);
    Modules::show(w, this);
    setControlsVisible(
        w, {"XPButton15", "XPButton1", "XPButton4", "XPButton5", "XPButton6", "XPButton2", "XPButton7"},
        false);
    setControlsVisible(w, {"XPButton10", "XPButton11"}, true);
    return w;
}

QWidget* MainWindow::openDebtors() {
    context().DeudoresDesdePrincipal = 1;
    QWidget* w = Modules::open(QStringLiteral("Form10"), this);
    setControlsVisible(w, {"XPButton3", "XPButton8", "XPButton6", "XPButton10"}, false);
    return w;
}

QWidget* MainWindow::openCaseFolderFirmWide() {
    context().CarpetaVuelveAClientes = 0;
    context().ContextoCliente = 0;
    QWidget* w = Modules::open(QStringLiteral("Form5"), this);
    setControlsVisible(
        w, {"XPButton16", "XPButton15", "XPButton14", "XPButton18", "XPButton13", "XPButton17"}, false);
    setControlsVisible(
        w, {"XPButton4", "XPButton6", "Label19", "Label20", "Label21", "XPText9", "XPText10", "XPText11"},
        true);
    return w;
}

QWidget* MainWindow::openAgenda() {
    context().AgendaDesdeCliente = 0;
    context().PrefijoTarea.clear();
    QWidget* w = Modules::window(QStringLiteral("Form99"), this);
    if (!w) return nullptr;
    w->showNormal();
    // In the middle of the screen's free area, where it also comes up from the tray.
    if (auto* designed = qobject_cast<DesignedWindow*>(w)) designed->centreOnScreen();
    w->raise();
    w->activateWindow();
    return w;
}

void MainWindow::popUpMailings() {
    context().MailDesdeEditor = 0;
    QPoint at(host::twipsToPixels(2500), host::twipsToPixels(1000));
    if (auto* toolbar = control<QWidget>(QStringLiteral("GradToolBar1"))) at += toolbar->pos();
    (void)Modules::run(QStringLiteral("inser"), {mapToGlobal(at)}, this);
}

QWidget* MainWindow::openControlPanel() {
    auto* panel = qobject_cast<ControlPanelWindow*>(Modules::window(QStringLiteral("Form6"), this));
    if (!panel) return nullptr;
    connect(panel, &ControlPanelWindow::unloaded, this, &QWidget::show, Qt::UniqueConnection);
    panel->show();
    return panel;
}

void MainWindow::pictureClick(const QString& picture) {
    if (picture == QLatin1String("Image5")) {
        (void)openMailProgram();
    } else if (picture == QLatin1String("Image8")) {
        openControlPanel();
        hide();
    } else if (picture == QLatin1String("Image9")) {
        (void)sendContactMail();
    } else if (picture == QLatin1String("Image2")) {
        (void)Modules::open(QStringLiteral("Form2"), this);
    } else if (picture == QLatin1String("Image3")) {
        (void)openClientAccounts(true);
    } else if (picture == QLatin1String("Image4")) {
        (void)Modules::open(QStringLiteral("Form4"), this);
    } else if (picture == QLatin1String("Image6")) {
        (void)Modules::open(QStringLiteral("proboga"), this);
    } else if (picture == QLatin1String("Image7")) {
        (void)openCaseFolderFirmWide();
    } else if (picture == QLatin1String("Image13")) {
        context().ContextoCliente = 0;
        (void)Modules::open(QStringLiteral("frmMDIParent"), this);
    }
}

void MainWindow::toolbarClick(int buttonIndex) {
    switch (buttonIndex) {
    case 1:
        (void)Modules::open(QStringLiteral("Form2"), this);
        break;
    case 2:
        (void)Modules::open(QStringLiteral("Form4"), this);
        break;
    case 3:
        (void)openClientAccounts(false);
        break;
    case 4:
        popUpMailings();
        break;
    case 5:
        (void)openMailProgram();
        break;
    case 6:
        hide();
        openControlPanel();
        break;
    case 9:
        Backup();
        break;
    case 7:
        (void)openDebtors();
        break;
    case 8:
        (void)openDebtorAccounts();
        break;
    case 10:
        (void)openAgenda();
        break;
    case 11:
        caseSearch_->showPanel();
        break;
    default:
        break; // outside 1 to 11: nothing
    }
}

QString MainWindow::backupProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmrig"));
}

void MainWindow::Backup() {
    // The program ends for the backup: unsaved work is asked about before the backup starts.
    if (!host::AppExit::mayEnd()) return;
    QStringList arguments;
    if (data::DataEnvironment::hasCurrent()) {
        const QString database = data::DataEnvironment::current().Connection1().path();
        if (!database.isEmpty())
            arguments << QStringLiteral("--data-dir") << QFileInfo(database).absolutePath();
    }
    if (!host::Launcher::start(backupProgram(), arguments)) {
        host::MessageBoxes::show(
            QStringLiteral("No se pudo iniciar el programa de resguardo de la base de datos "
                           "(zelmrig). El programa sigue abierto."),
            host::vbCritical, QStringLiteral("Aviso del sistema"), this);
        return;
    }
    close();
}

void MainWindow::printDue(DueList list) {
    if (!data::DataEnvironment::hasCurrent()) return;
    auto& env = data::DataEnvironment::current();
    report::ReportLayout* layout = report::Reports::layout(dueLayout(list));
    if (!layout) return;
    // The case files take the notice days of the firm row current at the click, then stamp the
    // header; the notices stamp first (which reopens the firm row) and take them from there.
    if (list == DueList::Expedientes) {
        const std::optional<int> days = noticeDays(env);
        if (!days || !reopenDue(env, list, host::Clock::today(), *days).ok()) return;
        (void)report::StampFirmHeader(*layout, dueHeaderSection(list));
    } else {
        (void)report::StampFirmHeader(*layout, dueHeaderSection(list));
        const std::optional<int> days = noticeDays(env);
        if (!days || !reopenDue(env, list, host::Clock::today(), *days).ok()) return;
    }
    // The rows left out for a date that cannot be read are named at the foot of the paper, and told.
    std::vector<UnreadableDates> leftOut;
    if (const auto unreadable = readUnreadable(env, unreadableOf(list))) leftOut.push_back(*unreadable);
    report::ReportLayout paper = *layout;
    paper.addClosingLine(unreadableLine(leftOut));
    report::Reports::show(paper);
    if (const QString note = unreadableNote(leftOut); !note.isEmpty())
        host::MessageBoxes::show(note, host::vbExclamation, QStringLiteral("Avisos de vencimiento"));
}

void MainWindow::closeAlerts() {
    auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"));
    auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1"));
    if (!panel || !effect) return;
    effect->setWindowHandle(panel);
    effect->Hide();
}

} // namespace app
