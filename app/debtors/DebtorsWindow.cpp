#include "DebtorsWindow.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/GridSelection.h"
#include "forms/LongTexts.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "mail/MailSender.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QCoreApplication>
#include <QEvent>

static void initDebtorDesigns() {
    Q_INIT_RESOURCE(debtors);
}

namespace app::debtors {

namespace {

const QString kSystemTitle = QStringLiteral("   Informe del sistema");
// A row deleted is gone: "No" is ready.
const host::Question kDeleteDebtor{
    "Deudores: eliminar un deudor", host::Question::YesNo, host::vbNo, {{host::vbYes, host::Loses::Stored}}};

QString design() {
    static const bool registered = (initDebtorDesigns(), true);
    (void)registered;
    return QStringLiteral(":/forms/Form10.json");
}

// The panel's text boxes and the columns they show, in the order the save writes them.
struct Field {
    const char* box;
    const char* column;
};
constexpr Field kFields[] = {
    {"XPText1", "apellido"}, {"XPText2", "nombre"},  {"XPText3", "Dir"}, {"XPText8", "localidad"},
    {"XPText5", "tel"},      {"XPText11", "cel"},    {"XPText6", "fax"}, {"XPText7", "EMAIL"},
    {"XPText19", "doct"},    {"XPText20", "docnum"}, {"XPText12", "cp"}, {"XPText10", "prov"},
    {"XPText9", "Pais"},
};

// "like" text typed by the user: its own '%', '_' and '\' are letters, not wildcards.
QString prefixPattern(const QString& typed) {
    QString t = typed.toUpper();
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return t + QLatin1Char('%');
}

// A list of one debtor, standing on it: a debtor picked, that delete and mail act on.
bool oneDebtorPicked(const data::Recordset& rs) {
    return rs.isOpen() && rs.recordCount() == 1 && !rs.bof() && !rs.eof();
}

} // namespace

DebtorsWindow::DebtorsWindow(QWidget* parent) : DesignedWindow(design(), parent) {
    centreWhenShown();
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    grid_ = control<widgets::DataGrid>(QStringLiteral("DataGrid2"));
    timer_ = control<widgets::TimerControl>(QStringLiteral("Timer2"));

    auto click = [this](const char* name, auto handler) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton6", [this] { listClientDebtors(); });
    click("XPButton11", [this] { listAllDebtors(); });
    click("XPButton3", [this] { newDebtor(); });
    click("XPButton4", [this] { save(); });
    click("XPButton8", [this] { deleteDebtor(); });
    click("XPButton7", [this] { printList(7); });
    click("XPButton10", [this] { printList(10); });
    click("XPButton1", [this] { printList(1); });
    click("XPButton2", [this] { printList(2); });
    click("XPButton13", [this] { mailDebtor(); });
    click("XPButton12", [this] { openLedger(); });
    click("XPButton9", [this] {
        // A close the user called off (typing not stored) leaves a new debtor being typed as it was.
        if (close()) context().CuentaNueva = 0;
    });
    if (grid_) connect(grid_, &widgets::DataGrid::RowSelected, this, [this] { selectRow(); });
    // The name searches wait for a second without typing; every change starts the second again.
    for (const char* name : {"XPText4", "XPText42"})
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name)))
            connect(box, &qkxp::XPText::Change, this, [this] {
                if (!timer_) return;
                timer_->setTimerEnabled(false);
                timer_->setTimerEnabled(true);
            });
    if (timer_) connect(timer_, &widgets::TimerControl::Timer, this, [this] { searchByName(); });
    if (auto* account = control<qkxp::XPText>(QStringLiteral("XPText14")))
        connect(account, &qkxp::XPText::Change, this, [this] { searchByAccount(); });
    if (auto* scroll = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"))) {
        connect(scroll, &uicontrols::XPVScroll::Change, this, [this] { scrollPanel(); });
        connect(scroll, &uicontrols::XPVScroll::Scroll, this, [this] { scrollPanel(); });
    }
    // A wheel turn over the record panel that no box took reaches its viewport, and scrolls it.
    if (auto* viewport = control<QWidget>(QStringLiteral("Picture1"))) viewport->installEventFilter(this);

    if (auto* heading = control<widgets::XpLabel>(QStringLiteral("Label20"))) {
        heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }

    // Load.
    context().CuentaNueva = 0;
    for (const char* name : {"Picture1", "Picture2"})
        if (auto* p = control<widgets::PictureBox>(QString::fromLatin1(name))) {
            p->setAutoFillBackground(true);
            QPalette pal = p->palette();
            pal.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
            p->setPalette(pal);
        }
    for (const char* name : {"xpFrame1", "xpFrame2", "xpFrame3", "xpFrame4"})
        if (auto* f = control<widgets::XpFrame>(QString::fromLatin1(name))) f->setBackColor(0x00D8E9ECu);
    if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1")))
        check->setBackColor(0x00D8E9ECu);
    setBoxText("XPText13", context().ClienteActual);
    // A debtor's date of birth may be unknown: the box is empty then, and stores no date. It is
    // empty too while no debtor is shown.
    if (auto* birth = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) {
        birth->setEmptyAllowed(true);
        birth->clear();
    }
    SetUpPanelScroll();
    if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) check->setValue(1);
    trabatodo();
    if (data::DataEnvironment::hasCurrent()) listClientDebtors();
}

