#include "ClientsWindow.h"

#include "ClientStore.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "courts/CourtNames.h"
#include "data/DataEnvironment.h"
#include "forms/ChangeQuestions.h"
#include "forms/GridSelection.h"
#include "forms/LongTexts.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "mail/MailSender.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"
#include "wordproc/Registration.h"
#include "wordproc/WpTextControl.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

static void initClientResources() {
    Q_INIT_RESOURCE(clients);
}

namespace app {

namespace {

using clients::Query;

// Titles of the window's message boxes, as the firm knows them.
const QString kInforme = QStringLiteral("   Informe del sistema");
const QString kInformeSinBlancos = QStringLiteral("Informe del sistema");
// The court of the pick lists that stands for every court in the rounds: no case file's court.
const QString& kAllCourts = courtnames::kAllCourts;
const QString kModificacion = QStringLiteral("Modificación de Registro");
// A row deleted is gone: "No" is ready.
const host::Question kDelete{"Clientes: eliminar un cliente o un expediente",
                             host::Question::YesNo,
                             host::vbNo,
                             {{host::vbYes, host::Loses::Stored}}};

data::DataEnvironment* environment() {
    return data::DataEnvironment::hasCurrent() ? &data::DataEnvironment::current() : nullptr;
}

bool hasRow(const data::Recordset& rs) {
    return rs.isOpen() && !rs.bof() && !rs.eof();
}
// Whether the client list stands on the client picked: a new list, or a search, picks none.
bool standsOnClient(const data::Recordset& clients, qint64 picked) {
    return picked != 0 && hasRow(clients) &&
           clients.value(QStringLiteral("autoinscrip")).toLongLong() == picked;
}
bool isEmpty(const data::Recordset& rs) {
    return !rs.isOpen() || (rs.bof() && rs.eof());
}

// A date for a column: a picker left empty stores no date (null), never today.
QVariant storedDate(const QDate& d) {
    return d.isValid() ? QVariant(d) : QVariant();
}

bool isShown(const QWidget* w) {
    return w && !w->isHidden();
}

data::DbResult reopen(data::Recordset& rs, const Query& q) {
    return data::ReopenRecordset(rs, q.sql, q.params);
}

void tell(const QString& text, int style, const QString& title, QWidget* parent) {
    host::MessageBoxes::show(text, style, title, parent);
}

// A question before a delete that takes other records with it: "No" is the default button, so an
// Enter pressed out of habit never deletes.
bool askBeforeDeleting(const QString& text, QWidget* parent) {
    return kDelete.ask(text, QStringLiteral("Eliminacion de Registro"), parent) == host::vbYes;
}

// The record panel's text boxes and their columns, in the order every routine handles them.
struct Field {
    const char* box;
    const char* column;
};
constexpr Field kFields[] = {
    {"XPText13", "inscrip"},  {"XPText1", "apellido"}, {"XPText2", "nombre"},  {"XPText3", "Dir"},
    {"XPText8", "localidad"}, {"XPText5", "tel"},      {"XPText11", "cel"},    {"XPText6", "fax"},
    {"XPText7", "EMAIL"},     {"XPText19", "doct"},    {"XPText20", "docnum"}, {"XPText12", "cp"},
    {"XPText10", "prov"},     {"XPText9", "Pais"},
};

// The case panel's place among the window's record panels (recordPanelsOf("Form2")).
constexpr int kCasePanel = 1;

// Defaults of a new client, by box.
QString defaultText(const char* box) {
    const QLatin1String b(box);
    if (b == QLatin1String("XPText7")) return QStringLiteral("@");
    if (b == QLatin1String("XPText20")) return QStringLiteral("0");
    if (b == QLatin1String("XPText12")) return QStringLiteral("7109");
    if (b == QLatin1String("XPText10")) return QStringLiteral("Bs.As");
    if (b == QLatin1String("XPText9")) return QStringLiteral("Argentina");
    return {};
}

void setClientCaptions(widgets::DataGrid* grid) {
    const char* captions[] = {"Inscripcion", "Apellido", "Nombre", "Dir", "Localidad"};
    for (int i = 0; i < 5; ++i)
        grid->setColumnCaption(i, QString::fromLatin1(captions[i]));
}

// The grid keeps its captions however it was filled: by a search, a list, a save or one that found
// nobody.
void bindWithClientCaptions(widgets::DataGrid* grid, data::Recordset& rs) {
    if (!grid) return;
    grid->bind(&rs);
    if (rs.isOpen()) setClientCaptions(grid);
}

// The selected client lives as long as the program, as the window's own variable did.
qint64& selectedClient() {
    static qint64 id = 0;
    return id;
}

QString dataFolder(data::DataEnvironment& env) {
    return QFileInfo(env.Connection1().path()).absolutePath();
}

QString registerOwnControls() {
    static const bool done = [] {
        initClientResources();
        registerAllControls();
        wordproc::registerControls();
        return true;
    }();
    (void)done;
    return QStringLiteral(":/forms/Form2.json");
}

void setVisibleOn(QWidget* window, const char* name, bool visible) {
    if (QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(visible);
}

// Several-line boxes: lines end in CR LF in the database, as the firm's stored texts always did.
QString memoText(const widgets::MultiLineTextBox* box) {
    QString t = box->text();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}
const QString kCaseGone = QStringLiteral(
    "El expediente elegido ya no existe en la base: otro usuario pudo haberlo eliminado. No se modificó "
    "nada.");

// A case file as a question names it: its court's number and its title, as the row holds them.
// "el cliente Nº 30111222 (TESTA ANA)", as the row was read.
QString clientNamed(const data::RowAsRead& row) {
    const QString name = QStringLiteral("%1 %2")
                             .arg(row.value(QStringLiteral("apellido")).toString().simplified(),
                                  row.value(QStringLiteral("nombre")).toString().simplified())
                             .simplified();
    const QString number = row.value(QStringLiteral("inscrip")).toString().simplified();
    return QStringLiteral("el cliente Nº %1")
               .arg(number.isEmpty() ? QStringLiteral("(sin número)") : number) +
           (name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name));
}

QString caseNamed(const data::Recordset& rs) {
    QString title = rs.value(QStringLiteral("descripcion")).toString().simplified();
    if (title.size() > 60) title = title.left(57) + QStringLiteral("...");
    return QStringLiteral("Nº %1 \"%2\"").arg(rs.value(QStringLiteral("numexpediente")).toString(), title);
}

void setMemoText(widgets::MultiLineTextBox* box, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(text);
}

} // namespace

qint64 ClientsWindow::memoriainscrip() {
    return selectedClient();
}

void ClientsWindow::setMemoriainscrip(qint64 id) {
    selectedClient() = id;
}

int ClientsWindow::panelTopTwips(int value) {
    return int(std::lround(-double(value) / 2.5));
}

ClientsWindow::ClientsWindow(QWidget* parent) : DesignedWindow(registerOwnControls(), parent) {
    centreWhenShown();
    connectControls();
    // The load.
    expedientenuevo = 0;
    context().CuentaNueva = 0;
    const QDate today = host::Clock::today();
    for (const char* name : {"DTPicker3", "DTPicker2", "DTPicker4", "DTPicker5"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->setValue(today);
    // A case's dates and a client's date of birth may be unknown: the user may erase them, and an
    // empty box stores no date. The period search needs both of its dates.
    for (const char* name : {"DTPicker3", "DTPicker2", "DTPicker1"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->setEmptyAllowed(true);
    // No client is shown yet, so no date of birth either.
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) p->clear();
    setUpScroll();
    if (auto* box = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) box->setValue(1);
    trabatodo();
}

void ClientsWindow::connectControls() {
    auto click = [this](const char* name, auto handler) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton3", &ClientsWindow::newClient);
    click("XPButton4", &ClientsWindow::saveClient);
    click("XPButton8", &ClientsWindow::deleteClient);
    click("XPButton9", &ClientsWindow::salir);
    click("XPButton10", &ClientsWindow::openCasePanel);
    click("XPButton11", &ClientsWindow::newCase);
    click("XPButton6", &ClientsWindow::saveCase);
    click("XPButton16", &ClientsWindow::deleteCase);
    click("XPButton17", &ClientsWindow::allCases);
    click("XPButton14", &ClientsWindow::leaveCasePanel);
    click("XPButton31", &ClientsWindow::addRelation);
    click("XPButton32", &ClientsWindow::deleteRelation);
    click("XPButton19", &ClientsWindow::clientWritings);
    click("XPButton20", [this] { moveWriting(0); });
    click("XPButton23", [this] { moveWriting(1); });
    click("XPButton24", [this] { moveWriting(2); });
    click("XPButton22", [this] { moveWriting(3); });
    click("XPButton25", &ClientsWindow::printWriting);
    click("XPButton21", &ClientsWindow::closeWritings);
    click("XPButton26", &ClientsWindow::showPeriodPanel);
    click("XPButton27", [this] { periodSearch(false); });
    click("XPButton28", [this] { periodSearch(true); });
    click("XPButton7", [this] { clientListing(0); });
    click("XPButton1", [this] { clientListing(1); });
    click("XPButton2", [this] { clientListing(2); });
    click("XPButton15", &ClientsWindow::printCases);
    click("XPButton12", &ClientsWindow::openCaseFolder);
    click("XPButton5", &ClientsWindow::openLedger);
    click("XPButton18", &ClientsWindow::openDebtors);
    click("XPButton30", &ClientsWindow::openAgenda);
    click("XPButton13", &ClientsWindow::mailClient);
    click("XPButton33", &ClientsWindow::openDocuments);

    auto rowSelected = [this](const char* name, void (ClientsWindow::*handler)()) {
        if (auto* g = control<widgets::DataGrid>(QString::fromLatin1(name)))
            connect(g, &widgets::DataGrid::RowSelected, this, handler);
    };
    rowSelected("DataGrid2", &ClientsWindow::clientSelected);
    rowSelected("DataGrid1", &ClientsWindow::caseSelected);
    rowSelected("DataGrid3", &ClientsWindow::writingSelected);
    rowSelected("DataGrid5", &ClientsWindow::relationSelected);
    // A client picked from a list read before another copy or program deleted it: the grid tells it,
    // and the card shows nothing of that client any more.
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid2")))
        connect(g, &widgets::DataGrid::RowGone, this, [this](qint64 client) {
            if (client == memoriainscrip()) setMemoriainscrip(0);
            if (client == shownClient_) clearRecordPanel();
        });

    // The delayed searches: a change arms the timer unless it is armed already, so the second
    // runs from the first change; the tick reads the boxes as they then stand.
    auto arm = [this](const char* box, const char* timerName) {
        auto* text = control<qkxp::XPText>(QString::fromLatin1(box));
        auto* timer = control<widgets::TimerControl>(QString::fromLatin1(timerName));
        if (!text || !timer) return;
        connect(text, &qkxp::XPText::Change, this, [timer] {
            if (!timer->timerEnabled()) timer->setTimerEnabled(true);
        });
    };
    arm("XPText4", "Timer2");
    arm("XPText42", "Timer2");
    arm("XPText18", "Timer1");
    arm("XPText17", "Timer1");
    if (auto* t = control<widgets::TimerControl>(QStringLiteral("Timer2")))
        connect(t, &widgets::TimerControl::Timer, this, &ClientsWindow::searchTick);
    if (auto* t = control<widgets::TimerControl>(QStringLiteral("Timer1")))
        connect(t, &widgets::TimerControl::Timer, this, &ClientsWindow::relatedSearchTick);
    if (auto* number = control<qkxp::XPText>(QStringLiteral("XPText14")))
        connect(number, &qkxp::XPText::Change, this, &ClientsWindow::numberSearch);

    if (auto* bar = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"))) {
        connect(bar, &uicontrols::XPVScroll::Change, this, &ClientsWindow::placePanel);
        connect(bar, &uicontrols::XPVScroll::Scroll, this, &ClientsWindow::placePanel);
    }
}

// ---------------------------------------------------------------- window

void ClientsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
}

void ClientsWindow::salir() {
    // A close the user called off (typing not stored) leaves a new client being typed as it was.
    if (close()) context().CuentaNueva = 0;
}

void ClientsWindow::setUpScroll() {
    auto* viewport = control<QWidget>(QStringLiteral("Picture1"));
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* bar = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
    if (!viewport || !panel || !bar) return;
    const int inner = host::pixelsToTwips(viewport->contentsRect().height());
    const int height = host::pixelsToTwips(panel->height());
    if (height > inner) {
        // The bar reaches exactly the panel's overflow: at Max the panel's foot meets the
        // viewport's foot (the panel moves by Value / 2.5 twips).
        bar->setMin(0);
        bar->setMax(int(std::ceil((height - inner) * 2.5)));
        bar->setLargeChange(inner);
        bar->setSmallChange(inner / 5);
        bar->setVisible(true);
    } else {
        panel->move(0, 0);
        bar->setVisible(false);
    }
    placePanel();
}

void ClientsWindow::placePanel() {
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* bar = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
    if (!panel || !bar) return;
    panel->move(panel->x(), host::twipsToPixels(panelTopTwips(bar->Value())));
}

// ---------------------------------------------------------------- client record

void ClientsWindow::limpiatodo() {
    clientBoxes_.clear(); // a new client writes every box
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box))) box->setText(defaultText(f.box));
    // A new client's date of birth is unknown until the user types it: an empty box stores none.
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) p->clear();
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) c->setValue(0);
}

