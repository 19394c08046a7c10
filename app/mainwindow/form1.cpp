/*
 * Drives the main window: wires the designed controls by name, shows the counts of due items,
 * lights captions under the pointer and starts the actions behind pictures and toolbar buttons.
 * One table ties pictures to captions and marks, and the set-up, hover and click code all use it.
 * The constructor wires the controls and then loads the counts; each show places the controls and
 * queues an activation, which plays the panel effect and refills the courts list. Database work
 * here is skipped when there is no current data environment. Closing the window ends the program,
 * while hiding it only makes room for the control panel.
 */
#include "form1.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "context/Context.h"
#include "controlpanel/Form6.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "mail/MailSender.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>

namespace app {

namespace {

// Holds design names, not widgets, so each use looks the control up again. The picture name is the
// key; the numbers do not run in step (Image5 goes with Label3 and Shape6), so a new button needs
// all three names spelled out.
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
// OLE colours keep red in the low byte: this one is red EC, green E9, blue D8, a light beige.
constexpr host::OleColor kAlertBack = 0x00D8E9ECu;

// The pointer leads into the constant table and stays valid for the whole run. Null means the name
// is not a picture button, which callers also use as a plain membership test.
const PictureButton* buttonOf(const QString& picture) {
    for (const auto& b : kPictureButtons)
        if (picture == QLatin1String(b.picture)) return &b;
    return nullptr;
}

} // namespace

// The list is built once, on the first call, in table order; later calls return the same object.
const QStringList& form1::pictureNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const auto& b : kPictureButtons)
            n << QString::fromLatin1(b.picture);
        return n;
    }();
    return names;
}

form1::form1(QWidget* parent) : DesignedWindow(QStringLiteral(":/forms/form1.json"), parent) {
    // A close must leave the object alive, so that its destruction stays with whoever created it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    for (const auto& b : kPictureButtons) {
        if (auto* picture = control<widgets::PictureBox>(QString::fromLatin1(b.picture))) {
            // Without tracking, Qt sends mouse moves only while a button is held down, and the
            // hover would not react to a bare pointer.
            picture->setMouseTracking(true);
            picture->installEventFilter(this);
            const QString name = QString::fromLatin1(b.picture);
            // The lambda keeps its own copy of the name, because it runs long after this loop's
            // variables are gone.
            connect(picture, &widgets::PictureBox::Click, this, [this, name] { pictureClick(name); });
        }
        // The caption lies over its picture: the picture takes the mouse. Its hover mark stands
        // just left of the caption's text.
        auto* label = control<widgets::Label>(QString::fromLatin1(b.label));
        if (!label) continue;
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (auto* mark = control<QWidget>(QString::fromLatin1(b.mark))) {
            // Assumes centred text, with its width capped at the label's. For a label at x 100,
            // 120 wide, with text of 80 and a mark of 10, the text starts at 120 and the mark goes
            // to 100 + 20 - 10 - 3 = 107, ending 3 pixels before it.
            const int text = std::min(label->fontMetrics().horizontalAdvance(label->text()), label->width());
            const int lineHeight = label->fontMetrics().height();
            mark->move(label->x() + (label->width() - text) / 2 - mark->width() - 3,
                       label->y() + (lineHeight - mark->height()) / 2);
        }
    }
    // A move over either background is the sign that the pointer has left the buttons;
    // eventFilter() then clears the hover.
    for (const char* background : {"Image1", "Image10"}) {
        if (auto* picture = control<QWidget>(QString::fromLatin1(background))) {
            picture->setMouseTracking(true);
            picture->installEventFilter(this);
        }
    }
    if (auto* toolbar = control<qktoolbar::GradToolBar>(QStringLiteral("GradToolBar1")))
        connect(toolbar, &qktoolbar::GradToolBar::Click, this, &form1::toolbarClick);
    const std::pair<const char*, DueList> prints[] = {{"XPButton1", DueList::Cedulas},
                                                      {"XPButton2", DueList::Mandamientos},
                                                      {"XPButton3", DueList::Oficios},
                                                      {"XPButton5", DueList::Expedientes}};
    for (const auto& [name, list] : prints) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name))) {
            // A plain copy, since before C++20 a lambda cannot capture a structured binding.
            const DueList l = list;
            connect(b, &qkxp::XPButton::Click, this, [this, l] { printDue(l); });
        }
    }
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("XPButton4")))
        connect(b, &qkxp::XPButton::Click, this, &form1::closeAlerts);
    Load();
}

