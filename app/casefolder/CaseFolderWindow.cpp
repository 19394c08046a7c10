#include "CaseFolderWindow.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "courts/CourtNames.h"
#include "data/DataEnvironment.h"
#include "data/Names.h"
#include "forms/ChangeQuestions.h"
#include "forms/GridSelection.h"
#include "forms/LongTexts.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "host/TypedValueGuard.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"
#include "wordproc/Cp1252.h"
#include "wordproc/Registration.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

// The design is compiled into this static library; its resources are registered by hand.
static void initCaseFolderResources() {
    Q_INIT_RESOURCE(casefolder);
}

namespace app {

using casefolder::CaseCriterion;
using casefolder::kAllCourts;
using casefolder::Query;

namespace {

const QString kInforme = QStringLiteral("   Informe del sistema");
const QString kModificacion = QStringLiteral("Modificación de Registro");

// The controls of each kind of notice, as the design names them.
struct KindControls {
    const char* grid;
    const char* panel;
    const char* numberBox;
    const char* amountBox;
    const char* dates[3];
    const char* court;
    const char* notes;
    // Check boxes and their yes/no columns, in the order the panel fills them.
    std::array<std::pair<const char*, const char*>, 3> checks;
    const char* newButton;
    const char* writingButton;
    const char* saveButton;
    const char* numberCaption;
    int clientCaptionColumn;
    const char* recordset;
    const char* storedRow; // the row a change writes over, as its question names it
    const char* noun;      // for the messages: "la cédula"
    const char* aNoun;     // "una cédula"
    const char* ofNoun;    // "de la cédula", "del mandamiento"
    const char* searchBox;
    const char* listingButton;
    const char* layout;
    const char* menu;
    int menuDy;
};

const KindControls kControls[] = {
    {"DataGrid1",
     "xpFrame6",
     "XPText1",
     "XPText2",
     {"DTPicker1", "DTPicker2", "DTPicker3"},
     "DataCombo3",
     "Text1",
     {{{"xpCheckBox7", "retirado"}, {"xpCheckBox4", "positivo"}, {nullptr, nullptr}}},
     "XPButton17",
     "XPButton20",
     "XPButton13",
     "NºCedula",
     5,
     "rsceddula",
     "la cedula Nº %1",
     "la cédula",
     "una cédula",
     "de la cédula",
     "XPText9",
     "XPButton10",
     "Cedula",
     "cedul",
     420},
    {"DataGrid2",
     "xpFrame4",
     "XPText4",
     "XPText5",
     {"DTPicker4", "DTPicker5", "DTPicker6"},
     "DataCombo2",
     "Text2",
     {{{"xpCheckBox6", "retirado"}, {"xpCheckBox3", "positivo"}, {nullptr, nullptr}}},
     "XPButton18",
     "XPButton19",
     "XPButton14",
     "NºMandamiento",
     5,
     "rsmandamiento",
     "el Mandamiento Nº %1",
     "el mandamiento",
     "un mandamiento",
     "del mandamiento",
     "XPText10",
     "XPButton11",
     "mandamiento",
     "manda",
     280},
    {"DataGrid3",
     "xpFrame5",
     "XPText7",
     "XPText8",
     {"DTPicker7", "DTPicker8", "DTPicker9"},
     "DataCombo1",
     "Text3",
     {{{"xpCheckBox5", "entregado"}, {"xpCheckBox1", "rechazada"}, {"xpCheckBox2", "contestado"}}},
     "XPButton16",
     "XPButton8",
     "XPButton15",
     "NºOficio",
     6,
     "rsoficio",
     "el Oficio Nº %1",
     "el oficio",
     "un oficio",
     "del oficio",
     "XPText11",
     "XPButton12",
     "Oficio",
     "ofice",
     -700},
};

const KindControls& controlsOf(CaseFolderWindow::Kind kind) {
    return kControls[int(kind)];
}

constexpr CaseFolderWindow::Kind kKinds[] = {
    CaseFolderWindow::Kind::Cedula, CaseFolderWindow::Kind::Mandamiento, CaseFolderWindow::Kind::Oficio};

data::DataEnvironment* environment() {
    return data::DataEnvironment::hasCurrent() ? &data::DataEnvironment::current() : nullptr;
}

data::Recordset* recordsetOf(CaseFolderWindow::Kind kind) {
    auto* env = environment();
    return env ? env->recordset(QString::fromLatin1(controlsOf(kind).recordset)) : nullptr;
}

// The design holds the word-processing control besides the controls every window knows.
QString designWithOwnControls() {
    static const bool resources = (initCaseFolderResources(), true);
    (void)resources;
    registerAllControls();
    wordproc::registerControls();
    return QStringLiteral(":/forms/Form5.json");
}

// Text of an amount as the user reads it, as the notice grids show it: es-AR, pesos and cents
// ("12,50", "1.234,50", "0,00").
QString amountText(const QVariant& v) {
    return host::formatAmount(v.isNull() ? 0.0 : v.toDouble());
}

QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Set on the application while a panel slides: the user's clicks, keys and wheel turns aimed at
// the case folder are dropped, so the running switch ends before anything else is picked.
class CaseFolderWindow::InputHold : public QObject {
public:
    explicit InputHold(CaseFolderWindow* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_) {
                // An accepted override keeps a key from running a shortcut instead.
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    CaseFolderWindow* window_;
};

CaseFolderWindow::CaseFolderWindow(QWidget* parent)
    : DesignedWindow(designWithOwnControls(), parent), inputHold_(new InputHold(this)) {
    centreWhenShown();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowFlag(Qt::Tool); // no task-bar button
    setWindowTitle(QStringLiteral("Carpeta"));

    for (const Kind kind : kKinds) {
        const auto& k = controlsOf(kind);
        if (auto* grid = control<widgets::DataGrid>(QString::fromLatin1(k.grid))) {
            connect(grid, &widgets::DataGrid::RowSelected, this, [this, kind] { noticeSelected(kind); });
            // A click in an empty grid still brings that kind's panel (and its new button) in, and
            // so do Space and Enter there.
            grid->viewport()->installEventFilter(this);
            connect(grid, &widgets::DataGrid::Click, this, [this, kind, grid] {
                const data::Recordset* rs = grid->recordset();
                if (!rs || !rs->isOpen() || rs->recordCount() == 0) noticeSelected(kind);
            });
            grid->setMoneyFields({QStringLiteral("monto")});
        }
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(k.newButton)))
            connect(b, &qkxp::XPButton::Click, this, [this, kind] { newNotice(kind); });
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(k.saveButton)))
            connect(b, &qkxp::XPButton::Click, this, [this, kind] { saveNotice(kind); });
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(k.writingButton)))
            connect(b, &qkxp::XPButton::Click, this, [this, kind] { openWriting(kind); });
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(k.listingButton)))
            connect(b, &qkxp::XPButton::Click, this, [this, kind] { printListing(kind); });
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(k.searchBox)))
            connect(box, &qkxp::XPText::Change, this, [this, kind] { searchByNumber(kind); });
        // The amount boxes take the keys as typed: "1.234,50" reaches the program's amount reader.
        // A notice may lack a date (a delivery not made yet): the user may erase one.
        for (const char* name : k.dates)
            if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(name)))
                picker->setEmptyAllowed(true);
    }

    const std::pair<const char*, void (CaseFolderWindow::*)()> buttons[] = {
        {"XPButton1", &CaseFolderWindow::showCaseFiles},
        {"XPButton2", &CaseFolderWindow::listAllCases},
        {"XPButton5", &CaseFolderWindow::listCasesToReturn},
        {"XPButton3", &CaseFolderWindow::printCases},
        {"XPButton6", &CaseFolderWindow::Load},
        {"XPButton4", &CaseFolderWindow::openCourtRound},
        {"XPButton7", &CaseFolderWindow::printCourtRound},
        {"XPButton9", &CaseFolderWindow::closeCourtRound},
        {"XPButton21", &CaseFolderWindow::closeWritings},
    };
    for (const auto& [name, handler] : buttons)
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);

    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid4")))
        connect(grid, &widgets::DataGrid::RowSelected, this, &CaseFolderWindow::caseSelected);
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) {
        connect(grid, &widgets::DataGrid::RowSelected, this, &CaseFolderWindow::writingSelected);
        grid->viewport()->installEventFilter(this);
        grid->installEventFilter(this); // the menu asked for with the keys
    }
    const std::pair<const char*, CaseCriterion> searches[] = {{"XPText12", CaseCriterion::Id},
                                                              {"XPText13", CaseCriterion::Surname},
                                                              {"XPText16", CaseCriterion::CourtNumber}};
    for (const auto& [name, criterion] : searches)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name))) {
            const CaseCriterion c = criterion;
            connect(box, &qkxp::XPText::Change, this, [this, box, c] { caseSearch(c, box->text()); });
        }
    if (auto* title = control<widgets::MultiLineTextBox>(QStringLiteral("Text4")))
        connect(title, &widgets::MultiLineTextBox::Change, this,
                [this, title] { caseSearch(CaseCriterion::Title, title->text()); });
    if (auto* started = control<widgets::DatePicker>(QStringLiteral("DTPicker10")))
        connect(started, &widgets::DatePicker::Change, this, &CaseFolderWindow::caseDateSearch);
    if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo4"))) {
        connect(courts, &QComboBox::activated, this, &CaseFolderWindow::courtBoxActivated);
        courts->installEventFilter(this);
    }
    if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo5")))
        connect(courts, &widgets::DataCombo::Change, this, &CaseFolderWindow::courtPicked);
    // The start date searches as the text boxes do: erased, it lists every case file. Like them it
    // starts empty, a date not yet given, and never today as if the user had searched by it.
    if (auto* started = control<widgets::DatePicker>(QStringLiteral("DTPicker10"))) {
        started->setEmptyAllowed(true);
        CargandoExpediente = 1;
        started->clear();
        CargandoExpediente = 0;
    }
    // "Nº de Expediente en informe:" stands on two lines.
    if (auto* label = control<widgets::Label>(QStringLiteral("Label31"))) label->setWordWrap(true);
    if (auto* bar = control<uicontrols::SkinTitleBar>(QStringLiteral("SkinTitleBar1")))
        bar->setCaption(QStringLiteral("Carpetas"));

    // The pick lists of the courts and departments, bound as the design binds them.
    if (auto* env = environment()) {
        (void)env->rsjusgado().ensureOpen();
        (void)env->rsdeptojudi().ensureOpen();
        for (const char* name : {"DataCombo1", "DataCombo2", "DataCombo3", "DataCombo4", "DataCombo5"})
            if (auto* combo = control<widgets::DataCombo>(QString::fromLatin1(name)))
                combo->bind(&env->rsjusgado(), QStringLiteral("juzgado"));
        if (auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo6")))
            combo->bind(&env->rsdeptojudi(), QStringLiteral("departamento"));
    }
    // The oficio panel's court box was designed with its caption "Juzgado" as its text, which no
    // court is named: a new oficio left so would be stored under a court that does not exist. It
    // starts, as the other two panels' boxes, on every court.
    if (auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo1"));
        combo && combo->text() == QLatin1String("Juzgado"))
        combo->setText(kAllCourts);
    // A round is of a court of the list, or of every court: a name that is no court is told beside
    // the box as it is typed (the first letters of a court's name are not), and the box goes back to
    // the court it listed when the user leaves it, presses Escape or prints.
    if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo5"))) {
        roundCourt_ = new host::TypedValueGuard(
            courts->lineEdit(), [this](const QString& text) { return roundCourt(text).has_value(); },
            QStringLiteral("No hay ningún juzgado con ese nombre: elija el juzgado en la lista (los "
                           "juzgados se agregan en el Panel de Control)."),
            host::vbExclamation, kInforme);
        roundCourt_->setBecoming([this](const QString& text) { return beginsACourtsName(text); });
        // A court picked from the list is the box's court, as one typed and left is.
        connect(courts, &widgets::DataCombo::Click, this, [this] {
            if (roundCourt_) roundCourt_->hold();
        });
    }
    Load();
}