data::Recordset& DebtorsWindow::debtors() const {
    return data::DataEnvironment::current().rsdeudores();
}

void DebtorsWindow::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) centreOnScreen();
}

bool DebtorsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched->objectName() == QLatin1String("Picture1")) {
        auto* scroll = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
        if (scroll && scroll->isVisible()) {
            // The bar turns a notch into a step of its own, as it does under the pointer.
            QCoreApplication::sendEvent(scroll, event);
            event->accept();
            return true;
        }
    }
    return DesignedWindow::eventFilter(watched, event);
}

QString DebtorsWindow::boxText(const char* name) const {
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name))) return box->text();
    return {};
}

void DebtorsWindow::setBoxText(const char* name, const QString& text) {
    if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name))) box->setText(text);
}

bool DebtorsWindow::reopen(const QString& sql, const QVariantList& params) {
    return data::ReopenRecordset(debtors(), sql, params).ok();
}

void DebtorsWindow::showInGrid(bool captionsAlways, const QString& title, PickAlone pickAlone) {
    if (!grid_) return;
    // A list of one debtor is the one that delete, mail and the ledger act on: it is picked, and
    // the panel shows it as a click on its row would. In a longer list none is current until the
    // user picks one, and while a new debtor is typed none is picked at all.
    data::Recordset& rs = debtors();
    const bool alone = pickAlone == PickAlone::Yes && context().CuentaNueva != 1 && oneDebtorPicked(rs);
    if (!alone) standBeforeFirst(rs);
    grid_->bind(&rs);
    // An empty result keeps the grid's title as it was; the columns keep their captions however
    // the grid was filled, never the table's column names.
    if (captionsAlways || debtors().recordCount() > 0) grid_->setCaption(title);
    if (!rs.isOpen()) return;
    const char* captions[] = {"Inscripcion", "Apellido", "Nombre", "Dir", "Localidad"};
    for (int c = 0; c < 5; ++c)
        grid_->setColumnCaption(c, QString::fromLatin1(captions[c]));
    if (alone) selectRow();
}

// ---------------------------------------------------------------- the record panel

void DebtorsWindow::setPanelEnabled(bool enabled) {
    for (const Field& f : kFields)
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(f.box))) box->setEnabledProperty(enabled);
    if (auto* birth = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) birth->setEnabled(enabled);
    if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) check->setEnabled(enabled);
}

void DebtorsWindow::trabatodo() {
    if (auto* client = control<qkxp::XPText>(QStringLiteral("XPText13"))) client->setEnabledProperty(false);
    setPanelEnabled(false);
}

void DebtorsWindow::destrabatodo() {
    setPanelEnabled(true);
}