void ClientsWindow::trabatodo() {
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box))) box->setEnabledProperty(false);
    if (auto* p = control<QWidget>(QStringLiteral("DTPicker1"))) p->setEnabled(false);
    if (auto* c = control<QWidget>(QStringLiteral("xpCheckBox1"))) c->setEnabled(false);
}

void ClientsWindow::destrabatodo() {
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box))) box->setEnabledProperty(true);
    if (auto* p = control<QWidget>(QStringLiteral("DTPicker1"))) p->setEnabled(true);
    if (auto* c = control<QWidget>(QStringLiteral("xpCheckBox1"))) c->setEnabled(true);
}

void ClientsWindow::cargadatos() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    const data::Recordset& rs = env->rsCommand1();
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box)))
            box->setText(rs.value(QString::fromLatin1(f.column)).toString());
    // A client without a date of birth shows an empty box.
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1")))
        p->setValue(rs.value(QStringLiteral("fechana")).toDate());
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1")))
        c->setValue(rs.value(QStringLiteral("actividad")).toInt() == 0 ? 0 : 1);
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1")))
        setMemoText(notes, rs.value(QStringLiteral("trabajo")).toString());
    shownRow_ = rs.currentRowAsRead();
    clientBoxes_.clear();
    for (const char* box : {"DTPicker1", "xpCheckBox1", "Text1"})
        clientBoxes_.take(control<QWidget>(QString::fromLatin1(box)));
    for (const Field& f : kFields)
        clientBoxes_.take(control<QWidget>(QString::fromLatin1(f.box)));
}

data::DbResult ClientsWindow::guardadatos(data::Recordset& rs) {
    std::vector<BoxWrite> writes;
    // The client's number is made from the document by the save, never typed over.
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box));
            box && QLatin1String(f.column) != QLatin1String("inscrip"))
            writes.push_back({box, QString::fromLatin1(f.column), box->text()});
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1")))
        writes.push_back({p, QStringLiteral("fechana"), storedDate(p->value())});
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1")))
        writes.push_back({c, QStringLiteral("actividad"), c->value() != 0 ? -1 : 0});
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1")))
        writes.push_back({notes, QStringLiteral("trabajo"), memoText(notes)});
    return clientBoxes_.setChanged(rs, writes);
}

bool ClientsWindow::mayLeaveShownClient(Dropping how) {
    if (mayDropTyping(-1, how)) return true;
    // Kept: the card goes on showing its client, which stays the selected one, highlighted in the
    // list when the list holds it, else no row is.
    setMemoriainscrip(shownClient_);
    if (data::DataEnvironment* env = environment()) {
        data::Recordset& rs = env->rsCommand1();
        const int column = rs.isOpen() ? rs.fieldIndex(QStringLiteral("autoinscrip")) : -1;
        bool listed = false;
        for (int row = 0; column >= 0 && shownClient_ != 0 && row < rs.recordCount() && !listed; ++row)
            if (rs.valueAt(row, column).toLongLong() == shownClient_) listed = rs.moveToRow(row);
        if (!listed) standBeforeFirst(rs);
    }
    return false;
}

void ClientsWindow::clientSelected() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsCommand1();
    if (!hasRow(rs)) return;
    // The card, and the case panel of its client, are filled again: their typing is asked about.
    if (!mayLeaveShownClient()) return;
    const qint64 id = rs.value(QStringLiteral("autoinscrip")).toLongLong();
    // The list stays as it was, the client picked highlighted in it: the arrows go on from it to
    // the next client, as a click reaches it.
    setMemoriainscrip(id);
    context().CuentaNueva = 0;
    destrabatodo();
    cargadatos();
    shownClient_ = id;
    followSelectedClient();
}

void ClientsWindow::clearRecordPanel() {
    shownClient_ = 0;
    shownRow_ = {};
    clientBoxes_.clear();
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box)))
            box->setText(QLatin1String(f.box) == QLatin1String("XPText7") ? QStringLiteral("@") : QString());
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) p->clear();
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) c->setValue(0);
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"))) notes->setText(QString());
    trabatodo();
}