CaseFolderWindow::~CaseFolderWindow() {
    // The controls outlive this part of the window by a moment, and some report on the way out
    // (the court box, leaving the focus, raises a pick): none of their handlers may run on it.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

qint16 CaseFolderWindow::mode(Kind kind) const {
    return const_cast<CaseFolderWindow*>(this)->modeOf(kind);
}

qint16& CaseFolderWindow::modeOf(Kind kind) {
    switch (kind) {
    case Kind::Cedula:
        return ModoCedula;
    case Kind::Mandamiento:
        return ModoMandamiento;
    case Kind::Oficio:
        break;
    }
    return ModoOficio;
}

qint16& CaseFolderWindow::flagOf(Panel panel) {
    switch (panel) {
    case Panel::Cedula:
        return CedulaVisible;
    case Panel::Mandamiento:
        return MandamientoVisible;
    case Panel::Oficio:
        return OficioVisible;
    case Panel::Expedientes:
        return ExpedientesVisible;
    case Panel::Escritos:
        break;
    }
    return EscritosVisible;
}

QWidget* CaseFolderWindow::panelWidget(Panel panel) const {
    static const char* const names[] = {"xpFrame6", "xpFrame4", "xpFrame5", "xpFrame7", "xpFrame10"};
    return control<QWidget>(QString::fromLatin1(names[int(panel)]));
}

void CaseFolderWindow::say(const QString& message, int style) {
    (void)host::MessageBoxes::show(message, style, kInforme, this);
}

QPoint CaseFolderWindow::optionsPoint(int dx, int dy) const {
    QPoint at(host::twipsToPixels(dx), host::twipsToPixels(dy));
    if (auto* options = control<QWidget>(QStringLiteral("xpFrame3"))) at += options->pos();
    return mapToGlobal(at);
}

// ------------------------------------------------------------------------------------ load

void CaseFolderWindow::Load() {
    // A detail panel still on screen goes with its flag, so flags and panels stay in step.
    for (const Panel p : {Panel::Cedula, Panel::Mandamiento, Panel::Oficio, Panel::Expedientes})
        if (QWidget* w = panelWidget(p)) w->setVisible(false);
    ModoCedula = ModoMandamiento = ModoOficio = 0;
    CedulaVisible = MandamientoVisible = OficioVisible = ExpedientesVisible = 0;
    CargandoExpediente = 0;
    shownKey_ = {};
    shownWriting_.reset();
    listedCase_.reset();
    context().CargarEscritoActual = 0;
    const QDate today = host::Clock::today();
    for (const Kind kind : kKinds)
        for (const char* name : controlsOf(kind).dates)
            if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(name)))
                picker->setValue(today);

    loaded_ = false;
    const bool caseMode = context().ContextoCliente == 1;
    keepNoticesEditable(caseMode);
    auto* env = environment();
    if (!env) return;
    if (auto* b = control<QWidget>(QStringLiteral("XPButton4"))) b->setVisible(!caseMode);
    if (caseMode) {
        const std::optional<qint64> client = casefolder::clientNumber(context().ClienteActual);
        if (!client) {
            // Nothing half loaded: the lists stay empty and the window goes away once shown.
            for (const Kind kind : kKinds)
                if (auto* grid = control<widgets::DataGrid>(QString::fromLatin1(controlsOf(kind).grid)))
                    grid->bind(nullptr);
            if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) grid->bind(nullptr);
            say(QStringLiteral(
                    "No hay un cliente elegido: elija el cliente y su expediente antes de abrir la "
                    "carpeta."),
                host::vbCritical);
            closePending_ = true;
            if (isVisible()) QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        loadCase(*client, context().ExpedienteActual);
    } else {
        std::vector<UnreadableDates> unreadable;
        for (const Kind kind : kKinds) {
            (void)reopenNotices(kind, casefolder::noticesDueFrom(kind, today), true);
            if (auto rows = readUnreadable(*env, casefolder::noticesOfUnreadableDate(kind)))
                unreadable.push_back(*rows);
        }
        if (const QString note = unreadableNote(unreadable); !note.isEmpty()) say(note, host::vbExclamation);
        const Query writings = casefolder::allWritings();
        (void)data::ReopenRecordset(env->rsescrito(), writings.sql, writings.params);
        bindWritingsGrid();
    }
    loaded_ = true;
    refreshHighlights();
}