void DebtorsWindow::limpiatodo() {
    debtorBoxes_.clear(); // a new debtor writes every box
    for (const char* name : {"XPText15", "XPText1", "XPText2", "XPText3", "XPText8", "XPText5", "XPText11",
                             "XPText6", "XPText19"})
        setBoxText(name, QString());
    setBoxText("XPText7", QStringLiteral("@"));
    setBoxText("XPText20", QStringLiteral("0"));
    setBoxText("XPText12", QStringLiteral("7109"));
    setBoxText("XPText10", QStringLiteral("Mendoza"));
    setBoxText("XPText9", QStringLiteral("Argentina"));
    // A new debtor's date of birth is unknown until the user types it.
    if (auto* birth = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) birth->clear();
    if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"))) check->setValue(0);
}

void DebtorsWindow::cargadatos() {
    const data::Recordset& rs = debtors();
    setBoxText("XPText15", rs.value(QStringLiteral("inscrip")).toString());
    setBoxText("XPText13", rs.value(QStringLiteral("autocliente")).toString());
    for (const Field& f : kFields)
        setBoxText(f.box, rs.value(QString::fromLatin1(f.column)).toString());
    if (auto* birth = control<widgets::DatePicker>(QStringLiteral("DTPicker1")))
        birth->setValue(rs.value(QStringLiteral("fechana")).toDate());
    if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1")))
        check->setValue(rs.value(QStringLiteral("actividad")).toInt() == 0 ? 0 : 1);
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1")))
        notes->setText(rs.value(QStringLiteral("trabajo")).toString());
    shownRow_ = rs.currentRowAsRead();
    debtorBoxes_.clear();
    for (const Field& f : kFields)
        debtorBoxes_.take(control<QWidget>(QString::fromLatin1(f.box)));
    for (const char* box : {"DTPicker1", "xpCheckBox1", "Text1"})
        debtorBoxes_.take(control<QWidget>(QString::fromLatin1(box)));
}

void DebtorsWindow::SetUpPanelScroll() {
    auto* viewport = control<QWidget>(QStringLiteral("Picture1"));
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* scroll = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
    if (!viewport || !panel || !scroll) return;
    // The range is the part of the panel that does not fit: the last position shows its bottom.
    const int hidden = panel->height() - viewport->height();
    if (hidden > 0) {
        scroll->setMin(0);
        scroll->setMax(hidden);
        scroll->setLargeChange(viewport->height());
        scroll->setSmallChange(std::max(1, viewport->height() / 5));
        scroll->setWheelStep(scroll->SmallChange());
        scroll->setVisible(true);
    } else {
        panel->move(0, 0);
        scroll->setVisible(false);
    }
}

void DebtorsWindow::scrollPanel() {
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* scroll = control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
    if (panel && scroll) panel->move(0, -scroll->Value());
}

// ---------------------------------------------------------------- lists and searches

void DebtorsWindow::selectRow() {
    data::Recordset& rs = debtors();
    if (!rs.isOpen() || (rs.bof() && rs.eof())) return;
    // The card is filled again with the debtor picked (or found alone by a search): what the user
    // typed there and has not stored is asked about first; kept, the card goes on showing its
    // debtor, highlighted when the list holds it.
    if (!mayDropTyping(0, Dropping::Pick)) {
        if (!(shown_ && rs.moveToKey(*shown_))) standBeforeFirst(rs);
        return;
    }
    if (rs.bof() || rs.eof()) rs.moveFirst();
    const qint64 key = rs.value(QStringLiteral("inscrip")).toLongLong();
    context().ClienteActual = rs.value(QStringLiteral("autocliente")).toString();
    context().DeudorActual = key;
    // The list stays as it was, the debtor picked highlighted in it: the arrows go on from it to
    // the next debtor, as a click reaches it.
    context().CuentaNueva = 0;
    shown_ = key;
    destrabatodo();
    cargadatos();
}

void DebtorsWindow::searchByName() {
    if (timer_) timer_->setTimerEnabled(false);
    // Surname and name prefixes over every client's debtors; what is typed is only text.
    (void)reopen(
        QStringLiteral("select * from deudaclientes where apellido like ? escape '\\' and nombre like ? "
                       "escape '\\'"),
        {prefixPattern(boxText("XPText4")), prefixPattern(boxText("XPText42"))});
    showInGrid();
}