void ClientsWindow::followSelectedClient() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    const qint64 selected = memoriainscrip();
    // A search that picks its first client (or none) turns the card and the case panel to it: what
    // the user typed there and has not stored is asked about first; kept, the card stays as it is.
    const bool casesTurn =
        isShown(control<QWidget>(QStringLiteral("xpBarElement2"))) && selected != panelClient_;
    const bool cardTurns = context().CuentaNueva != 1 && selected != shownClient_;
    if ((casesTurn || cardTurns) && !mayLeaveShownClient()) return;
    if (isShown(control<QWidget>(QStringLiteral("xpBarElement2"))) && selected != panelClient_) {
        if (selected != 0) {
            listCasesOf(selected);
        } else {
            closeCasePanel();
            clearCaseFields();
        }
    }
    // A new client being entered stays in the panel: "Guardar" adds what it shows.
    if (context().CuentaNueva == 1) return;
    const data::Recordset& clients = env->rsCommand1();
    if (selected != 0 && hasRow(clients) &&
        clients.value(QStringLiteral("autoinscrip")).toLongLong() == selected) {
        // The same client shown already keeps what the user typed into the panel.
        if (shownClient_ != selected) {
            destrabatodo();
            cargadatos();
            shownClient_ = selected;
        }
        return;
    }
    if (shownClient_ != 0 && shownClient_ != selected) clearRecordPanel();
}

void ClientsWindow::newClient() {
    // The card is emptied for the new client: the typing it holds is asked about first.
    if (!mayLeaveShownClient(Dropping::New)) return;
    setMemoriainscrip(0);
    context().CuentaNueva = 1;
    limpiatodo();
    // A new client starts with empty work notes, not those of the client shown before.
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"))) notes->setText(QString());
    destrabatodo();
    shownClient_ = 0;
    // No client is selected while a new one is entered: the grid highlights none, and a case panel
    // of the client shown before closes.
    if (data::DataEnvironment* env = environment()) standBeforeFirst(env->rsCommand1());
    followSelectedClient();
}

bool ClientsWindow::standOn(data::Recordset& rs, const QString& keyColumn, qint64 id,
                            const QString& reopenSql) {
    if (hasRow(rs) && rs.value(keyColumn).toLongLong() == id) return true;
    if (rs.isOpen()) {
        const int column = rs.fieldIndex(keyColumn);
        for (int row = 0; column >= 0 && row < rs.recordCount(); ++row)
            if (rs.valueAt(row, column).toLongLong() == id) return rs.moveToRow(row);
    }
    if (!data::ReopenRecordset(rs, reopenSql, {id}).ok()) return false;
    return hasRow(rs) && rs.value(keyColumn).toLongLong() == id;
}

void ClientsWindow::saveClient() {
    data::DataEnvironment* env = environment();
    auto* numberBox = control<qkxp::XPText>(QStringLiteral("XPText13"));
    auto* docBox = control<qkxp::XPText>(QStringLiteral("XPText20"));
    auto* kindBox = control<qkxp::XPText>(QStringLiteral("XPText19"));
    if (!env || !numberBox || !docBox || !kindBox) return;
    const bool adding = context().CuentaNueva == 1;
    if (!adding && shownClient_ == 0) {
        tell(QStringLiteral(
                 "Debe seleccionar un cliente de la lista para guardar sus cambios, o hacer clic en "
                 "\"Nueva Cuenta\" para agregar uno."),
             host::vbCritical, kInforme, this);
        return;
    }
    // The client number is the document number, read as the number it stands for however it was
    // written. What cannot be a document is refused before anything changes, never cut; a refusal
    // leaves every box as the user sees it. A document the user left as it was shown is neither
    // read again nor written: the client keeps its number as stored.
    const bool documentTyped = adding || clientBoxes_.changed(docBox);
    const clients::DocumentReading document =
        documentTyped ? clients::readDocument(docBox->text()) : clients::DocumentReading{};
    if (!document.problem.isEmpty()) {
        tell(QStringLiteral("Doc.Num: ") + document.problem, host::vbCritical, kInforme, this);
        return;
    }
    if (const QString refusal = documentTyped ? clients::documentTooLong(docBox->text()) : QString();
        !refusal.isEmpty()) {
        tell(refusal, host::vbCritical, kInforme, this);
        return;
    }
    QString number = document.number;
    if (documentTyped && (number == QLatin1String("0") || number.isEmpty())) {
        // A client of an older file may have a number of its own and no document ("A0007", Doc.Num
        // 0): it keeps that number. A new client needs its document.
        const QString stored =
            adding ? QString() : shownRow_.value(QStringLiteral("inscrip")).toString().trimmed();
        if (stored.isEmpty() || clients::clientNumberOf(stored) == QLatin1String("0")) {
            tell(QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion"),
                 host::vbCritical, QStringLiteral("   informe del sistema"), this);
            return;
        }
        number = stored;
    }
    // Typing the next client over the one shown (just added, or picked) and pressing "Guardar" would
    // give that client, with its case files, ledger and debtors, another name or number: asked
    // first, the client named as stored, "No" ready.
    if (!adding && !mayChangeStoredRow(0, clientNamed(shownRow_), kModificacion)) return;
    data::Recordset& rs = env->rsCommand1();
    enum class Outcome { Written, Taken, Gone };
    Outcome outcome = Outcome::Written;
    // The check that the number is free and the write are one transaction that holds the file's
    // write lock from the check on: two copies of the program saving clients at once cannot both
    // find a number free and both store it. The database refuses a repeated number as well.
    // The work notes are a long text: notes another copy changed since the client was shown, and
    // that this user changed too, are not written over without asking.
    app::LongTextCheck check(adding ? data::RowAsRead() : shownRow_);
    auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"));
    std::optional<app::LongTextCheck::Overwrite> overwrite;
    const auto write = [&]() -> data::DbResult {
        overwrite.reset();
        bool taken = false;
        if (documentTyped)
            if (auto r = clients::clientNumberTaken(*env, number, adding ? 0 : shownClient_, &taken); !r.ok())
                return r;
        if (taken) {
            outcome = Outcome::Taken;
            return {};
        }
        if (!adding) {
            // Found by its key, in the file as it stands now: another copy may have deleted it.
            QVariant stored;
            if (auto r =
                    env->queryValue(QStringLiteral("select count(*) from clientes where autoinscrip = ?"),
                                    {shownClient_}, &stored);
                !r.ok())
                return r;
            if (stored.toInt() == 0 ||
                !standOn(rs, QStringLiteral("autoinscrip"), shownClient_, clients::clientById(0).sql)) {
                outcome = Outcome::Gone;
                return {};
            }
            if (auto r = rs.rereadCurrentRow(); !r.ok()) return r;
            // Notes whose box the user left as filled are not written, and so not checked.
            if (notes && clientBoxes_.changed(notes))
                overwrite = check.overwrite({{QStringLiteral("trabajo"), memoText(notes)}},
                                            [&rs](const QString& column) { return rs.value(column); });
            if (overwrite) return {};
        } else {
            if (auto r = data::ReopenRecordset(rs, QStringLiteral("select * from clientes where inscrip = ?"),
                                               {number});
                !r.ok())
                return r;
            if (auto r = rs.addNew(); !r.ok()) return r;
        }
        if (auto r = guardadatos(rs); !r.ok()) return r;
        if (documentTyped) {
            if (auto r = rs.setValue(QStringLiteral("docnum"), document.number); !r.ok()) return r;
            if (auto r = rs.setValue(QStringLiteral("inscrip"), number); !r.ok()) return r;
            // The kind written before the number goes to an empty "Doc.Tipo:".
            if (!document.kind.isEmpty() && kindBox->text().trimmed().isEmpty())
                if (auto r = rs.setValue(QStringLiteral("doct"), document.kind); !r.ok()) return r;
        }
        // Only the boxes the user changed since the panel was filled are written: a field another
        // copy of the program stored meanwhile keeps its value.
        return rs.update(shownRow_);
    };
    data::DbResult done;
    for (;;) {
        done = env->transaction(write);
        if (!done.ok() || !overwrite) break;
        const app::LongTextChoice choice =
            check.ask(this, QStringLiteral("la documentación de trabajo del cliente"), *overwrite);
        if (choice == app::LongTextChoice::Cancel) return;
        // Taken, the other copy's notes stay, and the box shows them as they are stored.
        if (choice == app::LongTextChoice::TakeStored) setMemoText(notes, overwrite->stored.toString());
    }
    if (!done.ok()) {
        // The data environment has told the user; the recordset is read again as the file holds it.
        if (rs.isEditing()) rs.cancelUpdate();
        (void)data::ReopenRecordset(rs, clients::clientById(0).sql, {adding ? 0 : shownClient_});
        return;
    }
    if (outcome == Outcome::Taken) {
        tell(QStringLiteral("Ya existe en base la ficha de inscripcion"), host::vbCritical,
             QStringLiteral("    Informe del sistema"), this);
        return;
    }
    if (outcome == Outcome::Gone) {
        tell(QStringLiteral("El cliente que muestra la ficha ya no existe en la base: otro usuario pudo "
                            "haberlo eliminado. No se guardó nada."),
             host::vbCritical, kInforme, this);
        return;
    }
    // The panel shows the client as the file now holds it: what was typed, and what another copy
    // stored meanwhile in the fields this user left alone.
    (void)rs.rereadCurrentRow();
    if (adding) {
        context().CuentaNueva = 0;
        // The new client is listed alone and highlighted: it is the selected client, as a row picked.
        shownClient_ = rs.value(QStringLiteral("autoinscrip")).toLongLong();
        setMemoriainscrip(shownClient_);
        bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid2")), rs);
    }
    cargadatos();
    followSelectedClient();
}