void CaseFolderWindow::keepNoticesEditable(bool editable) {
    noticesEditable_ = editable;
    for (const Kind kind : kKinds)
        keepNoticeEditable(kind, editable && modeOf(kind) != 0);
}

void CaseFolderWindow::keepNoticeEditable(Kind kind, bool editable) {
    // Over the whole firm the panels show notices and store none (their "Guardar" is the case's),
    // and a panel that shows no notice, none picked and none begun, has nothing its "Guardar" could
    // store: their boxes take no typing that no button could store.
    // (A themed box unlocks itself as it is laid out again: it is disabled instead.) The notes stay
    // enabled, read only, to be scrolled.
    const auto& k = controlsOf(kind);
    if (auto* notes = control<widgets::MultiLineTextBox>(QString::fromLatin1(k.notes)))
        notes->setReadOnly(!editable);
    std::vector<const char*> picks(std::begin(k.dates), std::end(k.dates));
    picks.push_back(k.court);
    for (const auto& [box, column] : k.checks)
        if (box) picks.push_back(box);
    for (const char* name : picks)
        if (auto* box = control<QWidget>(QString::fromLatin1(name))) box->setEnabled(editable);
    // Every themed box of the panel: the number, the amount, the frame under the notes.
    if (auto* panel = control<QWidget>(QString::fromLatin1(k.panel)))
        for (qkxp::XPText* box : panel->findChildren<qkxp::XPText*>())
            box->setEnabled(editable);
}

void CaseFolderWindow::loadCase(qint64 client, qint64 caseId) {
    auto* env = environment();
    if (!env) return;
    listedCase_ = caseId;
    for (const Kind kind : kKinds)
        (void)reopenNotices(kind, casefolder::noticesOfCase(kind, client, caseId), true);
    const Query writings = casefolder::writingsOfCase(QString::number(client), caseId);
    (void)data::ReopenRecordset(env->rsescrito(), writings.sql, writings.params);
    bindWritingsGrid();
}

bool CaseFolderWindow::reopenNotices(Kind kind, const Query& query, bool withCaptions) {
    data::Recordset* rs = recordsetOf(kind);
    if (!rs) return false;
    const bool ok = data::ReopenRecordset(*rs, query.sql, query.params).ok();
    bindNoticeGrid(kind, withCaptions);
    return ok;
}

void CaseFolderWindow::bindNoticeGrid(Kind kind, bool withCaptions) {
    const auto& k = controlsOf(kind);
    auto* grid = control<widgets::DataGrid>(QString::fromLatin1(k.grid));
    data::Recordset* rs = recordsetOf(kind);
    if (!grid || !rs) return;
    // A grid is never left over a recordset a failed query closed.
    grid->bind(rs->isOpen() ? rs : nullptr);
    followGrid(grid);
    if (!withCaptions || !rs->isOpen()) return;
    grid->setColumnCaption(0, QString::fromUtf8(k.numberCaption));
    grid->setColumnCaption(k.clientCaptionColumn, QStringLiteral("Cliente"));
    grid->setColumnCaption(10, QStringLiteral("Juzgado"));
}

void CaseFolderWindow::bindWritingsGrid() {
    auto* env = environment();
    auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"));
    if (!env || !grid) return;
    data::Recordset& rs = env->rsescrito();
    grid->bind(rs.isOpen() ? &rs : nullptr);
    followGrid(grid);
    if (!rs.isOpen()) return;
    grid->setColumnCaption(0, QStringLiteral("Tipo de Escrito"));
    grid->setColumnCaption(3, QStringLiteral("Fecha de Creacion"));
    grid->setColumnCaption(4, QStringLiteral("Fecha de Modificacion"));
    for (int c : {1, 2, 5, 6, 7, 8})
        grid->setColumnVisible(c, false);
}

void CaseFolderWindow::bindCaseGrid() {
    auto* env = environment();
    auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid4"));
    if (!env || !grid) return;
    data::Recordset& rs = env->rsexpediente();
    grid->bind(rs.isOpen() ? &rs : nullptr);
    followGrid(grid);
    if (!rs.isOpen()) return;
    grid->setColumnCaption(0, QStringLiteral("Cliente"));
    grid->setColumnCaption(5, QStringLiteral("Juzgado"));
}

void CaseFolderWindow::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    // The editor binds the writings grid again after a save, while this window is hidden.
    followGrids();
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

// The folder's only exit is its title bar's close box, which the keys do not reach: Escape, where no
// box or list took it for itself (a date given back, a list's drop-down closed), leaves the folder as
// the close box does, asking first about typing no "Guardar" stored.
void CaseFolderWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    DesignedWindow::keyPressEvent(event);
}

// ------------------------------------------------------------------------- panel switching

void CaseFolderWindow::hidePanel(Panel panel) {
    qint16& flag = flagOf(panel);
    if (flag != 1) return;
    QWidget* w = panelWidget(panel);
    if (panel == Panel::Escritos || !w) {
        if (w) w->setVisible(false);
    } else if (auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1"))) {
        const QPointer<CaseFolderWindow> self(this);
        effect->setWindowHandle(w);
        effect->Hide();
        if (!self) return;
    } else {
        w->setVisible(false);
    }
    flag = 0;
    refreshHighlights();
}

void CaseFolderWindow::switchTo(Panel panel) {
    static const std::map<Panel, std::array<Panel, 4>> order = {
        {Panel::Cedula, {Panel::Oficio, Panel::Mandamiento, Panel::Expedientes, Panel::Escritos}},
        {Panel::Mandamiento, {Panel::Oficio, Panel::Cedula, Panel::Expedientes, Panel::Escritos}},
        {Panel::Oficio, {Panel::Mandamiento, Panel::Cedula, Panel::Expedientes, Panel::Escritos}},
        {Panel::Expedientes, {Panel::Mandamiento, Panel::Cedula, Panel::Oficio, Panel::Escritos}},
        {Panel::Escritos, {Panel::Mandamiento, Panel::Cedula, Panel::Expedientes, Panel::Oficio}},
    };
    if (switching_++ == 0) qApp->installEventFilter(inputHold_);
    const QPointer<CaseFolderWindow> self(this);
    const auto release = qScopeGuard([this, self] {
        if (self && --switching_ == 0) qApp->removeEventFilter(inputHold_);
    });
    for (const Panel other : order.at(panel))
        hidePanel(other);
    qint16& flag = flagOf(panel);
    if (flag != 0) return;
    QWidget* w = panelWidget(panel);
    if (!w) return;
    auto* effect = control<widgets::WndShow>(QStringLiteral("WndShow1"));
    if (panel == Panel::Escritos || !effect) {
        w->setVisible(true);
        w->raise();
    } else {
        effect->setWindowHandle(w);
        effect->Show();
    }
    if (!self) return;
    flag = 1;
}