void form1::Load() {
    if (auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"))) panel->setBackColor(kAlertBack);
    // Both values are reset before the database test, so they are zeroed even when no environment
    // is open.
    context().CuentaCorrDesdePrincipal = 0;
    context().DeudoresDesdePrincipal = 0;
    if (!data::DataEnvironment::hasCurrent()) return;
    const DueCounts counts = countDue(data::DataEnvironment::current(), host::Clock::today());
    // A count that could not be taken leaves its label as designed.
    const std::pair<const char*, std::optional<int>> labels[] = {{"Label12", counts.mandamientos},
                                                                 {"Label11", counts.cedulas},
                                                                 {"Label13", counts.oficios},
                                                                 {"Label16", counts.expedientes}};
    for (const auto& [name, count] : labels) {
        // Tests whether a count exists, not its value: a count of 0 is still written as "0".
        if (!count) continue;
        if (auto* label = control<widgets::Label>(QString::fromLatin1(name)))
            label->setText(QString::number(*count));
    }
}

// The flag folds several shows that arrive before the timer fires into one activation. It is
// cleared before Activate() runs, so a later show, such as the return from the control panel,
// queues a new one.
void form1::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    placeControls();
    // Activation runs once the window is on screen, outside the show itself.
    if (!activationPending_) {
        activationPending_ = true;
        // Passing this window as the timer's context drops the call if the window is destroyed
        // first; the visibility test covers a window hidden in the meantime.
        QTimer::singleShot(0, this, [this] {
            activationPending_ = false;
            if (isVisible()) Activate();
        });
    }
}

void form1::Activate() {
    if (activating_) return; // the panel's effect is still running from an earlier activation
    activating_ = true;
    centreOnScreen();
    auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"));
    if (auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1")); effect && panel) {
        // The effect works on the window it was last given, so the panel is set before Show().
        effect->setWindowHandle(panel);
        effect->Show();
    }
    if (data::DataEnvironment::hasCurrent()) {
        // The query runs again on each activation, so the combo follows changes made to the courts
        // while the window was hidden. The combo is bound after the reopening.
        auto& env = data::DataEnvironment::current();
        (void)data::ReopenRecordset(env.rsjusgado(),
                                    QStringLiteral(" select * from jusgado order by juzgado"));
        if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo3")))
            courts->bind(&env.rsjusgado(), QStringLiteral("juzgado"));
    }
    // No path returns between raising the flag and this line; an early return added there would
    // block all later activations.
    activating_ = false;
}

void form1::resizeEvent(QResizeEvent* event) {
    DesignedWindow::resizeEvent(event);
    placeControls();
}

// Works from the current window size alone, so it can be called any number of times. The backdrop
// sits in the bottom right corner, a small margin in from both edges.
void form1::placeControls() {
    if (auto* backdrop = control<QWidget>(QStringLiteral("Image10"))) {
        backdrop->move(width() - (backdrop->width() + host::twipsToPixels(60)),
                       height() - (backdrop->height() + host::twipsToPixels(60)));
    }
    // Centred across with whole-number halves: in a window 800 wide, a panel of 301 goes to 400 -
    // 150 = 250.
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame1")))
        panel->move(width() / 2 - panel->width() / 2, height() - panel->height() - host::twipsToPixels(80));
}

// The signal goes out before the quit, so directly connected slots still run with the program
// alive. Backup() also ends here through close(); hide() sends no close event and does not.
void form1::closeEvent(QCloseEvent* event) {
    event->accept();
    emit unloaded();
    host::AppExit::quit(0);
}

// Only observes: the event always goes on to the base class, so clicks and painting of the watched
// pictures are unaffected.
bool form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QString name = watched->objectName();
        if (name == QLatin1String("Image1") || name == QLatin1String("Image10"))
            clearHover();
        else if (buttonOf(name))
            hover(name);
    }
    return DesignedWindow::eventFilter(watched, event);
}