void ClientsWindow::deleteClient() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    // With no client on the card there is nothing to ask about: the window says so at once.
    if (shownClient_ == 0) {
        tell(QStringLiteral("Debe haber seleccionada una cuenta para eliminar"), host::vbOKOnly, QString(),
             this);
        return;
    }
    // The question names the client the panel shows, as the file holds it; gone, it says so.
    QVariant name;
    if (!env->queryValue(QStringLiteral("select trim(coalesce(apellido, '') || ' ' || coalesce(nombre, '')) "
                                        "|| ' (Nº ' || coalesce(inscrip, '') || ')' from clientes where "
                                        "autoinscrip = ?"),
                         {shownClient_}, &name)
             .ok())
        return;
    if (name.isNull()) {
        tell(QStringLiteral("El cliente que muestra la ficha ya no existe en la base: otro usuario pudo "
                            "haberlo eliminado."),
             host::vbCritical, kInforme, this);
        return;
    }
    const QString named = name.toString();
    clients::ClientDependants told;
    if (!clients::countClientDependants(*env, shownClient_, &told).ok()) return;
    const auto questionOf = [&named](const clients::ClientDependants& dependants) {
        if (dependants.total() == 0)
            return QStringLiteral("Esta por eliminar la cuenta de %1 ¿Continua?").arg(named);
        return QStringLiteral("Esta por eliminar la cuenta de %1. Con ella se eliminarán también:\n\n- "
                              "%2\n\n¿Continua?")
            .arg(named, dependants.describe().join(QStringLiteral("\n- ")));
    };
    if (!askBeforeDeleting(questionOf(told), this)) return;
    setMemoriainscrip(0);
    const qint64 id = shownClient_;
    data::Recordset& rs = env->rsCommand1();
    for (;;) {
        // What goes with the client is counted again under the write lock: what another copy added
        // while the user answered goes only once the user was told of it.
        clients::ClientDependants now;
        const auto done = env->transaction([&]() -> data::DbResult {
            if (auto r = clients::countClientDependants(*env, id, &now); !r.ok() || now.moreThan(told))
                return r;
            if (auto r = clients::deleteClientDependants(*env, id); !r.ok()) return r;
            if (standOn(rs, QStringLiteral("autoinscrip"), id, clients::clientById(0).sql))
                return rs.remove();
            return env->execute(QStringLiteral("delete from clientes where autoinscrip = ?"), {id});
        });
        if (!done.ok()) {
            (void)data::ReopenRecordset(rs, clients::clientById(0).sql, {id});
            return;
        }
        if (!now.moreThan(told)) break;
        told = now;
        if (!askBeforeDeleting(
                QStringLiteral("Mientras usted respondía, otro usuario agregó datos a la cuenta "
                               "de %1; no se eliminó nada.\n\n")
                        .arg(named) +
                    questionOf(told),
                this))
            return;
    }
    standBeforeFirst(rs);
    clearRecordPanel();
    followSelectedClient();
}

// ---------------------------------------------------------------- searches

void ClientsWindow::bindClientGrid() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsCommand1();
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid2")), rs);
    if (!isEmpty(rs) && hasRow(rs)) setMemoriainscrip(rs.value(QStringLiteral("autoinscrip")).toLongLong());
    followSelectedClient();
}

void ClientsWindow::leergrid3() {
    data::DataEnvironment* env = environment();
    auto* surname = control<qkxp::XPText>(QStringLiteral("XPText4"));
    if (!env || !surname) return;
    (void)reopen(env->rsCommand1(), clients::surnameSearch(surname->text()));
    bindClientGrid();
}

void ClientsWindow::leergrid4() {
    data::DataEnvironment* env = environment();
    auto* surname = control<qkxp::XPText>(QStringLiteral("XPText4"));
    auto* name = control<qkxp::XPText>(QStringLiteral("XPText42"));
    if (!env || !surname || !name) return;
    (void)reopen(env->rsCommand1(), clients::surnameAndNameSearch(surname->text(), name->text()));
    bindClientGrid();
}

void ClientsWindow::searchTick() {
    // leergrid3 then leergrid4: the grid ends up with leergrid4's clients, and the selected client
    // is its first one, or leergrid3's first when leergrid4 finds none. The surname-only result is
    // read into the grid only in that case, which keeps each tick to one listing.
    data::DataEnvironment* env = environment();
    auto* surname = control<qkxp::XPText>(QStringLiteral("XPText4"));
    if (env && surname) {
        leergrid4();
        if (isEmpty(env->rsCommand1())) {
            const Query q = clients::surnameSearchIds(surname->text());
            QVariant first;
            if (env->queryValue(q.sql, q.params, &first).ok() && !first.isNull()) {
                setMemoriainscrip(first.toLongLong());
                followSelectedClient();
            }
        }
    }
    if (auto* t = control<widgets::TimerControl>(QStringLiteral("Timer2"))) t->setTimerEnabled(false);
}

void ClientsWindow::numberSearch() {
    data::DataEnvironment* env = environment();
    auto* number = control<qkxp::XPText>(QStringLiteral("XPText14"));
    if (!env || !number) return;
    (void)reopen(env->rsCommand1(), clients::numberSearch(number->text()));
    bindClientGrid();
}

// ---------------------------------------------------------------- case files

void ClientsWindow::setCaseGridColumns(bool widths) {
    auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid1"));
    if (!grid) return;
    grid->setColumnCaption(0, QStringLiteral("Cliente"));
    grid->setColumnCaption(5, QStringLiteral("Juzgado"));
    if (widths) {
        grid->setColumnWidthTwips(1, 3000);
        grid->setColumnCaption(1, QStringLiteral("Autos"));
        grid->setColumnWidthTwips(5, 3000);
    }
}

void ClientsWindow::openCasePanel() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    context().ContextoCliente = 1;
    if (reopen(env->rsjusgado(), {QStringLiteral("select * from jusgado order by juzgado"), {}}).ok())
        if (auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo3"))) {
            const QString shown = combo->text();
            combo->bind(&env->rsjusgado(), QStringLiteral("juzgado"));
            combo->setText(shown);
        }
    data::Recordset& clients = env->rsCommand1();
    (void)reopen(clients, clients::clientById(memoriainscrip()));
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid2")), clients);
    if (!clients.isOpen() || clients.recordCount() != 1) {
        followSelectedClient();
        tell(QStringLiteral("Se debe seleccionar un cliente para poder acceder a los Expedientes"),
             host::vbCritical, kInforme, this);
        return;
    }
    listCasesOf(clients.value(QStringLiteral("autoinscrip")).toLongLong());
    followSelectedClient();
    if (auto* panel = control<QWidget>(QStringLiteral("xpBarElement2"))) {
        panel->show();
        panel->raise();
    }
}

void ClientsWindow::listCasesOf(qint64 clientId) {
    data::DataEnvironment* env = environment();
    if (!env) return;
    // A new case being typed for the same client keeps what was typed; anything else shown in the
    // fields belonged to a pick that the new list no longer holds.
    const bool keepTyping = clientId == panelClient_ && expedientenuevo == 1;
    panelClient_ = clientId;
    context().ClienteActual = QString::number(clientId);
    data::Recordset& cases = env->rsexpediente();
    (void)reopen(cases, clients::casesOfClient(context().ClienteActual));
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid1"))) grid->bind(&cases);
    setCaseGridColumns(true);
    if (!keepTyping) {
        expedientenuevo = 0;
        clearCaseFields();
    } else {
        forgetPickedCase();
    }
    standBeforeFirst(cases);
}

void ClientsWindow::forgetPickedCase() {
    pickedCase_ = 0;
    pickedCaseRow_ = {};
    caseBoxes_.clear();
    if (auto* b = control<QWidget>(QStringLiteral("XPButton12"))) b->setEnabled(false);
}