// ------------------------------------------------------------------------------- notices

void CaseFolderWindow::noticeSelected(Kind kind) {
    // The panel is filled again with the row picked: what the user typed there and has not stored
    // is asked about first; kept, the panel goes on showing its notice, the list its row.
    if (!mayDropTyping(int(kind), Dropping::Pick)) {
        data::Recordset* rs = recordsetOf(kind);
        const std::optional<qint64> shown = shownKey_[std::size_t(kind)];
        if (rs && rs->isOpen() && !(shown && rs->moveToKey(*shown))) standBeforeFirst(*rs);
        refreshHighlights();
        return;
    }
    ModoMandamiento = ModoOficio = ModoCedula = 0;
    // The panel takes the row before it slides in, so that it comes in showing it; the row is
    // highlighted once the panel is in place. An empty grid brings it in empty, with nothing to
    // save, rather than showing a notice picked before (perhaps of another case).
    data::Recordset* rs = recordsetOf(kind);
    if (rs && rs->isOpen() && rs->recordCount() > 0 && rs->currentRow() >= 0)
        fillNoticePanel(kind, *rs);
    else
        clearNoticePanel(kind);
    static const Panel panels[] = {Panel::Cedula, Panel::Mandamiento, Panel::Oficio};
    switchTo(panels[int(kind)]);
    refreshHighlights();
}

void CaseFolderWindow::fillNoticePanel(Kind kind, data::Recordset& rs) {
    const auto& k = controlsOf(kind);
    const auto& cols = casefolder::columnsOf(kind);
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(k.numberBox)))
        box->setText(text(rs.value(QString::fromLatin1(cols.numberColumn))));
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(k.amountBox)))
        box->setText(amountText(rs.value(QStringLiteral("monto"))));
    const char* const dateColumns[] = {"fechaentrega", "fechadiligencia", "fechadevolucion"};
    // A date the notice does not have shows empty, so that a save keeps it empty.
    for (int i = 0; i < 3; ++i)
        if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(k.dates[i])))
            picker->setValue(rs.value(QString::fromLatin1(dateColumns[i])).toDate());
    if (auto* court = control<widgets::DataCombo>(QString::fromLatin1(k.court)))
        court->setText(text(rs.value(QStringLiteral("jusgado"))));
    for (const auto& [box, column] : k.checks) {
        if (!box) continue;
        if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box)))
            check->setValue(rs.value(QString::fromLatin1(column)).toInt() == 0 ? 0 : 1);
    }
    if (auto* notes = control<widgets::MultiLineTextBox>(QString::fromLatin1(k.notes)))
        notes->setText(text(rs.value(QStringLiteral("notas"))));
    shownKey_[std::size_t(kind)] = rs.currentKey();
    shownRow_[std::size_t(kind)] = rs.currentRowAsRead();
    noticeBoxes_[std::size_t(kind)] = filledBoxesOf(kind);
    modeOf(kind) = 2;
    keepNoticeEditable(kind, noticesEditable_);
}

FilledBoxes CaseFolderWindow::filledBoxesOf(Kind kind) const {
    const auto& k = controlsOf(kind);
    FilledBoxes filled;
    for (const char* name : {k.numberBox, k.amountBox, k.dates[0], k.dates[1], k.dates[2], k.court, k.notes})
        filled.take(control<QWidget>(QString::fromLatin1(name)));
    for (const auto& [box, column] : k.checks)
        if (box) filled.take(control<QWidget>(QString::fromLatin1(box)));
    return filled;
}

void CaseFolderWindow::clearNoticePanel(Kind kind) {
    const auto& k = controlsOf(kind);
    for (const char* name : {k.numberBox, k.amountBox})
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name))) box->setText(QString());
    for (const char* name : k.dates)
        if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(name))) picker->clear();
    if (auto* court = control<widgets::DataCombo>(QString::fromLatin1(k.court))) court->setText(kAllCourts);
    for (const auto& [box, column] : k.checks)
        if (box)
            if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box))) check->setValue(0);
    if (auto* notes = control<widgets::MultiLineTextBox>(QString::fromLatin1(k.notes)))
        notes->setText(QString());
    shownKey_[std::size_t(kind)].reset();
    shownRow_[std::size_t(kind)] = {};
    noticeBoxes_[std::size_t(kind)].clear();
    // No notice to store from it: the panel takes typing once one is picked or begun.
    modeOf(kind) = 0;
    keepNoticeEditable(kind, false);
}

void CaseFolderWindow::newNotice(Kind kind) {
    // The panel is emptied for the new notice: the number, sum and dates typed there (a change the
    // user said "No" to) are asked about first.
    if (!mayDropTyping(int(kind), Dropping::New)) return;
    const auto& k = controlsOf(kind);
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(k.amountBox)))
        box->setText(QStringLiteral("0.00"));
    if (auto* notes = control<widgets::MultiLineTextBox>(QString::fromLatin1(k.notes)))
        notes->setText(context().AutosActual);
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(k.numberBox)))
        box->setText(context().NumExpedienteActual);
    modeOf(kind) = 1;
    keepNoticeEditable(kind, noticesEditable_);
    shownKey_[std::size_t(kind)].reset();
    shownRow_[std::size_t(kind)] = {};
    noticeBoxes_[std::size_t(kind)].clear();
    const QDate today = host::Clock::today();
    for (const char* name : k.dates)
        if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(name))) picker->setValue(today);
    refreshHighlights();
}