// Lights one button and leaves the others as they are; switching off is the work of clearHover().
void form1::hover(const QString& picture) {
    const PictureButton* b = buttonOf(picture);
    if (!b) return;
    if (auto* label = control<widgets::Label>(QString::fromLatin1(b->label)))
        label->setForeColor(kCaptionHover);
    if (auto* mark = control<QWidget>(QString::fromLatin1(b->mark))) mark->setVisible(true);
}

// Resets the whole table, so nothing has to remember which button was lit.
void form1::clearHover() {
    for (const auto& b : kPictureButtons) {
        if (auto* label = control<widgets::Label>(QString::fromLatin1(b.label)))
            label->setForeColor(kCaptionRest);
        if (auto* mark = control<QWidget>(QString::fromLatin1(b.mark))) mark->setVisible(false);
    }
}

void form1::notYetAvailable() {
    host::MessageBoxes::show(
        QStringLiteral("Este módulo todavía no está disponible en esta versión de Torvane."),
        host::vbInformation, QStringLiteral("Aviso del sistema"), this);
}

// The panel has no parent and deletes itself on close, so the returned pointer is good only until
// then. Its unloaded signal brings this window back, which also triggers a new activation. Hiding
// this window is left to the caller.
QWidget* form1::openControlPanel() {
    auto* panel = new Form6();
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &Form6::unloaded, this, [this] { show(); });
    panel->show();
    return panel;
}

// Pictures with an action of their own are tested first; the table test then catches the remaining
// buttons, and a name outside the table does nothing.
void form1::pictureClick(const QString& picture) {
    if (picture == QLatin1String("Image5")) {
        (void)openMailProgram();
    } else if (picture == QLatin1String("Image8")) {
        openControlPanel();
        hide();
    } else if (picture == QLatin1String("Image9")) {
        (void)sendContactMail();
    } else if (buttonOf(picture)) {
        // Clients, current account, purchases, case folder, severance and the editor.
        notYetAvailable();
    }
}

void form1::toolbarClick(int buttonIndex) {
    switch (buttonIndex) {
    case 4:
        // The flag is reset even though the button so far only shows the notice.
        context().MailDesdeEditor = 0;
        notYetAvailable(); // the mass-mailing menu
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
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 10:
    case 11:
        notYetAvailable();
        break;
    default:
        break; // outside 1 to 11: nothing
    }
}

// Built from the executable's directory, so the working directory does not matter.
QString form1::backupProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmrig"));
}

// Hands the backup to a separate program and closes this one only once that has started; after a
// failed start the window stays open.
void form1::Backup() {
    QStringList arguments;
    if (data::DataEnvironment::hasCurrent()) {
        const QString database = data::DataEnvironment::current().Connection1().path();
        // The program gets the directory, not the file: /srv/data/a.db gives --data-dir /srv/data.
        // With an empty path it starts without arguments.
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

void form1::printDue(DueList list) {
    if (!data::DataEnvironment::hasCurrent()) return;
    auto& env = data::DataEnvironment::current();
    report::ReportLayout* layout = report::Reports::layout(dueLayout(list));
    if (!layout) return;
    // The case files take the notice days of the firm row current at the click, then stamp the
    // header; the notices stamp first (which reopens the firm row) and take them from there.
    if (list == DueList::Expedientes) {
        const std::optional<int> days = noticeDays(env);
        // The test for days comes first, so an empty value is never dereferenced. Without notice
        // days, or when the reopening fails, no report is shown.
        if (!days || !reopenDue(env, list, host::Clock::today(), *days).ok()) return;
        (void)report::StampFirmHeader(*layout, dueHeaderSection(list));
    } else {
        (void)report::StampFirmHeader(*layout, dueHeaderSection(list));
        const std::optional<int> days = noticeDays(env);
        if (!days || !reopenDue(env, list, host::Clock::today(), *days).ok()) return;
    }
    // Reached only with the list's records freshly reopened; the result of the header stamp is not
    // checked and does not hold the report back.
    report::Reports::show(*layout);
}

// Lasts until the next Activate(), which plays the show effect on the panel again. The counts in
// the labels stay as they are.
void form1::closeAlerts() {
    auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame1"));
    auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1"));
    if (!panel || !effect) return;
    effect->setWindowHandle(panel);
    effect->Hide();
}

} // namespace app