void ClientsWindow::clearCaseFields() {
    forgetPickedCase();
    context().ExpedienteActual = 0;
    if (auto* t = control<widgets::TextBox>(QStringLiteral("Text9"))) t->setText(QString());
    if (auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo3"))) combo->setText(QString());
    if (auto* t = control<widgets::MultiLineTextBox>(QStringLiteral("Text2"))) t->setText(QString());
    for (const char* name : {"xpCheckBox5", "xpCheckBox2"})
        if (auto* c = control<widgets::XpCheckBox>(QString::fromLatin1(name))) c->setValue(0);
    for (const char* name : {"DTPicker3", "DTPicker2"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->clear();
    // The relations shown are those of the picked case: none now.
    ReloadCaseRelations();
}

bool ClientsWindow::standOnPickedCase() {
    data::DataEnvironment* env = environment();
    if (!env || pickedCase_ == 0) return false;
    // In the file as it stands now: another copy of the program may have deleted it.
    if (!stillStored(*env, QStringLiteral("expediente"), QStringLiteral("autoexpediente"), pickedCase_))
        return false;
    data::Recordset& rs = env->rsexpediente();
    // Stood on in the list as it is, which the keys go on walking from there.
    return standOn(rs, QStringLiteral("autoexpediente"), pickedCase_,
                   QStringLiteral("select * from expediente where autoexpediente = ?"));
}

void ClientsWindow::fillCaseFields() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    const data::Recordset& rs = env->rsexpediente();
    // A date the case has not got shows as an empty box, never as today.
    auto date = [&rs](const char* column) { return rs.value(QString::fromLatin1(column)).toDate(); };
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker3"))) p->setValue(date("fechainicio"));
    if (auto* t = control<widgets::TextBox>(QStringLiteral("Text9")))
        t->setText(rs.value(QStringLiteral("numexpediente")).toString());
    if (auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo3")))
        combo->setText(rs.value(QStringLiteral("jusgado")).toString());
    if (auto* t = control<widgets::MultiLineTextBox>(QStringLiteral("Text2")))
        setMemoText(t, rs.value(QStringLiteral("descripcion")).toString());
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox5")))
        c->setValue(rs.value(QStringLiteral("retirado")).toInt() == 0 ? 0 : 1);
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox2")))
        c->setValue(rs.value(QStringLiteral("terminado")).toInt() == 0 ? 0 : 1);
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker2")))
        p->setValue(date("fechadevuelve"));
    pickedCaseRow_ = rs.currentRowAsRead();
    caseBoxes_.clear();
    for (const char* box :
         {"DTPicker3", "Text9", "DataCombo3", "Text2", "xpCheckBox5", "xpCheckBox2", "DTPicker2"})
        caseBoxes_.take(control<QWidget>(QString::fromLatin1(box)));
}

void ClientsWindow::caseSelected() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsexpediente();
    if (!hasRow(rs)) return;
    // The case's fields are filled again: their typing is asked about first; kept, the case they
    // show stays picked (or none is).
    if (!mayDropTyping(kCasePanel, Dropping::Pick)) {
        if (pickedCase_ == 0 || !rs.moveToKey(pickedCase_)) standBeforeFirst(rs);
        return;
    }
    const qint64 id = rs.value(QStringLiteral("autoexpediente")).toLongLong();
    context().ExpedienteActual = id;
    // The list stays as it was, the case picked highlighted in it: the arrows go on from it to the
    // next case, as a click reaches it.
    pickedCase_ = id;
    for (const char* name : {"XPButton6", "XPButton12"})
        if (auto* b = control<QWidget>(QString::fromLatin1(name))) b->setEnabled(true);
    fillCaseFields();
    ReloadCaseRelations();
}

void ClientsWindow::newCase() {
    expedientenuevo = 1;
    if (auto* b = control<QWidget>(QStringLiteral("XPButton6"))) b->setEnabled(true);
    for (const char* name : {"xpCheckBox5", "xpCheckBox2"})
        if (auto* c = control<widgets::XpCheckBox>(QString::fromLatin1(name))) c->setValue(0);
    // A new case begins today unless the user types its start; it has no return date until the
    // file is withdrawn and one is typed.
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker3")); p && p->isEmpty())
        p->setValue(host::Clock::today());
}

void ClientsWindow::saveCase() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsexpediente();
    const bool adding = expedientenuevo == 1;
    if (!adding && pickedCase_ == 0) {
        tell(QStringLiteral(
                 "¡Debe seleccionar un expediente para modificar, o hacer clic en nuevo para agregar uno!"),
             host::vbCritical, kInformeSinBlancos, this);
        return;
    }
    auto* numberBox = control<widgets::TextBox>(QStringLiteral("Text9"));
    auto* combo = control<widgets::DataCombo>(QStringLiteral("DataCombo3"));
    auto* started = control<widgets::DatePicker>(QStringLiteral("DTPicker3"));
    auto* returned = control<widgets::DatePicker>(QStringLiteral("DTPicker2"));
    auto* title = control<widgets::MultiLineTextBox>(QStringLiteral("Text2"));
    auto* withdrawn = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox5"));
    auto* finished = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox2"));
    if (!numberBox || !combo || !started || !returned || !title || !withdrawn || !finished) return;
    // A new case writes every box; a change only those the user changed since the case was picked,
    // and only those are read again here.
    const FilledBoxes noneFilled;
    const FilledBoxes& filled = adding ? noneFilled : caseBoxes_;
    // The court's number of the case, as the user writes it ("5.001"); empty is 0.
    const host::NumberReading number = filled.changed(numberBox)
                                           ? host::readNumber(numberBox->text(), host::NumberKind::CaseFile)
                                           : host::NumberReading{};
    if (!number.problem.isEmpty()) {
        host::MessageBoxes::refuseBeside(numberBox, QStringLiteral("Nº de expediente: ") + number.problem,
                                         kInformeSinBlancos);
        return;
    }
    // A court numbers its case files from 1: a number of 0 typed is none (an empty box is a case
    // file the court has not numbered yet).
    if (number.value() == 0) {
        host::MessageBoxes::refuseBeside(
            numberBox,
            QStringLiteral(
                "Nº de expediente: «%1» no es un número que dé un juzgado: escriba el del expediente, "
                "por ejemplo 5.001, o deje la casilla vacía si todavía no lo tiene.")
                .arg(numberBox->text().trimmed()),
            kInformeSinBlancos);
        return;
    }
    // A case file belongs to one court of the list, which its court's round and lists find it by:
    // never an empty box, "De todos los Juzgados" (how the rounds ask for every court) or a name
    // of no court.
    const bool courtPicked = filled.changed(combo);
    const QString courtText = combo->text().trimmed();
    if (courtPicked && (courtText.isEmpty() || courtText == kAllCourts)) {
        tell(QStringLiteral("Falta el juzgado del expediente: elíjalo en la lista \"Juzgado:\"."),
             host::vbCritical, kInformeSinBlancos, this);
        return;
    }
    // The court the user picked from the list, never the one of every court in another letter case.
    courtnames::PickedCourt court;
    if (courtPicked && !courtnames::pickedCourt(*env, courtText, &court).ok()) return;
    if (courtPicked && court.kind != courtnames::PickedCourt::Kind::Court) {
        tell(QStringLiteral("\"%1\" no es un juzgado de la lista: elija el juzgado del expediente en la "
                            "lista \"Juzgado:\" (los juzgados se agregan en el Panel de Control).")
                 .arg(courtText),
             host::vbCritical, kInformeSinBlancos, this);
        return;
    }

    if (!adding) {
        // The change goes to the case the fields show, picked in the grid, found by its key; the
        // question names it as the file holds it.
        if (!standOnPickedCase()) {
            tell(kCaseGone, host::vbCritical, kInformeSinBlancos, this);
            return;
        }
        // A new number typed over the case's is named beside the stored one, with "No" ready.
        const QString stored = rs.value(QStringLiteral("numexpediente")).toString();
        if (!askToChange(QStringLiteral("el expediente ") + caseNamed(rs), stored,
                         filled.changed(numberBox) ? std::optional<QString>(number.number) : std::nullopt,
                         QStringLiteral("Modificación de Registro"), this))
            return;
        // The question waited for the user: the case is found again before it is written.
        if (!standOnPickedCase()) {
            tell(kCaseGone, host::vbCritical, kInformeSinBlancos, this);
            return;
        }
    }
    // The case file just added, keyed again as it was, is asked about before a second one is stored.
    if (adding && !mayStoreAgain(kCasePanel, QStringLiteral("un expediente"))) return;
    QVariant apellnom;
    if (adding) {
        if (!rs.isOpen() && !reopen(rs, clients::casesOfClient(QString::number(panelClient_))).ok()) return;
        // The name of the panel's client, whatever client a later search left in the grid.
        if (!env->queryValue(
                    QStringLiteral("select coalesce(apellido, '') || ' ' || coalesce(nombre, '') from "
                                   "clientes where autoinscrip = ?"),
                    {panelClient_}, &apellnom)
                 .ok())
            return;
    }
    // The court picked is read again as the case is stored, under the write lock: a rename another
    // copy made meanwhile (while the question waited) gives it the court's name of now, so that no
    // case file is stored under a name no court of the list has.
    courtnames::PickedCourt courtNow;
    courtNow.kind = courtnames::PickedCourt::Kind::Court;
    const data::DbResult stored = env->transaction([&]() -> data::DbResult {
        if (courtPicked)
            if (auto r = courtnames::pickedCourtNow(*env, court, &courtNow);
                !r.ok() || courtNow.kind != courtnames::PickedCourt::Kind::Court)
                return r;
        if (adding) {
            if (auto r = rs.addNew(); !r.ok()) return r;
            if (auto r = rs.setValue(QStringLiteral("APELLNOM"), apellnom); !r.ok()) return r;
            // A new case belongs to the panel's client, whatever another button has put into
            // ClienteActual since.
            if (auto r = rs.setValue(QStringLiteral("carpetaid"), panelClient_); !r.ok()) return r;
        }
        const std::vector<BoxWrite> writes = {
            {started, QStringLiteral("fechainicio"), storedDate(started->value())},
            {numberBox, QStringLiteral("numexpediente"), number.value().value_or(0)},
            {combo, QStringLiteral("iddepto"), courtNow.department},
            {combo, QStringLiteral("jusgado"), courtNow.name},
            {title, QStringLiteral("descripcion"), memoText(title)},
            {withdrawn, QStringLiteral("retirado"), withdrawn->value() != 0 ? -1 : 0},
            {finished, QStringLiteral("terminado"), finished->value() != 0 ? -1 : 0},
            {returned, QStringLiteral("fechadevuelve"), storedDate(returned->value())},
        };
        if (auto r = filled.setChanged(rs, writes); !r.ok()) return r;
        // A change writes the boxes the user changed since the case was picked, whatever another copy
        // of the program stored meanwhile in the other fields; the fields then show the case as stored.
        return adding ? rs.update() : rs.update(pickedCaseRow_);
    });
    if (!stored.ok()) {
        if (rs.isEditing()) rs.cancelUpdate();
        return;
    }
    if (courtNow.kind != courtnames::PickedCourt::Kind::Court) {
        tell(QStringLiteral("El juzgado \"%1\" ya no está en la lista (otro usuario lo eliminó mientras "
                            "tanto): elija el juzgado del expediente en la lista \"Juzgado:\". No se guardó "
                            "nada.")
                 .arg(court.name),
             host::vbCritical, kInformeSinBlancos, this);
        return;
    }
    if (!adding && rs.rereadCurrentRow().ok()) fillCaseFields();
    if (adding) {
        // The client's cases are listed again with the new one among them, none picked.
        expedientenuevo = 0;
        listCasesOf(panelClient_);
    }
}

void ClientsWindow::deleteCase() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    if (pickedCase_ == 0) {
        tell(QStringLiteral("Debe seleccionar un expediente para eliminar."), host::vbCritical,
             kInformeSinBlancos, this);
        return;
    }
    if (!standOnPickedCase()) {
        tell(kCaseGone, host::vbCritical, kInformeSinBlancos, this);
        return;
    }
    data::Recordset& rs = env->rsexpediente();
    const qint64 caseId = pickedCase_;
    const QString named = caseNamed(rs);
    // The question counts what goes with the case, as the client's delete does.
    clients::CaseDependants told;
    if (!clients::countCaseDependants(*env, caseId, &told).ok()) return;
    const auto questionOf = [&named](const clients::CaseDependants& dependants) {
        if (dependants.total() == 0)
            return QStringLiteral("Esta por eliminar el expediente %1.¿Continua?").arg(named);
        return QStringLiteral("Esta por eliminar el expediente %1. Con él se eliminarán también:\n\n- %2\n\n"
                              "¿Continua?")
            .arg(named, dependants.describe().join(QStringLiteral("\n- ")));
    };
    if (!askBeforeDeleting(questionOf(told), this)) return;
    for (;;) {
        // The question waited for the user: the case is found again by its key before it goes.
        if (pickedCase_ != caseId || !standOnPickedCase()) {
            tell(kCaseGone, host::vbCritical, kInformeSinBlancos, this);
            return;
        }
        // The case row takes its notices with it (the schema's cascade); its writings are stored legal
        // documents and stay, reachable through the period search, and so do its client relations.
        // What goes with it is counted again under the write lock: notices another copy added while
        // the user answered go only once the user was told of them.
        clients::CaseDependants now;
        const auto done = env->transaction([&]() -> data::DbResult {
            if (auto r = clients::countCaseDependants(*env, caseId, &now); !r.ok() || now.moreThan(told))
                return r;
            return rs.remove();
        });
        if (!done.ok()) return;
        if (!now.moreThan(told)) break;
        told = now;
        if (!askBeforeDeleting(
                QStringLiteral("Mientras usted respondía, otro usuario agregó datos al expediente "
                               "%1; no se eliminó nada.\n\n")
                        .arg(named) +
                    questionOf(told),
                this))
            return;
    }
    listCasesOf(panelClient_);
}