std::optional<qint64> CaseFolderWindow::clientOfCase(qint64 caseId) const {
    auto* env = environment();
    if (!env || caseId == 0) return std::nullopt;
    QVariant v;
    if (!env->queryValue(QStringLiteral("select carpetaid from expediente where autoexpediente = ?"),
                         {caseId}, &v)
             .ok() ||
        v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<courtnames::PickedCourt> CaseFolderWindow::courtNamed(const QString& court) {
    auto* env = environment();
    if (!env) return std::nullopt;
    // The court the user picked from the list, never the one of every court in another letter case.
    courtnames::PickedCourt picked;
    if (!courtnames::pickedCourt(*env, court, &picked).ok() ||
        picked.kind != courtnames::PickedCourt::Kind::Court)
        return std::nullopt;
    return picked;
}

void CaseFolderWindow::saveNotice(Kind kind) {
    const auto& k = controlsOf(kind);
    const auto& cols = casefolder::columnsOf(kind);
    data::Recordset* rs = recordsetOf(kind);
    qint16& mode = modeOf(kind);
    if (!rs) return;
    if (mode != 1 && mode != 2) {
        static const char* const none[] = {
            "No hay ninguna cédula elegida para modificar: elíjala en la lista o use \"Nueva Cedula\".",
            "No hay ningún mandamiento elegido para modificar: elíjalo en la lista o use \"Nuevo "
            "Mandamiento\".",
            "No hay ningún oficio elegido para modificar: elíjalo en la lista o use \"Nuevo Oficio\"."};
        say(QString::fromUtf8(none[int(kind)]), host::vbInformation);
        return;
    }

    // What the panel holds, checked before anything is asked or written: every box of a new notice,
    // and of a change the boxes the user changed since the notice was filled in, the only ones it
    // writes.
    const FilledBoxes noneFilled;
    const FilledBoxes& filled = mode == 1 ? noneFilled : noticeBoxes_[std::size_t(kind)];
    auto* numberBox = control<qkxp::XPText>(QString::fromLatin1(k.numberBox));
    auto* amountBox = control<qkxp::XPText>(QString::fromLatin1(k.amountBox));
    auto* courtBox = control<widgets::DataCombo>(QString::fromLatin1(k.court));
    auto* notesBox = control<widgets::MultiLineTextBox>(QString::fromLatin1(k.notes));
    if (!numberBox || !amountBox || !courtBox || !notesBox) return;
    const QString numberText = numberBox->text().trimmed();
    const std::optional<qint64> number =
        filled.changed(numberBox) ? casefolder::readNumber(numberText) : std::optional<qint64>(0);
    if (!number) {
        host::MessageBoxes::refuseBeside(numberBox,
                                         QStringLiteral("El número: ") +
                                             host::readNumber(numberText, host::NumberKind::CaseFile).problem,
                                         kInforme);
        return;
    }
    // A court numbers its notices from 1: a number of 0 typed, or none, is no number of a notice.
    if (*number == 0 && filled.changed(numberBox)) {
        host::MessageBoxes::refuseBeside(
            numberBox,
            numberText.isEmpty()
                ? QStringLiteral("Falta el número %1: escríbalo, por ejemplo 5.001.")
                      .arg(QString::fromUtf8(k.ofNoun))
                : QStringLiteral("El número: «%1» no es un número que dé un juzgado: escriba el %2, por "
                                 "ejemplo 5.001.")
                      .arg(numberText, QString::fromUtf8(k.ofNoun)),
            kInforme);
        return;
    }
    const QString amountTyped = amountBox->text().trimmed();
    double amount = 0;
    if (!amountTyped.isEmpty() && filled.changed(amountBox)) {
        // A cost may be nothing, never less.
        const host::AmountReading parsed =
            host::readAmount(amountTyped, host::AmountKind::Money, host::AmountSign::NotNegative);
        if (!parsed.value) {
            host::MessageBoxes::refuseBeside(
                amountBox, QStringLiteral("Costo de la diligencia: ") + parsed.problem, kInforme);
            return;
        }
        amount = *parsed.value;
    }
    // An empty date is stored as no date.
    QVariant dates[3];
    for (int i = 0; i < 3; ++i)
        if (auto* picker = control<widgets::DatePicker>(QString::fromLatin1(k.dates[i]));
            picker && !picker->isEmpty())
            dates[i] = picker->value();
    // A notice belongs to one court of the list: "De todos los Juzgados" is how the rounds ask for
    // every court, and a name of no court would leave the notice out of every court's round.
    const bool courtPicked = filled.changed(courtBox);
    const QString courtText = courtBox->text().trimmed();
    if (courtPicked && (courtText.isEmpty() || courtText == kAllCourts)) {
        say(QStringLiteral("Falta el juzgado %1: elíjalo en la lista \"Juzgado:\".")
                .arg(QString::fromUtf8(k.ofNoun)),
            host::vbCritical);
        return;
    }
    const std::optional<courtnames::PickedCourt> court =
        courtPicked ? courtNamed(courtText)
                    : std::optional<courtnames::PickedCourt>(courtnames::PickedCourt{});
    if (!court) {
        say(QStringLiteral("\"%1\" no es un juzgado de la lista: elija el juzgado %2 en la lista "
                           "\"Juzgado:\" (los juzgados se agregan en el Panel de Control).")
                .arg(courtText, QString::fromUtf8(k.ofNoun)),
            host::vbCritical);
        return;
    }
    QString notes = notesBox->text();

    std::optional<qint64> client;
    // The notice just added, keyed again as it was, is asked about before a second one is stored.
    if (mode == 1 && !mayStoreAgain(int(kind), QString::fromUtf8(k.aNoun))) return;
    if (mode == 1) {
        // The notice belongs to the case it is added to, with that case's own client.
        client = clientOfCase(context().ExpedienteActual);
        if (!client) client = casefolder::clientNumber(context().ClienteActual);
        if (!client) {
            say(QStringLiteral("No hay un expediente elegido al que agregar %1.")
                    .arg(QString::fromUtf8(k.noun)),
                host::vbCritical);
            return;
        }
        if (!rs->isOpen()) {
            const Query q = casefolder::noticesOfCase(kind, *client, context().ExpedienteActual);
            if (!data::ReopenRecordset(*rs, q.sql, q.params).ok()) return;
        }
    } else {
        // The row the panel shows, found again by its key however the shared list moved since; the
        // question names it as the file holds it.
        static const char* const gone[] = {
            "La cédula que muestra el panel ya no existe en la base: otro usuario pudo haberla eliminado. "
            "No se guardó nada.",
            "El mandamiento que muestra el panel ya no existe en la base: otro usuario pudo haberlo "
            "eliminado. No se guardó nada.",
            "El oficio que muestra el panel ya no existe en la base: otro usuario pudo haberlo eliminado. No "
            "se guardó nada."};
        if (!standOnShownNotice(kind)) {
            say(QString::fromUtf8(gone[int(kind)]), host::vbCritical);
            return;
        }
        // Enter after typing the next notice over the one just saved must not write it over: the
        // question names both numbers and has "No" ready.
        const QString stored = rs->value(QString::fromLatin1(cols.numberColumn)).toString();
        if (!askToChange(QString::fromUtf8(k.storedRow).arg(stored), stored,
                         filled.changed(numberBox) ? std::optional<QString>(QString::number(*number))
                                                   : std::nullopt,
                         kModificacion, this))
            return;
        // The question waited for the user: the notice is found again before it is written.
        if (!standOnShownNotice(kind)) {
            say(QString::fromUtf8(gone[int(kind)]), host::vbCritical);
            return;
        }
    }

    auto* env = environment();
    // The court picked is read again as the notice is stored, under the write lock: a rename another
    // copy made meanwhile (while the question waited) gives it the court's name of now, so that no
    // notice is stored under a name no court of the list has.
    courtnames::PickedCourt courtNow;
    courtNow.kind = courtnames::PickedCourt::Kind::Court;
    // The notes are a long text: notes another copy changed since the notice was picked, and that
    // this user changed too, are not written over without asking.
    app::LongTextCheck longTexts(mode == 2 ? shownRow_[std::size_t(kind)] : data::RowAsRead());
    std::optional<app::LongTextCheck::Overwrite> overwrite;
    const auto write = [&]() -> data::DbResult {
        overwrite.reset();
        if (courtPicked)
            if (auto r = courtnames::pickedCourtNow(*env, *court, &courtNow);
                !r.ok() || courtNow.kind != courtnames::PickedCourt::Kind::Court)
                return r;
        if (mode == 2 && filled.changed(notesBox)) {
            if (auto r = rs->rereadCurrentRow(); !r.ok()) return r;
            overwrite = longTexts.overwrite({{QStringLiteral("notas"), notes}},
                                            [rs](const QString& column) { return rs->value(column); });
            if (overwrite) return {};
        }
        if (mode == 1)
            if (auto r = rs->addNew(); !r.ok()) return r;
        std::vector<BoxWrite> writes = {{numberBox, QString::fromLatin1(cols.numberColumn), *number},
                                        {amountBox, QStringLiteral("monto"), amount}};
        const char* const dateColumns[] = {"fechaentrega", "fechadiligencia", "fechadevolucion"};
        for (int i = 0; i < 3; ++i)
            writes.push_back({control<QWidget>(QString::fromLatin1(k.dates[i])),
                              QString::fromLatin1(dateColumns[i]), dates[i]});
        for (const auto& [box, column] : k.checks)
            if (box)
                if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box)))
                    writes.push_back({check, QString::fromLatin1(column), check->value() != 0 ? -1 : 0});
        writes.push_back({notesBox, QStringLiteral("notas"), notes});
        writes.push_back({courtBox, QStringLiteral("iddepto"), courtNow.department});
        writes.push_back({courtBox, QStringLiteral("jusgado"), courtNow.name});
        if (auto r = filled.setChanged(*rs, writes); !r.ok()) return r;
        if (mode == 1) {
            if (auto r = rs->setValue(QString::fromLatin1(cols.clientColumn), *client); !r.ok()) return r;
            if (auto r = rs->setValue(QStringLiteral("expediente"), context().ExpedienteActual); !r.ok())
                return r;
        }
        // A change writes the boxes the user changed since the notice was picked: a field another
        // copy of the program stored meanwhile keeps its value, and one that shows otherwise than it
        // is stored (a court in other letters, an empty amount) is not written back.
        return mode == 1 ? rs->update() : rs->update(shownRow_[std::size_t(kind)]);
    };
    data::DbResult written;
    for (;;) {
        written = env->transaction(write);
        if (!written.ok() || !overwrite) break;
        const app::LongTextChoice choice =
            longTexts.ask(this, QStringLiteral("las notas ") + QString::fromUtf8(k.ofNoun), *overwrite);
        if (choice == app::LongTextChoice::Cancel) return;
        // Taken, the other copy's notes stay and the panel shows them once the rest is stored.
        if (choice == app::LongTextChoice::TakeStored) notes = overwrite->stored.toString();
    }
    if (!written.ok()) {
        if (rs->isEditing()) rs->cancelUpdate();
        say(QStringLiteral("No se pudo guardar %1; nada se modificó.\n\n%2")
                .arg(QString::fromUtf8(k.noun), written.message()),
            host::vbCritical);
        return;
    }
    if (courtNow.kind != courtnames::PickedCourt::Kind::Court) {
        say(QStringLiteral("El juzgado \"%1\" ya no está en la lista (otro usuario lo eliminó mientras "
                           "tanto): elija el juzgado %2 en la lista \"Juzgado:\". No se guardó nada.")
                .arg(court->name, QString::fromUtf8(k.ofNoun)),
            host::vbCritical);
        return;
    }
    // The panel shows the notice as the file now holds it, an added one too (its amount in pesos and
    // cents, as every sum of money shows).
    if (rs->rereadCurrentRow().ok()) fillNoticePanel(kind, *rs);
    shownKey_[std::size_t(kind)] = rs->currentKey();
    shownRow_[std::size_t(kind)] = rs->currentRowAsRead();
    mode = 2;
    refreshHighlights();
}