void DebtorsWindow::searchByAccount() {
    // The client number the user sees on the client's card, written as people write it ("30.111.222",
    // "DNI 30111222"), not the program's id of the client; a number of letters (an older file's
    // "A0007") as typed.
    const QString typed = boxText("XPText14").trimmed();
    const host::NumberReading number = host::readNumber(typed, host::NumberKind::Document);
    (void)reopen(
        QStringLiteral("select * from deudaclientes where autocliente in (select cast(autoinscrip as "
                       "text) from clientes where inscrip = ? or inscrip = ?)"),
        {number.number.isEmpty() ? typed : number.number, typed.toUpper()});
    showInGrid();
    if (debtors().recordCount() > 0) {
        // The client of the debtors found becomes the window's client, shown in the client box.
        context().ClienteActual = debtors().valueAt(0, QStringLiteral("autocliente")).toString();
        setBoxText("XPText13", context().ClienteActual);
    }
}

void DebtorsWindow::listClientDebtors(PickAlone pickAlone) {
    (void)reopen(QStringLiteral("select * from deudaclientes where autocliente = ? order by inscrip"),
                 {context().ClienteActual});
    showInGrid(false, QStringLiteral("Deudores"), pickAlone);
}

void DebtorsWindow::listAllDebtors() {
    (void)reopen(QStringLiteral("select * from deudaclientes order by inscrip"));
    showInGrid(true);
}

// ---------------------------------------------------------------- new, save, delete

void DebtorsWindow::newDebtor() {
    // The card is emptied for the new debtor: its typing is asked about first.
    if (!mayDropTyping(0, Dropping::New)) return;
    context().CuentaNueva = 1;
    shown_.reset();
    // No debtor is picked while a new one is typed: the grid highlights none, and delete, mail and
    // the ledger, which act on the picked debtor, say that none is.
    standBeforeFirst(debtors());
    context().DeudorActual = 0;
    limpiatodo();
    // A new debtor starts with notes of its own, not those of the debtor shown before.
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"))) notes->setText(QString());
    destrabatodo();
}