void ClientsWindow::allCases() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& cases = env->rsexpediente();
    (void)reopen(cases, clients::casesOfClient(QString::number(panelClient_)));
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid1"))) grid->bind(&cases);
    setCaseGridColumns(false);
    // The case the fields show stays picked and highlighted; gone (deleted by another copy), the
    // fields are emptied. A new case being typed belongs to no row of the list: it stays, with
    // none picked.
    if (pickedCase_ != 0 && cases.moveToKey(pickedCase_)) return;
    if (expedientenuevo != 1) clearCaseFields();
    standBeforeFirst(cases);
}

void ClientsWindow::leaveCasePanel() {
    if (mayDropTyping(kCasePanel, Dropping::Leave)) closeCasePanel();
}

void ClientsWindow::closeCasePanel() {
    expedientenuevo = 0;
    if (auto* panel = control<QWidget>(QStringLiteral("xpBarElement2"))) panel->hide();
}

void ClientsWindow::ReloadCaseRelations() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    (void)reopen(env->rsrelacli(), clients::relationsOfCase(context().ExpedienteActual));
    // The list comes with no relation picked: "Eliminar" acts on the one the user clicks.
    pickedRelation_.reset();
    standBeforeFirst(env->rsrelacli());
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) grid->bind(&env->rsrelacli());
}

// ---------------------------------------------------------------- related clients

void ClientsWindow::leergrid8() {
    data::DataEnvironment* env = environment();
    auto* surname = control<qkxp::XPText>(QStringLiteral("XPText18"));
    if (!env || !surname) return;
    (void)reopen(env->rsCommand2(), clients::surnameSearch(surname->text()));
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid4")), env->rsCommand2());
}

void ClientsWindow::leergrid9() {
    data::DataEnvironment* env = environment();
    auto* surname = control<qkxp::XPText>(QStringLiteral("XPText18"));
    auto* name = control<qkxp::XPText>(QStringLiteral("XPText17"));
    if (!env || !surname || !name) return;
    (void)reopen(env->rsCommand2(), clients::surnameAndNameSearch(surname->text(), name->text()));
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid4")), env->rsCommand2());
}

void ClientsWindow::relatedSearchTick() {
    leergrid8();
    leergrid9();
    if (auto* t = control<widgets::TimerControl>(QStringLiteral("Timer1"))) t->setTimerEnabled(false);
}

void ClientsWindow::addRelation() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& relations = env->rsrelacli();
    data::Recordset& match = env->rsCommand2();
    auto rebind = [&] {
        if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) grid->bind(&relations);
    };
    if (pickedCase_ == 0) {
        tell(QStringLiteral("Debe seleccionar un expediente para poder relacionarle un cliente"),
             host::vbCritical, kInforme, this);
        return;
    }
    if (!hasRow(match)) {
        tell(QStringLiteral("Debe buscar y seleccionar el cliente que desea relacionar al expediente"),
             host::vbCritical, kInforme, this);
        return;
    }
    if (!relations.isOpen()) ReloadCaseRelations();
    // A client is related to a case once: a second click on "Cargar datos" (or another copy that
    // related the same client meanwhile) stores nothing and says so beside the list.
    const QVariant client = match.value(QStringLiteral("autoinscrip"));
    bool already = false;
    const data::DbResult stored = env->transaction([&]() -> data::DbResult {
        QVariant found;
        if (auto r =
                env->queryValue(QStringLiteral("select count(*) from relacionacliente where idexpediente = ? "
                                               "and idcliente = ?"),
                                {pickedCase_, client}, &found);
            !r.ok())
            return r;
        already = found.toLongLong() > 0;
        if (already) return {};
        if (auto r = relations.addNew(); !r.ok()) return r;
        const std::pair<const char*, const char*> copies[] = {
            {"apellido", "apellido"}, {"nombre", "nombre"}, {"tel", "tel"},
            {"cel", "cel"},           {"dni", "docnum"},    {"idcliente", "autoinscrip"}};
        for (const auto& [to, from] : copies)
            if (auto r = relations.setValue(QString::fromLatin1(to), match.value(QString::fromLatin1(from)));
                !r.ok())
                return r;
        if (auto r = relations.setValue(QStringLiteral("idexpediente"), pickedCase_); !r.ok()) return r;
        return relations.update();
    });
    if (already) {
        const QString named = (match.value(QStringLiteral("apellido")).toString().trimmed() +
                               QLatin1Char(' ') + match.value(QStringLiteral("nombre")).toString().trimmed())
                                  .trimmed();
        auto* list = control<QWidget>(QStringLiteral("DataGrid5"));
        host::MessageBoxes::refuseBeside(
            list ? list : this,
            QStringLiteral("%1 ya está relacionado con este expediente: no se cargó de nuevo.").arg(named),
            kInforme);
        return;
    }
    if (!stored.ok()) {
        if (relations.isEditing()) relations.cancelUpdate();
    } else {
        // The relation just added stands highlighted in the list: it is the one picked.
        pickedRelation_ = relations.currentKey();
    }
    rebind();
}