bool CaseFolderWindow::standOnShownNotice(Kind kind) {
    data::Recordset* rs = recordsetOf(kind);
    auto* env = environment();
    const std::optional<qint64> key = shownKey_[std::size_t(kind)];
    if (!rs || !env || !key) return false;
    // Oficios have a number of their own; cédulas and mandamientos are found by their row id.
    const QString table = QString::fromLatin1(casefolder::columnsOf(kind).table);
    const QString keyColumn = kind == Kind::Oficio ? QStringLiteral("autoofi") : QStringLiteral("rowid");
    if (!stillStored(*env, table, keyColumn, *key)) return false;
    if (rs->isOpen() && (rs->currentKey() == key || rs->moveToKey(*key))) return true;
    if (!data::ReopenRecordset(*rs, QStringLiteral("select * from %1 where %2 = ?").arg(table, keyColumn),
                               {*key})
             .ok())
        return false;
    bindNoticeGrid(kind, true);
    return rs->moveToKey(*key);
}

void CaseFolderWindow::openWriting(Kind panel) {
    auto* env = environment();
    if (!env || !env->rsoficio().isOpen()) return;
    // Only the oficio panel answers an oficio: the one it shows.
    context().OficioRelacionado =
        panel == Kind::Oficio && ModoOficio == 2 ? shownKey_[std::size_t(Kind::Oficio)].value_or(0) : 0;
    makeNoticeCaseCurrent(panel);
    context().CarpetaVuelveAClientes = 1;
    // The editor reads the context set here; it finds the case's writings current in rsescrito.
    QWidget* editor = Modules::window(QStringLiteral("frmMDIParent"), this);
    if (!editor) return;
    Modules::show(editor, this);
    context().OrigenEditor = 2;
}

void CaseFolderWindow::makeNoticeCaseCurrent(Kind kind) {
    // The editor stores the writing under the context's client and case: a panel that shows a
    // notice (of any client, in the firm-wide lists) hands over that notice's own case.
    data::Recordset* rs = recordsetOf(kind);
    const std::optional<qint64> key = shownKey_[std::size_t(kind)];
    if (mode(kind) != 2 || !key || !rs || !(rs->currentKey() == key || rs->moveToKey(*key))) return;
    const QVariant caseId = rs->value(QStringLiteral("expediente"));
    const QVariant client = rs->value(QString::fromLatin1(casefolder::columnsOf(kind).clientColumn));
    if (caseId.isNull() || client.isNull()) return;
    Context& c = context();
    c.ExpedienteActual = caseId.toLongLong();
    c.ClienteActual = QString::number(clientOfCase(c.ExpedienteActual).value_or(client.toLongLong()));
    auto* env = environment();
    QVariant title, number;
    if (env &&
        env->queryValue(QStringLiteral("select descripcion from expediente where autoexpediente = ?"),
                        {c.ExpedienteActual}, &title)
            .ok() &&
        env->queryValue(QStringLiteral("select numexpediente from expediente where autoexpediente = ?"),
                        {c.ExpedienteActual}, &number)
            .ok()) {
        c.AutosActual = text(title);
        c.NumExpedienteActual = text(number);
    }
}

// ------------------------------------------------------------------------ case-file panel

std::optional<std::optional<qint64>> CaseFolderWindow::clientOfMode() {
    if (context().ContextoCliente != 1) return std::optional<qint64>();
    const std::optional<qint64> client = casefolder::clientNumber(context().ClienteActual);
    if (!client) {
        say(QStringLiteral("No hay un cliente elegido: no se pueden listar sus expedientes."),
            host::vbCritical);
        return std::nullopt;
    }
    return client;
}

void CaseFolderWindow::reopenCases(const Query& query) {
    auto* env = environment();
    if (!env) return;
    // The boxes below the list are its search boxes until a case is picked: the list comes with
    // none highlighted, so that no row looks picked while they show something else.
    if (data::ReopenRecordset(env->rsexpediente(), query.sql, query.params).ok())
        standBeforeFirst(env->rsexpediente());
    bindCaseGrid();
}

void CaseFolderWindow::caseSearch(CaseCriterion criterion, const QString& typed) {
    if (CargandoExpediente == 1) return;
    const auto client = clientOfMode();
    if (!client) return;
    reopenCases(casefolder::casesContaining(criterion, typed, *client));
}