void DebtorsWindow::save() {
    const QString client = boxText("XPText13");
    if (client == QLatin1String("0") || client.isEmpty()) {
        host::MessageBoxes::show(
            QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion"), host::vbCritical,
            QStringLiteral("   informe del sistema"), this);
        return;
    }
    const bool adding = context().CuentaNueva == 1;
    if (!adding && !shown_) {
        host::MessageBoxes::show(QStringLiteral("Debe seleccionar el deudor que desea modificar"),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    data::DataEnvironment& env = data::DataEnvironment::current();
    if (adding) {
        // A new debtor belongs to a client of the firm: the box holds that client's id.
        QVariant clients;
        const std::optional<qint64> id = host::readNumber(client, host::NumberKind::CaseFile).value();
        if (id && !env.queryValue(QStringLiteral("select count(*) from clientes where autoinscrip = ?"),
                                  {*id}, &clients)
                       .ok())
            return;
        if (!id || clients.toInt() == 0) {
            host::MessageBoxes::show(
                QStringLiteral("Cliente: «%1» no es un cliente del estudio. Abra los deudores "
                               "desde la ficha del cliente, o busque al cliente por su número "
                               "en \"Busqueda por Cuenta\", por ejemplo 30111222.")
                    .arg(client),
                host::vbCritical, kSystemTitle, this);
            return;
        }
    }
    // A change writes the boxes the user changed since the debtor was filled in, and only those are
    // read again here; a new debtor writes every box.
    const FilledBoxes noneFilled;
    const FilledBoxes& filled = !adding && shownRow_.key() == shown_.value_or(0) ? debtorBoxes_ : noneFilled;
    // The document number as the program reads every one: "DNI 30.111.222" is 30111222, of kind DNI.
    auto* documentBox = control<QWidget>(QStringLiteral("XPText20"));
    const host::NumberReading document =
        filled.changed(documentBox) ? host::readNumber(boxText("XPText20"), host::NumberKind::Document)
                                    : host::NumberReading{};
    if (!document.problem.isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("Doc.Num: ") + document.problem, host::vbCritical,
                                 kSystemTitle, this);
        return;
    }
    // A debtor another copy deleted is told so at once, rather than asked about.
    if (!adding && !shownDebtorExists()) {
        host::MessageBoxes::show(
            QStringLiteral("El deudor Nº %1 ya no existe (otro usuario lo eliminó): no se guardó nada.")
                .arg(*shown_),
            host::vbExclamation, kSystemTitle, this);
        return;
    }
    // A new debtor keyed again as the one just added is asked about before a second one is stored.
    if (adding && !mayStoreAgain(0, QStringLiteral("un deudor"))) return;
    // The next debtor typed over the one shown (just added, or picked) would give that debtor, with
    // its ledger, another name or document: asked first, the debtor named as stored, "No" ready.
    if (!adding && !mayChangeStoredRow(0, QStringLiteral("el deudor ") + debtorName(*shown_),
                                       QStringLiteral("Modificación de Registro")))
        return;
    std::vector<BoxWrite> writes;
    for (const Field& f : kFields) {
        auto* box = control<QWidget>(QString::fromLatin1(f.box));
        QString typed = boxText(f.box);
        if (QLatin1String(f.column) == QLatin1String("docnum")) typed = document.number;
        // The kind a document was written with goes to an empty "Doc.Tipo:", with the document.
        if (QLatin1String(f.column) == QLatin1String("doct") && typed.trimmed().isEmpty() &&
            filled.changed(documentBox)) {
            typed = document.kind;
            box = documentBox;
        }
        writes.push_back({box, QString::fromLatin1(f.column), typed});
    }
    auto* birth = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"));
    auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"));
    writes.push_back({birth, QStringLiteral("fechana"),
                      birth && !birth->isEmpty() ? QVariant(birth->date()) : QVariant()});
    writes.push_back({check, QStringLiteral("actividad"), (check && check->value() != 0) ? 1 : 0});
    writes.push_back({notes, QStringLiteral("trabajo"), notes ? notes->text() : QString()});
    QStringList columns;
    QVariantList values;
    for (const BoxWrite& w : filled.changedOnly(writes)) {
        columns << w.column;
        values << w.value;
    }

    qint64 key = shown_.value_or(0);
    bool gone = false;
    // The work notes are a long text: notes another copy changed since the debtor was shown, and that
    // this user changed too, are not written over without asking.
    app::LongTextCheck longTexts(adding || shownRow_.key() != key ? data::RowAsRead() : shownRow_);
    std::optional<app::LongTextCheck::Overwrite> overwrite;
    const auto write = [&]() -> data::DbResult {
        overwrite.reset();
        if (adding) {
            // A new debtor belongs to the client the window shows.
            QStringList marks(columns.size() + 1, QStringLiteral("?"));
            const QVariantList params = QVariantList{client} + values;
            if (auto r = env.execute(
                    QStringLiteral("insert into deudaclientes (autocliente, %1) values (%2)")
                        .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    params);
                !r.ok())
                return r;
            QVariant id;
            if (auto r = env.queryValue(QStringLiteral("select max(inscrip) from deudaclientes"), {}, &id);
                !r.ok())
                return r;
            key = id.toLongLong();
            return {};
        }
        QVariant exists;
        if (auto r = env.queryValue(QStringLiteral("select count(*) from deudaclientes where inscrip = ?"),
                                    {key}, &exists);
            !r.ok())
            return r;
        if (exists.toInt() == 0) {
            gone = true;
            return {};
        }
        // Notes whose box the user left as filled are not written, and so not checked.
        if (const qsizetype at = columns.indexOf(QStringLiteral("trabajo")); at >= 0) {
            QVariant storedNotes;
            if (auto r = env.queryValue(QStringLiteral("select trabajo from deudaclientes where inscrip = ?"),
                                        {key}, &storedNotes);
                !r.ok())
                return r;
            overwrite = longTexts.overwrite({{QStringLiteral("trabajo"), values[at]}},
                                            [&storedNotes](const QString&) { return storedNotes; });
            if (overwrite) return {};
        }
        // Only the boxes the user changed since the panel was filled are written: a field another
        // copy of the program stored meanwhile, and this user left alone, keeps its value.
        QStringList sets;
        for (const QString& column : columns)
            sets << column + QStringLiteral(" = ?");
        if (sets.isEmpty()) return {};
        return env.execute(QStringLiteral("update deudaclientes set %1 where inscrip = ?")
                               .arg(sets.join(QStringLiteral(", "))),
                           values + QVariantList{key});
    };
    data::DbResult written;
    for (;;) {
        written = env.transaction(write);
        if (!written.ok() || !overwrite) break;
        const app::LongTextChoice choice =
            longTexts.ask(this, QStringLiteral("las notas de trabajo del deudor"), *overwrite);
        if (choice == app::LongTextChoice::Cancel) return;
        // Taken, the other copy's notes stay, and the box shows them as they are stored.
        if (choice == app::LongTextChoice::TakeStored) {
            values[columns.indexOf(QStringLiteral("trabajo"))] = overwrite->stored.toString();
            if (notes) notes->setText(overwrite->stored.toString());
        }
    }
    if (!written.ok()) {
        host::MessageBoxes::show(QStringLiteral("No se pudo guardar el deudor.\n\n") + written.message(),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    // Another copy deleted the debtor the panel shows: told once, as a delete finds it, and nothing
    // is stored.
    if (gone) {
        host::MessageBoxes::show(
            QStringLiteral("El deudor Nº %1 ya no existe (otro usuario lo eliminó): no se guardó nada.")
                .arg(key),
            host::vbExclamation, kSystemTitle, this);
        return;
    }
    if (adding) context().CuentaNueva = 0;
    shown_ = key;
    // The next "Guardar" rewrites this debtor: the panel shows its number, a new one's included.
    setBoxText("XPText15", QString::number(key));
    context().DeudorActual = key;
    // The grid shows the debtor as stored.
    (void)reopen(QStringLiteral("select * from deudaclientes where inscrip = ?"), {key});
    showInGrid();
}

QString DebtorsWindow::debtorName(qint64 key) const {
    // As the file holds it: the panel may show typing that was never saved.
    data::DataEnvironment& env = data::DataEnvironment::current();
    QStringList parts{QStringLiteral("Nº %1").arg(key)};
    (void)data::Recordset::forEachRow(
        env.Connection1(), QStringLiteral("select apellido, nombre from deudaclientes where inscrip = ?"),
        {key}, {QStringLiteral("apellido"), QStringLiteral("nombre")},
        [&parts](const data::Recordset::PassRow& row) {
            for (int i = 0; i < 2; ++i)
                if (const QString text = row.value(i).toString().simplified(); !text.isEmpty()) parts << text;
            return false;
        });
    return parts.join(QStringLiteral(", "));
}

bool DebtorsWindow::shownDebtorExists() {
    QVariant rows;
    const data::DbResult r = data::DataEnvironment::current().queryValue(
        QStringLiteral("select count(*) from deudaclientes where inscrip = ?"), {shown_.value_or(0)}, &rows);
    return !r.ok() || rows.toLongLong() > 0;
}

void DebtorsWindow::forgetShownDebtor() {
    if (context().DeudorActual == shown_.value_or(0)) context().DeudorActual = 0;
    shown_.reset();
    limpiatodo();
    if (auto* notes = control<widgets::MultiLineTextBox>(QStringLiteral("Text1"))) notes->setText(QString());
    trabatodo();
}

void DebtorsWindow::tellShownDebtorGone(const QString& name) {
    host::MessageBoxes::show(
        QStringLiteral("El deudor %1 ya no existe (otro usuario lo eliminó): no se cambió nada.").arg(name),
        host::vbExclamation, kSystemTitle, this);
    forgetShownDebtor();
    listClientDebtors(PickAlone::No);
}

void DebtorsWindow::deleteDebtor() {
    // The debtor the panel shows, whatever list the shared debtors recordset holds by now.
    if (!shown_) {
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionada una cuenta para eliminar"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    const qint64 key = *shown_;
    const QString holder = QString::number(key);
    const QString name = debtorName(key);
    if (!shownDebtorExists()) {
        tellShownDebtorGone(name);
        return;
    }
    data::DataEnvironment& env = data::DataEnvironment::current();
    // What goes with the debtor: the rows of its ledger and its partial payments.
    struct Held {
        int rows = 0, payments = 0;
    };
    const auto heldNow = [&](Held* out) -> data::DbResult {
        QVariant rows, payments;
        if (auto r =
                env.queryValue(QStringLiteral("select count(*) from deudacuentacorriente where inscrip = ?"),
                               {holder}, &rows);
            !r.ok())
            return r;
        if (auto r = env.queryValue(
                QStringLiteral("select count(*) from pagosparcial where libro = 'D' and inscrip = ?"),
                {holder}, &payments);
            !r.ok())
            return r;
        *out = {rows.toInt(), payments.toInt()};
        return {};
    };
    Held told;
    if (!heldNow(&told).ok()) return;
    QString meanwhile;
    bool gone = false;
    data::DbResult removed;
    for (;;) {
        QString question =
            meanwhile + QStringLiteral("Esta por eliminar la cuenta del deudor %1 ¿Continua?").arg(name);
        // A debtor deleted is gone, with whatever ledger it had: Enter must not take it.
        if (told.rows + told.payments > 0) {
            question += QStringLiteral("\n\nSe eliminarán también su cuenta corriente (%1 %2) y %3 %4.")
                            .arg(told.rows)
                            .arg(told.rows == 1 ? QStringLiteral("deuda") : QStringLiteral("deudas"))
                            .arg(told.payments)
                            .arg(told.payments == 1 ? QStringLiteral("pago parcial")
                                                    : QStringLiteral("pagos parciales"));
        }
        if (kDeleteDebtor.ask(question, QStringLiteral("Eliminacion de Registro"), this) != host::vbYes)
            return;
        // The debtor goes with its ledger and partial payments, all or nothing, counted again under
        // the write lock: what another copy added while the user answered goes only once told.
        Held now;
        removed = env.transaction([&]() -> data::DbResult {
            if (auto r = heldNow(&now); !r.ok() || now.rows > told.rows || now.payments > told.payments)
                return r;
            qint64 deleted = 0;
            if (auto r = env.execute(QStringLiteral("delete from deudaclientes where inscrip = ?"), {key},
                                     &deleted);
                !r.ok())
                return r;
            if (deleted == 0) {
                gone = true;
                return {};
            }
            if (auto r = env.execute(
                    QStringLiteral("delete from pagosparcial where libro = 'D' and inscrip = ?"), {holder});
                !r.ok())
                return r;
            return env.execute(QStringLiteral("delete from deudacuentacorriente where inscrip = ?"),
                               {holder});
        });
        if (!removed.ok() || gone || (now.rows <= told.rows && now.payments <= told.payments)) break;
        told = now;
        meanwhile = QStringLiteral("Mientras usted respondía, otro usuario agregó deudas o pagos a la cuenta "
                                   "del deudor %1; no se eliminó nada.\n\n")
                        .arg(name);
    }
    if (!removed.ok()) {
        host::MessageBoxes::show(QStringLiteral("No se pudo eliminar el deudor.\n\n") + removed.message(),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    if (gone) {
        tellShownDebtorGone(name);
        return;
    }
    forgetShownDebtor();
    // The debtor picked is gone; the one left in a list of one is not picked in its place.
    listClientDebtors(PickAlone::No);
}

// ---------------------------------------------------------------- lists, mail, ledger

void DebtorsWindow::printList(int button) {
    QString sql;
    QVariantList params;
    switch (button) {
    case 7:
        sql = QStringLiteral("select * from deudaclientes order by inscrip");
        break;
    case 10:
        sql = QStringLiteral("select * from deudaclientes where autocliente = ? order by inscrip");
        params << context().ClienteActual;
        break;
    case 1:
        sql = QStringLiteral("select * from deudaclientes where actividad = -1 order by inscrip");
        break;
    case 2:
        sql = QStringLiteral("select * from deudaclientes where actividad = 0 order by inscrip");
        break;
    default:
        return;
    }
    if (!reopen(sql, params)) return;
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Deudores"));
    if (!layout) return;
    if (!report::StampFirmHeader(*layout, QStringLiteral("PageHeader"))) {
        host::MessageBoxes::show(QStringLiteral("No se pudieron leer los datos del estudio para el informe."),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    report::Reports::show(*layout);
}

void DebtorsWindow::mailDebtor() {
    Context& c = context();
    c.MailCCO.clear();
    c.MailPara.clear();
    // The debtor the panel shows, with the address the file holds for it.
    if (!shown_) {
        host::MessageBoxes::show(QStringLiteral("¡Se debe selecionar un cliente!"), host::vbOKOnly, QString(),
                                 this);
        return;
    }
    if (!shownDebtorExists()) {
        tellShownDebtorGone(debtorName(*shown_));
        return;
    }
    const QString retry = QStringLiteral("Vuelva a seleccionar el cliente e intentelo de nuevo");
    QVariant email;
    (void)data::DataEnvironment::current().queryValue(
        QStringLiteral("select EMAIL from deudaclientes where inscrip = ?"), {*shown_}, &email);
    data::Recordset& firm = data::DataEnvironment::current().rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) {
        host::MessageBoxes::show(retry, host::vbOKOnly, QString(), this);
        return;
    }
    const QString noAddress = QStringLiteral("El cliente no tiene email cargado en la base");
    if (email.isNull()) {
        host::MessageBoxes::show(noAddress, host::vbOKOnly, QString(), this);
        return;
    }
    c.MailPara = email.toString();
    if (c.MailPara.isEmpty() || c.MailPara == QLatin1String("@")) {
        host::MessageBoxes::show(noAddress, host::vbOKOnly, QString(), this);
        return;
    }
    c.MailAsunto = QStringLiteral("              Comunicado de ") +
                   firm.value(QStringLiteral("nombginmasio")).toString();
    c.MailCuerpo = QStringLiteral(" Estimado cliente:");
    // A message the sender refuses (an address that is not plain) is told by the sender itself,
    // with the reason; the retry message is for a mail program that could not be started.
    if (startMail(contextMail()) == MailStart::NotStarted)
        host::MessageBoxes::show(retry, host::vbOKOnly, QString(), this);
}

void DebtorsWindow::openLedger() {
    // The ledger opens in this window's place: the debtor's typing is asked about once, first.
    if (!mayOpenOver()) return;
    context().CCDeudorDesdePrincipal = 0;
    (void)reopen(QStringLiteral("select * from deudaclientes where inscrip = ?"), {context().DeudorActual});
    showInGrid(false, QStringLiteral("Clientes"));
    data::Recordset& rs = debtors();
    if (!rs.isOpen() || rs.recordCount() != 1) {
        host::MessageBoxes::show(
            QStringLiteral("Se debe seleccionar un cliente para poder acceder a Cuenta Corriente"),
            host::vbCritical, kSystemTitle, this);
        return;
    }
    rs.moveFirst();
    context().DeudorActual = rs.value(QStringLiteral("inscrip")).toLongLong();
    QWidget* ledger = Modules::window(QStringLiteral("Form11"), this);
    if (!ledger) return;
    Modules::show(ledger, this);
    for (const char* name : {"XPButton3", "XPButton8", "XPButton10", "XPButton11"})
        if (auto* b = ledger->findChild<QWidget*>(QString::fromLatin1(name))) b->setVisible(false);
    if (auto* b = ledger->findChild<QWidget*>(QStringLiteral("XPButton15"))) b->setVisible(true);
}

} // namespace app::debtors

namespace app {

void registerDebtors() {
    Modules::addWindow(QStringLiteral("Form10"), [] { return new debtors::DebtorsWindow; });
}

} // namespace app