void ClientsWindow::relationSelected() {
    data::DataEnvironment* env = environment();
    if (!env || !hasRow(env->rsrelacli())) return;
    pickedRelation_ = env->rsrelacli().currentKey();
}

bool ClientsWindow::standOnPickedRelation() {
    data::DataEnvironment* env = environment();
    if (!env || !pickedRelation_) return false;
    data::Recordset& relations = env->rsrelacli();
    if (!stillStored(*env, QStringLiteral("relacionacliente"), QStringLiteral("rowid"), *pickedRelation_))
        return false;
    if (relations.isOpen() &&
        (relations.currentKey() == pickedRelation_ || relations.moveToKey(*pickedRelation_)))
        return true;
    // Another list left it out: the case's relations are listed again, the picked one among them.
    if (!reopen(relations, clients::relationsOfCase(pickedCase_)).ok()) return false;
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) grid->bind(&relations);
    return relations.moveToKey(*pickedRelation_);
}

void ClientsWindow::deleteRelation() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& relations = env->rsrelacli();
    if (!pickedRelation_) {
        tell(QStringLiteral(
                 "Debe seleccionar en la lista el cliente relacionado que desea quitar del expediente."),
             host::vbCritical, kInforme, this);
        return;
    }
    if (!standOnPickedRelation()) {
        pickedRelation_.reset();
        tell(QStringLiteral(
                 "El cliente relacionado elegido ya no está relacionado al expediente: otro usuario "
                 "pudo haberlo quitado."),
             host::vbCritical, kInforme, this);
        return;
    }
    const QString named = QStringLiteral("%1 %2")
                              .arg(relations.value(QStringLiteral("apellido")).toString(),
                                   relations.value(QStringLiteral("nombre")).toString())
                              .simplified();
    if (!askBeforeDeleting(
            QStringLiteral("Esta por quitar a %1 de los clientes relacionados al expediente (el "
                           "cliente no se elimina).¿Continua?")
                .arg(named),
            this))
        return;
    if (!standOnPickedRelation()) return;
    (void)relations.remove();
    pickedRelation_.reset();
    standBeforeFirst(relations);
    if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid5"))) grid->bind(&relations);
}

// ---------------------------------------------------------------- writings

namespace {

void setWritingContext() {
    Context& c = context();
    c.ExpedienteActual = 0;
    c.OficioRelacionado = 0;
    c.ContextoCliente = 1;
    c.CargarEscritoActual = 0;
    c.CarpetaVuelveAClientes = 1;
}

} // namespace

void ClientsWindow::showWritingsList() {
    data::DataEnvironment* env = environment();
    auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid3"));
    if (!env || !grid) return;
    grid->bind(&env->rsescrito());
    grid->setColumnCaption(0, QStringLiteral("Tipo de Escrito"));
    grid->setColumnCaption(3, QStringLiteral("Fecha de Creacion"));
    grid->setColumnCaption(4, QStringLiteral("Fecha de Modificacion"));
    for (int column : {1, 2, 5, 6, 7, 8})
        grid->setColumnVisible(column, false);
    // The grid highlights the list's first writing: the viewer shows that one, not the document of
    // an earlier list.
    writingSelected();
}

void ClientsWindow::clearWritingShown() {
    if (auto* viewer = control<wordproc::WpTextControl>(QStringLiteral("WpTextControl1")))
        viewer->setValue(QString());
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text3"))) notes->setText(QString());
}

void ClientsWindow::clientWritings() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    setWritingContext();
    (void)data::ReopenRecordset(env->rsdatosgim());
    data::Recordset& clients = env->rsCommand1();
    const bool selected = standsOnClient(clients, memoriainscrip()) &&
                          reopen(clients, clients::clientById(memoriainscrip())).ok() && hasRow(clients);
    followSelectedClient();
    if (!selected) {
        tell(QStringLiteral("Se debe seleccionar un cliente para poder acceder a los Escritos"),
             host::vbCritical, kInforme, this);
        return;
    }
    context().ClienteActual = clients.value(QStringLiteral("autoinscrip")).toString();
    data::Recordset& writings = env->rsescrito();
    (void)reopen(writings, clients::writingsOfClient(context().ClienteActual));
    if (isEmpty(writings)) {
        if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid3"))) grid->bind(&writings);
        clearWritingShown();
        tell(QStringLiteral("El Cliente no tiene escritos realizados."), host::vbCritical, QString(), this);
        return;
    }
    showWritingsList();
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid2")), clients);
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame10"))) {
        panel->show();
        panel->raise();
    }
}

void ClientsWindow::getrecord2() {
    data::DataEnvironment* env = environment();
    auto* viewer = control<wordproc::WpTextControl>(QStringLiteral("WpTextControl1"));
    if (!env || !viewer) return;
    const data::Recordset& rs = env->rsescrito();
    if (!hasRow(rs)) return;
    const QVariant stored = rs.value(QStringLiteral("detalle"));
    if (stored.isNull() || stored.toString().isEmpty()) {
        // A writing with no rich text (one brought over from the old system) shows its plain copy.
        viewer->setValue(rs.value(QStringLiteral("detalle2")).toString());
        return;
    }
    // A document the control cannot read leaves the viewer as it was.
    if (viewer->loadFromBytes(clients::storedDocumentBytes(stored.toString()), wordproc::WpFormatRtf))
        viewer->refresh();
}

void ClientsWindow::writingSelected() {
    data::DataEnvironment* env = environment();
    if (!env || !hasRow(env->rsescrito())) return;
    getrecord2();
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text3")))
        setMemoText(notes, env->rsescrito().value(QStringLiteral("notasalmargen")).toString());
}

void ClientsWindow::moveWriting(int where) {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& rs = env->rsescrito();
    if (!rs.isOpen()) return;
    switch (where) {
    case 0:
        rs.moveFirst();
        break;
    case 1:
        rs.movePrevious();
        break;
    case 2:
        rs.moveNext();
        break;
    default:
        rs.moveLast();
        break;
    }
    writingSelected();
}

void ClientsWindow::printWriting() {
    auto* viewer = control<wordproc::WpTextControl>(QStringLiteral("WpTextControl1"));
    if (!viewer) return;
    const int pages = viewer->pageCount();
    if (!viewer->printPages(QStringLiteral("Escritos "), 1, pages, 1))
        tell(QStringLiteral("No se pudo imprimir el escrito. Verifique la impresora e intente de nuevo."),
             host::vbCritical, kInforme, this);
}

void ClientsWindow::closeWritings() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame10"))) panel->hide();
}

void ClientsWindow::showPeriodPanel() {
    // The panel lies over "Nueva Cuenta" and its neighbours and has no close box: a second press
    // of its button puts it away.
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame3"))) {
        if (!panel->isHidden()) {
            panel->hide();
            return;
        }
        panel->show();
        panel->raise();
    }
}

void ClientsWindow::periodSearch(bool byModification) {
    data::DataEnvironment* env = environment();
    auto* first = control<widgets::DatePicker>(QStringLiteral("DTPicker4"));
    auto* last = control<widgets::DatePicker>(QStringLiteral("DTPicker5"));
    if (!env || !first || !last) return;
    setWritingContext();
    data::Recordset& writings = env->rsescrito();
    (void)reopen(writings, clients::writingsInPeriod(first->value(), last->value(), byModification));
    if (isEmpty(writings)) {
        if (auto* grid = control<widgets::DataGrid>(QStringLiteral("DataGrid3"))) grid->bind(&writings);
        clearWritingShown();
        tell(QStringLiteral("No hay escritos entre las fechas solicitadas."), host::vbCritical, QString(),
             this);
        return;
    }
    showWritingsList();
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame10"))) {
        panel->show();
        panel->raise();
    }
    if (auto* period = control<QWidget>(QStringLiteral("xpFrame3"))) period->hide();
}

// ---------------------------------------------------------------- lists and printouts