void CaseFolderWindow::caseDateSearch() {
    if (CargandoExpediente == 1) return;
    const auto client = clientOfMode();
    auto* picker = control<widgets::DatePicker>(QStringLiteral("DTPicker10"));
    if (!client || !picker) return;
    // An erased date, as an emptied text box, lists every case file of the mode.
    reopenCases(picker->isEmpty() ? casefolder::allCases(*client)
                                  : casefolder::casesStartedOn(picker->value(), *client));
}

void CaseFolderWindow::courtBoxActivated() {
    auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo4"));
    if (!courts) return;
    // The box reports a court as picked when the focus leaves it holding a court's name, even one
    // the user never touched: only a court given by the user lists the court's case files.
    if (!courts->hasFocus() && courts->text() == courtSettled_) return;
    caseCourtSearch();
}

void CaseFolderWindow::caseCourtSearch() {
    if (CargandoExpediente == 1) return;
    const auto client = clientOfMode();
    auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo4"));
    if (!client || !courts) return;
    courtSettled_ = courts->text();
    reopenCases(casefolder::casesOfCourt(courts->text(), *client));
}

void CaseFolderWindow::showCaseFiles() {
    switchTo(Panel::Expedientes);
    listAllCases();
}

void CaseFolderWindow::listAllCases() {
    const auto client = clientOfMode();
    if (!client) return;
    reopenCases(casefolder::allCases(*client));
}

void CaseFolderWindow::listCasesToReturn() {
    const auto client = clientOfMode();
    if (!client) return;
    auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo4"));
    const QString court = courts ? courts->text() : kAllCourts;
    reopenCases(casefolder::casesToReturn(court == kAllCourts ? QString() : court, *client));
}

void CaseFolderWindow::printCases() {
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("expediente"));
    if (!layout || !stampFirmHeader(*layout, QStringLiteral("reportHeader"))) return;
    report::Reports::show(*layout);
}

bool CaseFolderWindow::stampFirmHeader(report::ReportLayout& layout, const QString& section) {
    // A print without the firm's record would go out with a blank header: refused, as the
    // listings menus refuse it.
    auto* env = environment();
    if (!env) return false;
    data::Recordset& firm = env->rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) return false; // the data environment has told the user
    if (firm.recordCount() == 0) {
        say(QStringLiteral(
                "No se encontraron los datos del estudio: cárguelos en el Panel de Control antes de "
                "imprimir."),
            host::vbCritical);
        return false;
    }
    if (!report::StampFirmHeader(layout, section)) {
        say(QStringLiteral("No se pudieron leer los datos del estudio para el informe."), host::vbCritical);
        return false;
    }
    return true;
}

void CaseFolderWindow::caseSelected() {
    auto* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsexpediente();
    if (!rs.isOpen() || rs.recordCount() == 0 || rs.currentRow() < 0) return;
    {
        // The boxes take the case without searching; the guard is down again whatever they do.
        CargandoExpediente = 1;
        struct Lower {
            qint16& flag;
            ~Lower() { flag = 0; }
        } lower{CargandoExpediente};
        if (auto* box = control<qkxp::XPText>(QStringLiteral("XPText13")))
            box->setText(text(rs.value("APELLNOM")));
        if (auto* picker = control<widgets::DatePicker>(QStringLiteral("DTPicker10")))
            picker->setValue(rs.value("fechainicio").toDate());
        if (auto* box = control<qkxp::XPText>(QStringLiteral("XPText12")))
            box->setText(text(rs.value("autoexpediente")));
        if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo4"))) {
            courts->setText(text(rs.value("jusgado")));
            courtSettled_ = courts->text();
        }
        if (auto* box = control<qkxp::XPText>(QStringLiteral("XPText16")))
            box->setText(text(rs.value("numexpediente")));
        if (auto* title = control<widgets::MultiLineTextBox>(QStringLiteral("Text4")))
            title->setText(text(rs.value("descripcion")));
    }
    const qint64 client = rs.value("carpetaid").toLongLong();
    const qint64 caseId = rs.value("autoexpediente").toLongLong();
    context().AutosActual = text(rs.value("descripcion"));
    context().NumExpedienteActual = text(rs.value("numexpediente"));
    context().ExpedienteActual = caseId;
    // The picked case comes with its own client: a writing or notice made for it now is stored
    // under that client, not under one another window left behind.
    context().ClienteActual = QString::number(client);
    loadCase(client, caseId);
    refreshHighlights();
}

// --------------------------------------------------------------------------- options panel

void CaseFolderWindow::searchByNumber(Kind kind) {
    auto* box = control<qkxp::XPText>(QString::fromLatin1(controlsOf(kind).searchBox));
    if (!box) return;
    (void)reopenNotices(kind, casefolder::noticesByNumber(kind, box->text()), false);
}

void CaseFolderWindow::printListing(Kind kind) {
    const auto& k = controlsOf(kind);
    if (context().ContextoCliente == 1) {
        // The notices the grid lists, those of the case.
        report::ReportLayout* layout = report::Reports::layout(QString::fromLatin1(k.layout));
        if (!layout || !stampFirmHeader(*layout, QStringLiteral("PageHeader"))) return;
        report::Reports::show(*layout);
        return;
    }
    // The listings menu of its kind; the command takes the global point where it pops up.
    (void)Modules::run(QString::fromLatin1(k.menu), {optionsPoint(2220, k.menuDy)}, this);
}

void CaseFolderWindow::openCourtRound() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame8"))) {
        panel->setVisible(true);
        panel->raise();
    }
    if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo5")))
        context().JuzgadoListado = courts->text();
}

std::optional<QString> CaseFolderWindow::roundCourt(const QString& text) {
    if (text.trimmed().isEmpty()) return QString();
    auto* env = environment();
    if (!env) return std::nullopt;
    courtnames::PickedCourt picked;
    if (!courtnames::pickedCourt(*env, text, &picked).ok()) return std::nullopt;
    switch (picked.kind) {
    case courtnames::PickedCourt::Kind::Court:
        return picked.name;
    case courtnames::PickedCourt::Kind::AllCourts:
        return QString();
    case courtnames::PickedCourt::Kind::None:
        break;
    }
    return std::nullopt;
}

bool CaseFolderWindow::beginsACourtsName(const QString& text) {
    auto* env = environment();
    std::vector<courtnames::Court> list;
    if (!env || !courtnames::courts(*env, &list).ok()) return false;
    const QString begun = data::names::key(text);
    if (data::names::key(kAllCourts).startsWith(begun)) return true;
    return std::any_of(list.begin(), list.end(), [&begun](const courtnames::Court& court) {
        return data::names::key(court.name).startsWith(begun);
    });
}

void CaseFolderWindow::courtPicked() {
    auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo5"));
    if (!courts) return;
    // A name that is no court lists nothing in place of the court listed: the lists stay, and the
    // note beside the box says why.
    const std::optional<QString> court = roundCourt(courts->text());
    if (!court) return;
    for (const Kind kind : kKinds)
        (void)reopenNotices(kind, casefolder::noticesOfCourt(kind, *court), true);
    context().JuzgadoListado = courts->text();
}

void CaseFolderWindow::printCourtRound() {
    // A court box left on a name that is no court goes back to the court listed, and says so:
    // nothing is printed for a name that would list nothing.
    if (roundCourt_ && !roundCourt_->settle()) return;
    if (auto* courts = control<widgets::DataCombo>(QStringLiteral("DataCombo5")))
        context().JuzgadoListado = courts->text();
    if (auto* departments = control<widgets::DataCombo>(QStringLiteral("DataCombo6")))
        context().DepartamentoListado = departments->text();
    // The court-round menu reads xpCheckBox8, DataCombo6 and JuzgadoListado of this window.
    (void)Modules::run(QStringLiteral("jusga"), {optionsPoint(2000, 680)}, this);
}