void ClientsWindow::clientListing(int which) {
    data::DataEnvironment* env = environment();
    if (!env) return;
    setMemoriainscrip(0);
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("DataReport2"));
    const Query q = clients::clientList(which);
    if (!layout) {
        (void)reopen(env->rsCommand1(), q);
        standBeforeFirst(env->rsCommand1());
        followSelectedClient();
        tell(QStringLiteral("No se encontró el diseño del listado de clientes."), host::vbCritical, kInforme,
             this);
        return;
    }
    (void)report::ShowListing(*layout, nullptr, env->rsCommand1(), q.sql, q.params);
    // A list selects no client: the grid lists it with none highlighted and the panel is emptied.
    standBeforeFirst(env->rsCommand1());
    followSelectedClient();
}

void ClientsWindow::printCases() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("expediente"));
    if (!layout || !env->rsexpediente().isOpen()) {
        tell(QStringLiteral("No se pudo imprimir: abra la carpeta del cliente e intente de nuevo."),
             host::vbCritical, kInforme, this);
        return;
    }
    if (!report::StampFirmHeader(*layout, QStringLiteral("reportHeader"))) {
        tell(QStringLiteral("No se pudieron leer los datos del estudio para el encabezado del listado."),
             host::vbCritical, kInforme, this);
        return;
    }
    (void)report::Reports::show(*layout);
}

// ---------------------------------------------------------------- other windows

bool ClientsWindow::rereadSelectedClient(const QString& refusal) {
    data::DataEnvironment* env = environment();
    if (!env) return false;
    data::Recordset& clients = env->rsCommand1();
    (void)reopen(clients, clients::clientById(memoriainscrip()));
    bindWithClientCaptions(control<widgets::DataGrid>(QStringLiteral("DataGrid2")), clients);
    followSelectedClient();
    if (!clients.isOpen() || clients.recordCount() != 1) {
        tell(refusal, host::vbCritical, kInforme, this);
        return false;
    }
    context().ClienteActual = clients.value(QStringLiteral("autoinscrip")).toString();
    return true;
}

void ClientsWindow::openCaseFolder() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& cases = env->rsexpediente();
    if (!standOnPickedCase()) {
        tell(QStringLiteral(
                 "Se debe seleccionar un Expediente para poder acceder a los oficios mandamientos cedulas"),
             host::vbCritical, kInforme, this);
        return;
    }
    Context& c = context();
    c.OpcionCarpeta = 0;
    c.CarpetaVuelveAClientes = 1;
    c.ContextoCliente = 1;
    c.ExpedienteActual = cases.value(QStringLiteral("autoexpediente")).toLongLong();
    c.ClienteActual = cases.value(QStringLiteral("carpetaid")).toString();
    // The folder takes the case as it is stored, never what the boxes hold unsaved (asked about as
    // the folder opens over them).
    c.AutosActual = cases.value(QStringLiteral("descripcion")).toString();
    c.NumExpedienteActual = cases.value(QStringLiteral("numexpediente")).toString();
    QWidget* folder = Modules::window(QStringLiteral("Form5"), this);
    if (!folder) return;
    expedientenuevo = 0;
    if (auto* panel = control<QWidget>(QStringLiteral("xpBarElement2"))) panel->hide();
    Modules::show(folder, this);
    for (const char* name : {"XPButton13", "XPButton14", "XPButton15"})
        setVisibleOn(folder, name, true);
    for (const char* name :
         {"XPButton4", "XPButton6", "Label21", "Label20", "Label19", "XPText9", "XPText10", "XPText11"})
        setVisibleOn(folder, name, false);
}

void ClientsWindow::openLedger() {
    context().CuentaCorrDesdePrincipal = 0;
    if (!rereadSelectedClient(
            QStringLiteral("Se debe seleccionar un cliente para poder acceder a Cuenta Corriente")))
        return;
    data::Recordset& clients = data::DataEnvironment::current().rsCommand1();
    const QString name = clients.value(QStringLiteral("apellido")).toString() + QLatin1Char(' ') +
                         clients.value(QStringLiteral("nombre")).toString();
    QWidget* ledger = Modules::window(QStringLiteral("Form3"), this);
    if (!ledger) return;
    for (const char* button : {"XPButton3", "XPButton8", "XPButton10", "XPButton11"})
        setVisibleOn(ledger, button, false);
    setVisibleOn(ledger, "XPButton15", true);
    if (auto* label = ledger->findChild<QLabel*>(QStringLiteral("Label12")))
        label->setText(QStringLiteral("Cliente: ") + name);
    Modules::show(ledger, this);
}

void ClientsWindow::openDebtors() {
    // The case panel closes below: what was typed there and not stored is asked about first.
    if (!mayDropTyping(kCasePanel, Dropping::Leave)) return;
    context().DeudoresDesdePrincipal = 0;
    if (!rereadSelectedClient(
            QStringLiteral("Se debe seleccionar un cliente para poder acceder a la Recuperacion de deuda")))
        return;
    data::DataEnvironment& env = data::DataEnvironment::current();
    (void)reopen(env.rsexpediente(), clients::casesOfClient(context().ClienteActual));
    // The case recordset now lists every case of the client for the debtors window: the case panel,
    // whose pick it no longer holds, closes empty.
    closeCasePanel();
    clearCaseFields();
    QWidget* debtors = Modules::window(QStringLiteral("Form10"), this);
    if (!debtors) return;
    Modules::show(debtors, this);
    for (const char* button : {"XPButton3", "XPButton8", "XPButton6", "XPButton10"})
        setVisibleOn(debtors, button, true);
}

void ClientsWindow::openAgenda() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& cases = env->rsexpediente();
    if (!standOnPickedCase()) {
        tell(QStringLiteral("Debe seleccionar un expediente para poder asignar una tarea"), host::vbCritical,
             QStringLiteral("Informe del Sistema"), this);
        return;
    }
    context().AgendaDesdeCliente = 1;
    context().PrefijoTarea = clients::taskPrefix(cases.value(QStringLiteral("APELLNOM")),
                                                 cases.value(QStringLiteral("descripcion")));
    QWidget* agenda = Modules::window(QStringLiteral("Form99"), this);
    if (!agenda) return;
    // The agenda lives minimised beside the tray; brought up here so that the user is never left
    // without a window on the screen.
    if (agenda->isMinimized()) agenda->showNormal();
    Modules::show(agenda);
    hide();
}

void ClientsWindow::mailClient() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    Context& c = context();
    c.MailCCO.clear();
    c.MailPara.clear();
    const data::Recordset& clients = env->rsCommand1();
    if (!standsOnClient(clients, memoriainscrip())) {
        tell(QStringLiteral("¡Se debe selecionar un cliente!"), host::vbOKOnly, QString(), this);
        return;
    }
    const QString noMail = QStringLiteral("El cliente no tiene email cargado en la base");
    const QString again = QStringLiteral("Vuelva a seleccionar el cliente e intentelo de nuevo");
    data::Recordset& firm = env->rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) {
        tell(again, host::vbOKOnly, QString(), this);
        return;
    }
    const QVariant mail = clients.value(QStringLiteral("EMAIL"));
    if (mail.isNull()) {
        tell(noMail, host::vbOKOnly, QString(), this);
        return;
    }
    c.MailPara = mail.toString();
    if (c.MailPara.isEmpty() || c.MailPara == QLatin1String("@")) {
        tell(noMail, host::vbOKOnly, QString(), this);
        return;
    }
    c.MailAsunto = QStringLiteral("              Comunicado de ") +
                   firm.value(QStringLiteral("nombginmasio")).toString();
    c.MailCuerpo = QStringLiteral(" Estimado cliente:");
    // An address the sender refuses is told by the sender itself, with the reason; the retry
    // message is for a mail program that could not be started.
    if (startMail(contextMail()) == MailStart::NotStarted) tell(again, host::vbOKOnly, QString(), this);
}

void ClientsWindow::openDocuments() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& clients = env->rsCommand1();
    (void)reopen(clients, clients::clientById(memoriainscrip()));
    followSelectedClient();
    if (!clients.isOpen() || clients.recordCount() != 1) {
        tell(QStringLiteral(
                 "Se debe seleccionar un cliente para poder acceder a la carpeta de documentos de un "
                 "cliente"),
             host::vbCritical, kInforme, this);
        return;
    }
    const qint64 id = clients.value(QStringLiteral("autoinscrip")).toLongLong();
    context().ClienteActual = QString::number(id);
    const QString folder = clients::clientDocumentsFolder(dataFolder(*env), id);
    if (const auto failure = clients::ensureFolder(folder)) {
        tell(*failure, host::vbCritical, kInforme, this);
        return;
    }
    // The launcher tells the user when the file manager cannot be started or fails.
    (void)host::Launcher::openUrl(
        QUrl::fromLocalFile(folder), this,
        QStringLiteral("No se pudo abrir la carpeta del cliente en el explorador de archivos:\n%1")
            .arg(QDir::toNativeSeparators(folder)),
        kInforme);
}

// ---------------------------------------------------------------- registration

void registerClients() {
    Modules::addWindow(QStringLiteral("Form2"), [] {
        auto* w = new ClientsWindow();
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace app