void CaseFolderWindow::closeCourtRound() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame8"))) panel->setVisible(false);
}

// -------------------------------------------------------------------------------- writings

void CaseFolderWindow::writingSelected() {
    switchTo(Panel::Escritos);
    auto* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsescrito();
    shownWriting_ = rs.isOpen() ? rs.currentKey() : std::nullopt;
    refreshHighlights();
    if (!rs.isOpen() || rs.currentRow() < 0) return;
    if (auto* label = control<widgets::Label>(QStringLiteral("Label32")))
        label->setText(QStringLiteral("Tipo: ") + text(rs.value("tipo")));
    if (auto* label = control<widgets::Label>(QStringLiteral("Label34")))
        label->setText(QStringLiteral("Creado el: ") + host::formatDate(rs.value("fecha").toDate()));
    if (rs.recordCount() == 0) return;
    getrecord2();
}

void CaseFolderWindow::getrecord2() {
    auto* viewer = control<wordproc::WpTextControl>(QStringLiteral("WpTextControl1"));
    auto* env = environment();
    if (!viewer || !env) return;
    const QVariant detail = env->rsescrito().value(QStringLiteral("detalle"));
    if (detail.isNull() || detail.toString().isEmpty()) {
        // A writing with no rich text (one brought over from the old system) shows its plain copy.
        viewer->setText(env->rsescrito().value(QStringLiteral("detalle2")).toString());
        return;
    }
    // The writing's rich text, one byte per character in the Windows code page.
    const QString rtf = detail.toString();
    QByteArray bytes;
    bytes.reserve(rtf.size());
    for (const QChar ch : rtf) {
        const int b = wordproc::unicodeToCp1252(ch.unicode());
        bytes.append(char(b < 0 ? '?' : b));
    }
    if (!viewer->loadFromBytes(bytes, wordproc::WpFormatRtf)) return;
    viewer->refresh();
}

void CaseFolderWindow::closeWritings() {
    if (auto* viewer = control<QWidget>(QStringLiteral("xpFrame10"))) viewer->setVisible(false);
    EscritosVisible = 0;
    refreshHighlights();
}

bool CaseFolderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->objectName() == QLatin1String("DataCombo4"))
        if (auto* courts = qobject_cast<widgets::DataCombo*>(watched)) courtSettled_ = courts->text();
    if (event->type() == QEvent::ContextMenu) {
        // Shift+F10 or the Menu key on the writings list: the same menu, at the row the keys
        // stand on.
        auto* writings = control<widgets::DataGrid>(QStringLiteral("DataGrid5"));
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (writings && (watched == writings || watched == writings->viewport()) &&
            menu->reason() == QContextMenuEvent::Keyboard) {
            (void)Modules::run(QStringLiteral("editorlegal"), {menu->globalPos()}, this);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* writings = control<widgets::DataGrid>(QStringLiteral("DataGrid5"));
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The right button released over the writings list pops up the menu of the editor.
        if (writings && watched == writings->viewport() && mouse->button() == Qt::RightButton) {
            (void)Modules::run(QStringLiteral("editorlegal"), {mouse->globalPosition().toPoint()}, this);
            return true;
        }
        // A grid with no rows has no row to click, yet its click is the row selection that brings
        // the kind's panel in (with its new button) or opens the viewer.
        if (mouse->button() == Qt::LeftButton) {
            const auto rowsIn = [](const widgets::DataGrid* grid) {
                const data::Recordset* rs = grid->recordset();
                return rs && rs->isOpen() ? rs->recordCount() : 0;
            };
            for (const Kind kind : kKinds) {
                auto* grid = control<widgets::DataGrid>(QString::fromLatin1(controlsOf(kind).grid));
                if (grid && watched == grid->viewport() && rowsIn(grid) == 0) noticeSelected(kind);
            }
            if (writings && watched == writings->viewport() && rowsIn(writings) == 0) writingSelected();
        }
    }
    return DesignedWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------ highlights

std::array<widgets::DataGrid*, 5> CaseFolderWindow::grids() const {
    return {control<widgets::DataGrid>(QStringLiteral("DataGrid1")),
            control<widgets::DataGrid>(QStringLiteral("DataGrid2")),
            control<widgets::DataGrid>(QStringLiteral("DataGrid3")),
            control<widgets::DataGrid>(QStringLiteral("DataGrid4")),
            control<widgets::DataGrid>(QStringLiteral("DataGrid5"))};
}

bool CaseFolderWindow::showsCurrentRowOf(const widgets::DataGrid* grid) const {
    const data::Recordset* rs = grid ? grid->recordset() : nullptr;
    if (!rs || !rs->isOpen() || rs->currentRow() < 0) return false;
    const auto all = grids();
    for (const Kind kind : kKinds)
        if (grid == all[std::size_t(kind)]) {
            // The panel's flag says it is in place: a panel that slides away or is covered
            // takes the highlight with it.
            static const Panel panels[] = {Panel::Cedula, Panel::Mandamiento, Panel::Oficio};
            const std::optional<qint64> key = shownKey_[std::size_t(kind)];
            return const_cast<CaseFolderWindow*>(this)->flagOf(panels[int(kind)]) == 1 && mode(kind) == 2 &&
                   key && rs->currentKey() == key;
        }
    if (grid == all[3])
        return listedCase_ && rs->value(QStringLiteral("autoexpediente")).toLongLong() == *listedCase_;
    return EscritosVisible == 1 && shownWriting_ && rs->currentKey() == shownWriting_;
}

void CaseFolderWindow::refreshHighlight(widgets::DataGrid* grid) {
    QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!selection || !grid->gridModel()) return;
    {
        // The grid's current index stays on the recordset's row, highlighted or not: the arrow
        // keys move from there to another row, which the grid then picks.
        const QSignalBlocker block(selection);
        const data::Recordset* rs = grid->recordset();
        const int row = rs && rs->isOpen() ? rs->currentRow() : -1;
        if (row < 0)
            selection->clear();
        else
            selection->setCurrentIndex(grid->gridModel()->index(row, 0),
                                       showsCurrentRowOf(grid)
                                           ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                           : QItemSelectionModel::Clear);
    }
    grid->viewport()->update();
}

void CaseFolderWindow::refreshHighlights() {
    for (widgets::DataGrid* grid : grids())
        refreshHighlight(grid);
}

void CaseFolderWindow::followGrid(widgets::DataGrid* grid) {
    const auto all = grids();
    const auto at = std::find(all.begin(), all.end(), grid);
    if (!grid || at == all.end() || !grid->gridModel()) return;
    QPointer<QAbstractItemModel>& followed = followed_[std::size_t(at - all.begin())];
    if (followed == grid->gridModel()) return;
    followed = grid->gridModel();
    // The grid moves its highlight to the recordset's current row (another window's move, a
    // reopen); these run after it and keep the highlight on the shown row only.
    connect(grid->gridModel(), &data::RecordsetTableModel::currentRowChanged, this,
            [this, grid] { refreshHighlight(grid); });
    connect(grid->gridModel(), &QAbstractItemModel::modelReset, this,
            [this, grid] { refreshHighlight(grid); });
    refreshHighlight(grid);
}

void CaseFolderWindow::followGrids() {
    for (widgets::DataGrid* grid : grids())
        followGrid(grid);
}

// --------------------------------------------------------------------------- registration

void registerCaseFolder() {
    Modules::addWindow(QStringLiteral("Form5"), [] { return new CaseFolderWindow(); });
}

} // namespace app
