#include "ControlPanelWindow.h"

#include "AdoServices.h"
#include "UserPasswords.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "courts/CourtNames.h"
#include "data/DataEnvironment.h"
#include "data/Names.h"
#include "data/Passwords.h"
#include "data/RecordsetModels.h"
#include "forms/GridSelection.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"
#include "host/TypedValueGuard.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace app {

namespace {

data::DataEnvironment* environment() {
    return data::DataEnvironment::hasCurrent() ? &data::DataEnvironment::current() : nullptr;
}

// The firm record's boxes and the columns of DatosGim they edit.
struct FirmBox {
    const char* box;
    const char* field;
};
constexpr FirmBox kFirmBoxes[] = {
    {"txtNombGinmasio", "NombGinmasio"},
    {"txtCUITcuil", "CUITcuil"},
    {"txtTel", "Tel"},
    {"txtFax", "Fax"},
    {"txtemail", "email"},
    {"txtdireccion", "direccion"},
    {"txtlocalidad", "localidad"},
    {"txtcp", "cp"},
    {"txtprovincia", "provincia"},
    {"Text1", "diasaviso"},
    {"txtinteres", "interes"},
};

const QString& kSeedCourt = courtnames::kAllCourts;
const QString kSeedRefusal = QStringLiteral(
    "Este registro es el unico que no se debe modificar ya que el sistema lo utiliza para las busquedas "
    "totales");

void setCourtColumns(widgets::DataGrid* grid) {
    if (!grid) return;
    grid->setColumnVisible(0, false);
    grid->setColumnVisible(2, false);
    grid->setColumnWidthTwips(1, 5300);
}

const QString kCourtList = QStringLiteral(" select * from jusgado order by juzgado");
const QString kDepartmentList = QStringLiteral(" select * from deptojudi order by departamento");
const QString kInforme = QStringLiteral("   Informe del sistema");
const QString kModificacion = QStringLiteral("Modificación de Registro");
const QString kEliminacion = QStringLiteral("Eliminacion de Registro");

// A row deleted, a name written over, a court moved to another department: "No" is ready. The
// permissions of a user picked are stored without the name typed over its own, which is dropped.
const host::Question kDelete{"Panel de Control: eliminar un juzgado, un departamento o un usuario",
                             host::Question::YesNo,
                             host::vbNo,
                             {{host::vbYes, host::Loses::Stored}},
                             host::vbQuestion};
const host::Question kChangeStored{
    "Panel de Control: cambiar el nombre de un juzgado o de un departamento, o "
    "relacionar un juzgado con un departamento",
    host::Question::YesNo,
    host::vbNo,
    {{host::vbYes, host::Loses::Stored}},
    host::vbQuestion};
const host::Question kUserKeepsName{"Panel de Control: guardar los permisos sin el nombre escrito",
                                    host::Question::YesNo,
                                    host::vbNo,
                                    {{host::vbYes, host::Loses::Typing}},
                                    host::vbQuestion};

// The shared list read again from the file (another copy may have changed or deleted the row since
// it was listed) and stood on the row of that key; false when no listed row has it.
bool standOnKey(data::Recordset& rs, const QString& list, const QVariantList& params,
                const std::optional<qint64>& key) {
    if (!key) return false;
    if (!data::ReopenRecordset(rs, list, params).ok()) return false;
    return rs.moveToKey(*key);
}

// Why a name may not be given; empty when it may.
using NameRefusal = std::function<data::DbResult(QString* refusal)>;

// Adds a row named `name` to a list, the name checked and the row added in one step, so that two
// copies of the program cannot both add it; `alsoSet` fills the new row's other fields (a new
// user's password and permissions). False when refused (told in `refusal`) or not stored.
bool addNamedRow(data::DataEnvironment& env, data::Recordset& rs, const QString& field, const QString& name,
                 const NameRefusal& refused, QString* refusal,
                 const std::function<data::DbResult()>& alsoSet = {}) {
    const data::DbResult added = env.transaction([&]() -> data::DbResult {
        if (auto r = refused(refusal); !r.ok() || !refusal->isEmpty()) return r;
        if (!rs.isOpen())
            if (auto r = rs.ensureOpen(); !r.ok()) return r;
        if (auto r = rs.addNew(); !r.ok()) return r;
        if (auto r = rs.setValue(field, name); !r.ok()) return r;
        if (alsoSet)
            if (auto r = alsoSet(); !r.ok()) return r;
        return rs.update();
    });
    if (!added.ok()) rs.cancelUpdate();
    return added.ok() && refusal->isEmpty();
}

// Renames the row of a list that the user was asked about, by its key and under the name it had
// then: read again under the write lock, it must still be there with that name, and the new name
// must still be free. `alongside` runs in the same step (a court's notices take the new name).
enum class Renamed { Done, Changed, Refused, Failed };
Renamed renameRow(data::DataEnvironment& env, data::Recordset& rs, const QString& list, qint64 key,
                  const QString& field, const QString& asked, const QString& name, const NameRefusal& refused,
                  const std::function<data::DbResult()>& alongside, QString* refusal) {
    bool changed = false;
    const data::DbResult renamed = env.transaction([&]() -> data::DbResult {
        if (!standOnKey(rs, list, {}, key) || rs.value(field).toString() != asked) {
            changed = true;
            return {};
        }
        if (auto r = refused(refusal); !r.ok() || !refusal->isEmpty()) return r;
        if (alongside)
            if (auto r = alongside(); !r.ok()) return r;
        if (auto r = rs.setValue(field, name); !r.ok()) return r;
        return rs.update();
    });
    if (changed) {
        if (!rs.moveToKey(key)) standBeforeFirst(rs);
        return Renamed::Changed;
    }
    if (!refusal->isEmpty()) return Renamed::Refused;
    if (!renamed.ok()) {
        rs.cancelUpdate();
        (void)standOnKey(rs, list, {}, key);
        return Renamed::Failed;
    }
    return Renamed::Done;
}

// What the notices and case files of the tables name: their court (its name) and judicial department.
constexpr const char* kNoticeTables[] = {"cedula", "mandamiento", "oficios", "expediente"};

// A number of days as the notice-days box takes it: digits only, blanks around them allowed.
std::optional<int> wholeDays(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int days = t.toInt(&ok);
    return ok ? std::optional<int>(days) : std::nullopt;
}

// The users' permission boxes and the columns they show and store.
constexpr std::pair<const char*, const char*> kPermissionBoxes[] = {
    {"xpCheckBox2", "accesocaja"},
    {"xpCheckBox3", "accesocliente"},
    {"xpCheckBox4", "accesocompras"},
    {"xpCheckBox5", "accesocredito"},
};

// The record panels of the window (recordPanelsOf("Form6")), by their place.
constexpr int kCourtPanel = 1;
constexpr int kDepartmentPanel = 2;
constexpr int kUserPanel = 3;

// What the name box of a user to add shows until the name is typed.
const QString kNoUserName = QStringLiteral("Sin Cargar");

// A box that shows a placeholder: the first click into it picks the placeholder whole, wherever in
// it the click falls, as Tab does.
class PlaceholderPicker : public QObject {
public:
    PlaceholderPicker(QLineEdit* box, QString placeholder)
        : QObject(box), box_(box), placeholder_(std::move(placeholder)) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || box_->text() != placeholder_) return false;
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            box_->setFocus(Qt::MouseFocusReason);
            box_->selectAll();
            return true;
        }
        if (event->type() == QEvent::MouseMove && box_->hasSelectedText()) return true; // no drag off it
        return false;
    }

private:
    QLineEdit* box_;
    QString placeholder_;
};

bool hasRows(const data::Recordset& rs) {
    return rs.isOpen() && !(rs.bof() && rs.eof());
}
bool hasCurrent(const data::Recordset& rs) {
    return rs.isOpen() && !rs.bof() && !rs.eof();
}

} // namespace

ControlPanelWindow::ControlPanelWindow(QWidget* parent)
    : DesignedWindow(QStringLiteral(":/forms/Form6.json"), parent) {
    centreWhenShown();
    // The title bar's design carries no caption of its own: it shows the window's.
    if (auto* bar = control<uicontrols::SkinTitleBar>(QStringLiteral("SkinTitleBar1")))
        bar->setCaption(QStringLiteral("Panel de Control"));
    auto click = [this](const char* name, void (ControlPanelWindow::*handler)()) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton33", &ControlPanelWindow::showUsersPanel);
    click("XPButton1", &ControlPanelWindow::showFirmPanel);
    click("XPButton2", &ControlPanelWindow::showCourtsPanel);
    click("XPButton5", &ControlPanelWindow::storeFirm);
    click("XPButton4", &ControlPanelWindow::loadLogo);
    click("XPButton6", &ControlPanelWindow::newCourt);
    click("XPButton3", &ControlPanelWindow::saveCourt);
    click("XPButton7", &ControlPanelWindow::deleteCourt);
    click("XPButton10", &ControlPanelWindow::newDepartment);
    click("XPButton9", &ControlPanelWindow::saveDepartment);
    click("XPButton8", &ControlPanelWindow::deleteDepartment);
    click("XPButton11", &ControlPanelWindow::linkCourt);
    click("XPButton35", &ControlPanelWindow::newUser);
    click("XPButton34", &ControlPanelWindow::saveUser);
    click("XPButton31", &ControlPanelWindow::deleteUser);
    click("XPButton32", &ControlPanelWindow::changePassword);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid1")))
        connect(g, &widgets::DataGrid::RowSelected, this, &ControlPanelWindow::courtSelected);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid2")))
        connect(g, &widgets::DataGrid::RowSelected, this, &ControlPanelWindow::departmentSelected);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid5")))
        connect(g, &widgets::DataGrid::RowSelected, this, &ControlPanelWindow::userPicked);

    // Notice days: a point typed becomes a comma, and then, as a number of days is a whole number,
    // it is refused with the rest. The refusal is told beside the box as it is typed, so that the
    // keys that follow go on into the box in sight; a text still refused when the user leaves the
    // box (or stores) gives way to the days the box held before, never to a half-typed number, so
    // that what the box shows is what "Modificar los Datos" stores.
    if (auto* days = control<widgets::TextBox>(QStringLiteral("Text1"))) {
        connect(days, &widgets::TextBox::KeyPress, this, [](host::KeyAsciiArg& key) {
            if (key.value() == 46) key = 44;
        });
        noticeDays_ = new host::TypedValueGuard(
            days, [](const QString& text) { return wholeDays(text).has_value(); },
            QStringLiteral("solo podra ingresar valores numericos"), host::vbCritical,
            QStringLiteral("mensaje del sistema"));
    }
    // The daily interest takes the keys as typed, as every amount box does: the decimal comma
    // and the thousands point both reach the amount reader, which reads the rate at the store.
    bindFirmBoxes();
    // "Sin Cargar" in the new user's name box says that no name is typed yet: a click anywhere in
    // it picks the whole of it, so that the name typed takes its place instead of following it.
    if (auto* name = control<qkxp::XPText>(QStringLiteral("XPText25")))
        new PlaceholderPicker(name->innerEdit(), kNoUserName);
}

// ---------------------------------------------------------------- window

void ControlPanelWindow::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    placeCorner();
}

void ControlPanelWindow::resizeEvent(QResizeEvent* event) {
    DesignedWindow::resizeEvent(event);
    placeCorner();
}

void ControlPanelWindow::placeCorner() {
    if (auto* corner = control<QWidget>(QStringLiteral("Image10")))
        corner->move(width() - corner->width(), height() - corner->height());
}

void ControlPanelWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit unloaded();
}

bool ControlPanelWindow::askBeforeDeleting(const QString& question) {
    return kDelete.ask(question, kEliminacion, this) == host::vbYes;
}

void ControlPanelWindow::tell(const QString& text) {
    host::MessageBoxes::show(text, host::vbCritical, kInforme, this);
}

// Another window may reopen a list the panel shows (the case folder reopens the courts): the shared
// recordset then stands on its first row, and the grid would highlight a row the boxes do not show.
// Once that window is done, the panel's grid comes back to the row its boxes show.
void ControlPanelWindow::followReopens(data::Recordset& rs, std::optional<qint64>* shown) {
    // The recordset may be gone by the time the loop comes round (the environment closes and frees
    // its recordsets on the way out, and a close is a reset too).
    connect(&rs, &data::Recordset::reset, this, [this, &rs, shown] {
        QTimer::singleShot(0, this, [this, held = QPointer<data::Recordset>(&rs), shown] {
            if (held) highlightShownRow(*held, *shown);
        });
    });
}

void ControlPanelWindow::highlightShownRow(data::Recordset& rs, const std::optional<qint64>& shown) {
    if (!rs.isOpen() || rs.isEditing() || rs.currentKey() == shown) return;
    if (shown && rs.moveToKey(*shown)) return;
    if (rs.currentKey()) standBeforeFirst(rs);
}

void ControlPanelWindow::showOnly(const char* panel) {
    for (const char* name : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
        if (auto* p = control<QWidget>(QString::fromLatin1(name))) p->setVisible(qstrcmp(name, panel) == 0);
}

// ---------------------------------------------------------------- firm record

// The boxes show the firm row as the panel read it, and hold what the user types until "Modificar
// los Datos" (or "Carga de Imagen") stores it: nothing is written into the recordset as they
// change, so no other window's reopen or move of the firm row can store what was typed here and
// then abandoned, nor take it from the boxes (a listing's header reopens the firm row). A store
// writes, into the row the boxes show, the boxes the user changed, so that what another copy
// stored meanwhile in the other fields stays.
void ControlPanelWindow::bindFirmBoxes() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    (void)env->rsdatosgim().ensureOpen(); // binding opens a closed member with its command text
    fillFirmBoxes();
}

QString ControlPanelWindow::storedFirmText(const QString& field) const {
    data::DataEnvironment* env = environment();
    if (!env) return {};
    const data::Recordset& firm = env->rsdatosgim();
    const int column = firm.fieldIndex(field);
    if (!hasCurrent(firm) || column < 0) return {};
    const QVariant v = firm.value(column);
    // The rate as every amount box shows one, so that it reads back as the same rate.
    if (field == QLatin1String("interes") && !v.isNull()) return host::formatAmountShortest(v.toDouble());
    return data::RecordsetTableModel::displayText(v, firm.fieldType(column));
}

void ControlPanelWindow::fillFirmBoxes() {
    data::DataEnvironment* env = environment();
    if (env) {
        data::Recordset& firm = env->rsdatosgim();
        if (!hasCurrent(firm) && hasRows(firm)) (void)firm.moveFirst();
        shownFirm_ = hasCurrent(firm) ? firm.currentKey() : std::nullopt;
    }
    firmBoxes_.clear();
    for (const FirmBox& b : kFirmBoxes)
        if (auto* box = control<widgets::TextBox>(QString::fromLatin1(b.box))) {
            box->setText(storedFirmText(QString::fromLatin1(b.field)));
            firmBoxes_.take(box);
        }
    if (noticeDays_) noticeDays_->hold();
}

ControlPanelWindow::FirmStore ControlPanelWindow::storeFirmRecord(const QString& logoFile) {
    data::DataEnvironment* env = environment();
    if (!env) return FirmStore::Failed;
    data::Recordset& firm = env->rsdatosgim();
    const bool adding = !shownFirm_;

    // A refused number of days gives way to the days held before (told beside the box), and those
    // are stored, as the box shows them.
    if (noticeDays_) (void)noticeDays_->settle();
    // What the user changed in the boxes, read before anything is written. A box that still shows
    // what it was filled with is left as it is (a rate stored before this reader keeps its value,
    // and a field another copy changed meanwhile keeps that change).
    std::vector<std::pair<QString, QVariant>> values;
    for (const FirmBox& b : kFirmBoxes) {
        auto* box = control<widgets::TextBox>(QString::fromLatin1(b.box));
        if (!box) continue;
        const QString field = QString::fromLatin1(b.field);
        const QString text = box->text();
        if (!adding && !firmBoxes_.changed(box)) continue;
        if (field == QLatin1String("diasaviso")) {
            const std::optional<int> days = wholeDays(text);
            if (days) values.emplace_back(field, *days); // the box never holds anything else
        } else if (field == QLatin1String("interes")) {
            if (text.trimmed().isEmpty()) {
                values.emplace_back(field, QVariant()); // no rate
                continue;
            }
            const host::AmountReading rate = host::readAmount(text, host::AmountKind::Rate);
            if (!rate.value) {
                // Told, and the box shows the rate it was filled with: nothing is stored.
                box->setText(firmBoxes_.filledWith(box));
                host::MessageBoxes::show(QStringLiteral("Intereses Diarios: ") + rate.problem,
                                         host::vbCritical, QStringLiteral("mensaje del sistema"), this);
                return FirmStore::RateRefused;
            }
            values.emplace_back(field, *rate.value);
        } else {
            values.emplace_back(field, text);
        }
    }

    // A name or CUIT typed over the firm's is asked about, the firm named as stored, "No" ready.
    if (!adding) {
        const QString stored = storedFirmText(QStringLiteral("NombGinmasio")).simplified();
        if (!mayChangeStoredRow(0,
                                stored.isEmpty() ? QStringLiteral("los datos del estudio")
                                                 : QStringLiteral("los datos del estudio \"%1\"").arg(stored),
                                kModificacion))
            return FirmStore::NotChanged;
    }
    // The row the boxes show, read again: another copy may have deleted it. A firm without its row
    // (deleted before the panel opened, or a file that never had one) gets it now.
    bool gone = false;
    const data::DbResult written = env->transaction([&]() -> data::DbResult {
        if (adding) {
            if (!firm.isOpen()) (void)firm.ensureOpen();
            if (auto r = firm.addNew(); !r.ok()) return r;
        } else if (!standOnKey(firm, QString(), {}, shownFirm_)) {
            gone = true;
            return {};
        }
        for (const auto& [field, value] : values)
            if (auto r = firm.setValue(field, value); !r.ok()) return r;
        if (!logoFile.isEmpty())
            if (auto r = PutImageInField(firm, QStringLiteral("logogim"), logoFile); !r.ok()) return r;
        return firm.update();
    });
    if (gone) {
        tell(QStringLiteral(
            "Los datos del estudio que muestra la ventana ya no están en la base de datos (otro "
            "usuario los eliminó); no se guardó nada. La ventana muestra ahora lo que hay "
            "guardado: vuelva a escribir los datos y guárdelos."));
        fillFirmBoxes();
        return FirmStore::Gone;
    }
    if (!written.ok()) {
        firm.cancelUpdate();
        return FirmStore::Failed;
    }
    fillFirmBoxes();
    return FirmStore::Stored;
}

void ControlPanelWindow::showFirmPanel() {
    showOnly("xpBarElement1");
    data::DataEnvironment* env = environment();
    if (!env) return;
    (void)env->rsdatosgim().ensureOpen();
    const data::Recordset& firm = env->rsdatosgim();
    const QImage logo =
        hasCurrent(firm) ? GetImageFromField(firm.value(QStringLiteral("logogim"))) : QImage();
    if (auto* holder = control<widgets::PictureBox>(QStringLiteral("Picture1"))) holder->setPicture(logo);
    if (auto* image = control<widgets::PictureBox>(QStringLiteral("Image2"))) image->setPicture(logo);
}

void ControlPanelWindow::storeFirm() {
    (void)storeFirmRecord(QString());
}

void ControlPanelWindow::loadLogo() {
    if (!environment()) return;
    const QString fileName = host::FileDialogs::openFile(
        QString(), QString(), QStringLiteral("Imágenes Bmp,Gif,Jpg) (*.bmp *.gif *.jpg)"), this);
    QImage picture;
    if (!fileName.isEmpty()) {
        // A file that is no picture is refused before anything is written; one that no reader may
        // have (the firm's database) is told as such.
        const host::OutsideRead file = host::OutsideFiles::read(fileName, kMaxFieldFileBytes);
        if (file.refused) {
            host::MessageBoxes::show(file.refusal, host::vbOKOnly | host::vbExclamation, QString(), this);
            return;
        }
        picture = data::imageFromBytes(file.bytes);
        if (picture.isNull()) {
            host::MessageBoxes::show(QStringLiteral("La imagen no es valida"), host::vbOKOnly, QString(),
                                     this);
            return;
        }
    }
    // A cancelled dialog still stores what the boxes hold.
    const FirmStore stored = storeFirmRecord(fileName);
    if (stored == FirmStore::Failed && !fileName.isEmpty())
        host::MessageBoxes::show(QStringLiteral("La imagen no es valida"), host::vbOKOnly, QString(), this);
    if (stored != FirmStore::Stored) return;
    if (picture.isNull()) return;
    if (auto* holder = control<widgets::PictureBox>(QStringLiteral("Picture1"))) holder->setPicture(picture);
    if (auto* image = control<widgets::PictureBox>(QStringLiteral("Image2"))) image->setPicture(picture);
}

// ---------------------------------------------------------------- courts and departments

void ControlPanelWindow::showCourtsPanel() {
    showOnly("xpBarElement2");
    data::DataEnvironment* env = environment();
    if (!env) return;
    (void)data::ReopenRecordset(env->rsjusgado(), kCourtList);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid1"))) {
        g->bind(&env->rsjusgado());
        setCourtColumns(g);
    }
    (void)data::ReopenRecordset(env->rsdeptojudi(), kDepartmentList);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid2"))) {
        g->bind(&env->rsdeptojudi());
        g->setColumnVisible(0, false);
        g->setColumnWidthTwips(1, 5300);
    }
    if (!followingLists_) {
        followingLists_ = true;
        followReopens(env->rsjusgado(), &shownCourt_);
        followReopens(env->rsdeptojudi(), &shownDepartment_);
    }
    // No court or department stands picked until the user picks one: the boxes are empty, and a
    // "Guardar" renames nothing the user did not pick.
    standBeforeFirst(env->rsjusgado());
    standBeforeFirst(env->rsdeptojudi());
    showCurrentCourt();
    departmentSelected();
}

void ControlPanelWindow::showCurrentCourt() {
    data::DataEnvironment* env = environment();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text9"));
    if (!env || !box) return;
    const data::Recordset& courts = env->rsjusgado();
    shownCourt_ = hasCurrent(courts) ? courts.currentKey() : std::nullopt;
    box->setText(hasCurrent(courts) ? courts.value(QStringLiteral("juzgado")).toString() : QString());
}

void ControlPanelWindow::showCurrentDepartment() {
    data::DataEnvironment* env = environment();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text2"));
    if (!env || !box) return;
    const data::Recordset& departments = env->rsdeptojudi();
    shownDepartment_ = hasCurrent(departments) ? departments.currentKey() : std::nullopt;
    box->setText(hasCurrent(departments) ? departments.value(QStringLiteral("departamento")).toString()
                                         : QString());
}

bool ControlPanelWindow::standOnShown(data::Recordset& rs, const QString& list,
                                      const std::optional<qint64>& shown, const QString& gone,
                                      const QString& nonePicked, void (ControlPanelWindow::*showAgain)(),
                                      const QString& box) {
    if (standOnKey(rs, list, {}, shown)) return true;
    tell(shown ? gone : nonePicked);
    // Nothing was written: the name in the box, typed for another try, stays, and with it the
    // question about it before "Nuevo" or the exit lets it go.
    auto* name = control<widgets::TextBox>(box);
    const QString typed = name ? name->text() : QString();
    standBeforeFirst(rs);
    (this->*showAgain)();
    if (name) name->setText(typed);
    return false;
}

bool ControlPanelWindow::standOnCourt() {
    data::DataEnvironment* env = environment();
    return env && standOnShown(
                      env->rsjusgado(), kCourtList, shownCourt_,
                      QStringLiteral("El juzgado que muestra la ventana ya no está en la lista (otro usuario "
                                     "lo eliminó); no se modificó nada. Elija el juzgado en la lista."),
                      QStringLiteral("Debe haber seleccionado un juzgado para modificarlo"),
                      &ControlPanelWindow::showCurrentCourt, QStringLiteral("Text9"));
}

bool ControlPanelWindow::standOnDepartment() {
    data::DataEnvironment* env = environment();
    return env && standOnShown(
                      env->rsdeptojudi(), kDepartmentList, shownDepartment_,
                      QStringLiteral("El departamento que muestra la ventana ya no está en la lista (otro "
                                     "usuario lo eliminó); no se modificó nada. Elija el departamento en la "
                                     "lista."),
                      QStringLiteral("Debe haber seleccionado un departamento"),
                      &ControlPanelWindow::departmentSelected, QStringLiteral("Text2"));
}

void ControlPanelWindow::courtSelected() {
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsjusgado())) return;
    // The box shows the court picked: a name typed there and not stored is asked about first;
    // kept, the box and the court it renames stay, and so does the list's highlight.
    if (!mayDropTyping(kCourtPanel, Dropping::Pick)) {
        highlightShownRow(env->rsjusgado(), shownCourt_);
        return;
    }
    // The box now shows the picked court, and its "Guardar" renames that court: a new court that
    // was started and not saved is given up.
    JuzgadoNuevo = 0;
    showCurrentCourt();
}

void ControlPanelWindow::departmentSelected() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    if (!hasCurrent(env->rsdeptojudi())) {
        // No department is current (the last one was deleted, or there are none): neither the
        // box nor the third grid goes on showing one.
        showCurrentDepartment();
        if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid3"))) g->bind(nullptr);
        return;
    }
    // As for the courts: the box shows the department that its "Guardar" renames, and a name typed
    // there and not stored is asked about first.
    if (!mayDropTyping(kDepartmentPanel, Dropping::Pick)) {
        highlightShownRow(env->rsdeptojudi(), shownDepartment_);
        return;
    }
    DepartamentoNuevo = 0;
    showCurrentDepartment();
    if (!hasRows(env->rsjusgado())) return;
    const QVariant department = env->rsdeptojudi().value(QStringLiteral("autodeptojudi"));
    (void)data::ReopenRecordset(env->rsjuzgado2(),
                                QStringLiteral("select * from jusgado where deptoid = ? order by juzgado"),
                                {department});
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid3"))) {
        g->bind(&env->rsjuzgado2());
        setCourtColumns(g);
    }
}

void ControlPanelWindow::newCourt() {
    JuzgadoNuevo = 1;
    // The box is the new court's, empty, and no court stands picked: a name typed there is added,
    // never read as the court that was shown.
    if (data::DataEnvironment* env = environment()) standBeforeFirst(env->rsjusgado());
    showCurrentCourt();
    focusBox("Text9");
}

void ControlPanelWindow::saveCourt() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& courts = env->rsjusgado();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text9"));
    // A court's name is what its notices are found by: it is stored without the blanks around it,
    // never empty, nor a name that reads as another court's or as the name that asks the rounds for
    // every court, whether the court is new or renamed.
    const QString name = box ? box->text().trimmed() : QString();
    QString refusal;
    if (JuzgadoNuevo == 1) {
        if (addNamedRow(
                *env, courts, QStringLiteral("juzgado"), name,
                [&](QString* why) { return courtnames::refusedName(*env, name, 0, why); }, &refusal)) {
            JuzgadoNuevo = 0;
            // The new court takes its place in the list's order, picked: the list a refusal or a
            // save reads again later is in that order, and a row clicked by its place is the court
            // the user saw there.
            (void)standOnKey(courts, kCourtList, {}, courts.currentKey());
            showCurrentCourt();
        } else if (!refusal.isEmpty()) {
            tell(refusal);
        }
        return;
    }
    if (!standOnCourt()) return;
    const qint64 courtId = *shownCourt_;
    const QString oldName = courts.value(QStringLiteral("juzgado")).toString();
    if (oldName == kSeedCourt) {
        host::MessageBoxes::show(kSeedRefusal, host::vbCritical, kInforme, this);
        return;
    }
    if (!courtnames::refusedName(*env, name, courtId, &refusal).ok()) return;
    if (!refusal.isEmpty()) {
        tell(refusal);
        return;
    }
    // The court's notices and case files go with its name, in the same step, so that they stay in
    // its round and in the court lists; the question names the court and says how many.
    courtnames::CourtUse use;
    if (name != oldName && !courtnames::courtUse(*env, oldName, &use).ok()) return;
    // Another row of the list whose name reads as this one's (an older file's, or another program's)
    // keeps the notices and case files of that name: the rename takes none of them, and says so.
    std::vector<courtnames::Court> twins;
    if (name != oldName && !courtnames::twinCourts(*env, oldName, courtId, &twins).ok()) return;
    const bool keptByTwin = !twins.empty();
    // The question names the court as stored and the name it takes, with "No" ready: a key pressed
    // while it stands never renames the court nor moves what carries its name.
    QString question;
    if (keptByTwin)
        question =
            QStringLiteral("Esta por modificar el Juzgado \"%1\". La lista tiene también el juzgado \"%2\", "
                           "que se lee igual: %3 quedan con \"%2\" y este juzgado pasa a llamarse "
                           "\"%4\" sin llevarse ninguno.¿Continua?")
                .arg(oldName, twins.front().name,
                     use.total() == 0 ? QStringLiteral("las cédulas, mandamientos, oficios y expedientes de "
                                                       "ese nombre (ninguno ahora)")
                                      : QStringLiteral("sus %1").arg(use.describe()),
                     name);
    else if (name == oldName)
        question = QStringLiteral("Esta por modificar el Juzgado \"%1\".¿Continua?").arg(oldName);
    else
        question =
            use.total() == 0
                ? QStringLiteral("Esta por modificar el Juzgado \"%1\": pasa a llamarse \"%2\"; ninguna "
                                 "cédula, mandamiento, oficio ni expediente lleva su nombre.¿Continua?")
                      .arg(oldName, name)
                : QStringLiteral("Esta por modificar el Juzgado \"%1\". Sus %2 pasarán de \"%1\" a "
                                 "\"%3\".¿Continua?")
                      .arg(oldName, use.describe(), name);
    if (kChangeStored.ask(question, kModificacion, this) != host::vbYes) return;
    // Read again under the write lock: the court asked about, as it was asked about. What goes with
    // it is counted there too, not taken from the question: a notice another copy stored while the
    // user read it names the court as well.
    const Renamed renamed = renameRow(
        *env, courts, kCourtList, courtId, QStringLiteral("juzgado"), oldName, name,
        [&](QString* why) { return courtnames::refusedName(*env, name, courtId, why); },
        [&]() -> data::DbResult {
            if (name == oldName) return {};
            // Read again under the write lock: while another row keeps the name, its notices stay.
            std::vector<courtnames::Court> twinsNow;
            if (auto r = courtnames::twinCourts(*env, oldName, courtId, &twinsNow); !r.ok()) return r;
            if (!twinsNow.empty() && !keptByTwin) {
                refusal =
                    QStringLiteral("Otro usuario agregó el juzgado \"%1\", que se lee igual, mientras usted "
                                   "respondía; no se modificó nada. Vuelva a intentarlo.")
                        .arg(twinsNow.front().name);
                return data::DbResult::failure(refusal);
            }
            if (!twinsNow.empty()) return {};
            if (keptByTwin) {
                // The row the user was told keeps them is gone: nothing is moved without a word.
                refusal =
                    QStringLiteral("Otro usuario eliminó el juzgado \"%1\" mientras usted respondía; no se "
                                   "modificó nada.")
                        .arg(twins.front().name);
                return data::DbResult::failure(refusal);
            }
            courtnames::CourtUse now;
            if (auto r = courtnames::courtUse(*env, oldName, &now); !r.ok() || now.total() == 0) return r;
            return courtnames::carryCourtName(*env, oldName, name);
        },
        &refusal);
    if (renamed == Renamed::Changed)
        tell(QStringLiteral("Otro usuario eliminó o cambió el juzgado \"%1\" mientras usted respondía; no se "
                            "modificó nada. Elija el juzgado en la lista.")
                 .arg(oldName));
    else if (renamed == Renamed::Refused)
        tell(refusal);
    else if (renamed == Renamed::Failed)
        tell(QStringLiteral("No se pudo cambiar el nombre del juzgado; nada se modificó."));
    showCurrentCourt();
}

void ControlPanelWindow::deleteCourt() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    if (!shownCourt_) {
        tell(QStringLiteral("Debe haber seleccionado un juzgado para eliminarlo"));
        return;
    }
    if (!standOnCourt()) return;
    data::Recordset& courts = env->rsjusgado();
    const qint64 courtId = *shownCourt_;
    const QString name = courts.value(QStringLiteral("juzgado")).toString();
    // The searches and listings of every court stand on this row: it is kept, as it is when renamed.
    if (name == kSeedCourt) {
        host::MessageBoxes::show(kSeedRefusal, host::vbCritical, kInforme, this);
        return;
    }
    // A court that notices or case files name is refused below without a question; any other is
    // named, and the user asked, "No" ready.
    courtnames::CourtUse named;
    if (!courtnames::courtUse(*env, name, &named).ok()) return;
    // Another row of the list whose name reads as this one's keeps what names it: this row may go.
    std::vector<courtnames::Court> twins;
    if (!courtnames::twinCourts(*env, name, courtId, &twins).ok()) return;
    const bool keptByTwin = !twins.empty();
    if (keptByTwin) {
        if (!askBeforeDeleting(
                QStringLiteral(
                    "Esta por eliminar el juzgado \"%1\". La lista tiene también el juzgado \"%2\", "
                    "que se lee igual y conserva %3.¿Continua?")
                    .arg(name, twins.front().name,
                         named.total() == 0 ? QStringLiteral("lo que se guarde con ese nombre")
                                            : QStringLiteral("sus %1").arg(named.describe()))))
            return;
    } else if (named.total() == 0 &&
               !askBeforeDeleting(
                   QStringLiteral("Esta por eliminar el juzgado \"%1\".¿Continua?").arg(name))) {
        return;
    }
    // Notices and case files name their court: while they do, the court stays in the lists that
    // find them. Counted under the write lock, so that a notice another copy stores meanwhile keeps
    // its court too.
    courtnames::CourtUse use;
    bool gone = false;
    const data::DbResult removed = env->transaction([&]() -> data::DbResult {
        if (!standOnKey(courts, kCourtList, {}, courtId)) {
            gone = true;
            return {};
        }
        if (keptByTwin) {
            std::vector<courtnames::Court> twinsNow;
            if (auto r = courtnames::twinCourts(*env, name, courtId, &twinsNow); !r.ok()) return r;
            if (!twinsNow.empty()) return courts.remove();
        }
        if (auto r = courtnames::courtUse(*env, courts.value(QStringLiteral("juzgado")).toString(), &use);
            !r.ok() || use.total() > 0)
            return r;
        return courts.remove();
    });
    if (gone) {
        tell(QStringLiteral("El juzgado \"%1\" ya no está en la lista (otro usuario lo eliminó).").arg(name));
        standBeforeFirst(courts);
    } else if (use.total() > 0) {
        tell(QStringLiteral("No se puede eliminar el juzgado \"%1\": tiene %2. Páselos a otro juzgado, o "
                            "cambie el nombre del juzgado en lugar de eliminarlo.")
                 .arg(name, use.describe()));
    } else if (!removed.ok()) {
        (void)standOnKey(courts, kCourtList, {}, courtId);
    } else {
        // The court is gone: no other stands picked in its place until the user picks one.
        standBeforeFirst(courts);
    }
    // The box shows the court picked (or none), so that a "Guardar" can only write what the user
    // sees.
    showCurrentCourt();
}

void ControlPanelWindow::newDepartment() {
    DepartamentoNuevo = 1;
    // As for a new court: the box empty, no department picked.
    if (data::DataEnvironment* env = environment()) standBeforeFirst(env->rsdeptojudi());
    showCurrentDepartment();
    focusBox("Text2");
}

void ControlPanelWindow::focusBox(const char* name) {
    // The keys go where the new name is typed.
    if (auto* box = control<QWidget>(QString::fromLatin1(name)); box && box->isVisible())
        box->setFocus(Qt::OtherFocusReason);
}

namespace {

// What a new or renamed department may not be called: nothing, or a name another department
// already has (read as the same); empty when the name may be given to the department `id` (0 for a
// new one).
data::DbResult refusedDepartmentName(data::DataEnvironment& env, const QString& name, qint64 id,
                                     QString* refusal) {
    refusal->clear();
    if (name.trimmed().isEmpty()) {
        *refusal = QStringLiteral("Escriba el nombre del departamento.");
        return {};
    }
    return data::Recordset::forEachRow(
        env.Connection1(), QStringLiteral("select autodeptojudi, departamento from deptojudi"), {},
        {QStringLiteral("autodeptojudi"), QStringLiteral("departamento")},
        [&](const data::Recordset::PassRow& row) {
            const QString other = row.value(1).toString();
            if (row.value(0).toLongLong() == id || !data::names::same(other, name)) return true;
            *refusal =
                QStringLiteral("Ya hay un departamento \"%1\" en la lista: elija otro nombre, o use el "
                               "departamento que ya está.")
                    .arg(other);
            return false;
        });
}

} // namespace

void ControlPanelWindow::saveDepartment() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& departments = env->rsdeptojudi();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text2"));
    const QString name = box ? box->text().trimmed() : QString();
    QString refusal;
    if (DepartamentoNuevo == 1) {
        if (addNamedRow(
                *env, departments, QStringLiteral("departamento"), name,
                [&](QString* why) { return refusedDepartmentName(*env, name, 0, why); }, &refusal)) {
            DepartamentoNuevo = 0;
            // In the list's order, picked, as a new court.
            (void)standOnKey(departments, kDepartmentList, {}, departments.currentKey());
            departmentSelected();
        } else if (!refusal.isEmpty()) {
            tell(refusal);
        }
        return;
    }
    if (!standOnDepartment()) return;
    const qint64 id = *shownDepartment_;
    const QString oldName = departments.value(QStringLiteral("departamento")).toString();
    if (!refusedDepartmentName(*env, name, id, &refusal).ok()) return;
    if (!refusal.isEmpty()) {
        tell(refusal);
        return;
    }
    // The department as stored and the name it takes, "No" ready.
    if (kChangeStored.ask(
            name == oldName
                ? QStringLiteral("Esta por modificar el departamento \"%1\".¿Continua?").arg(oldName)
                : QStringLiteral(
                      "Esta por modificar el departamento \"%1\": pasa a llamarse \"%2\".¿Continua?")
                      .arg(oldName, name),
            kModificacion, this) != host::vbYes)
        return;
    const Renamed renamed = renameRow(
        *env, departments, kDepartmentList, id, QStringLiteral("departamento"), oldName, name,
        [&](QString* why) { return refusedDepartmentName(*env, name, id, why); }, {}, &refusal);
    if (renamed == Renamed::Changed)
        tell(QStringLiteral(
                 "Otro usuario eliminó o cambió el departamento \"%1\" mientras usted respondía; no "
                 "se modificó nada. Elija el departamento en la lista.")
                 .arg(oldName));
    else if (renamed == Renamed::Refused)
        tell(refusal);
    else if (renamed == Renamed::Failed)
        tell(QStringLiteral("No se pudo cambiar el nombre del departamento; nada se modificó."));
    showCurrentDepartment();
}

namespace {

// What goes with a judicial department: the courts that belong to it, and the notices and case
// files of its round.
struct DepartmentHold {
    qint64 courts = 0;
    courtnames::CourtUse round;
    [[nodiscard]] bool any() const { return courts > 0 || round.total() > 0; }
    // Whether it holds something the user was not told of in `told`.
    [[nodiscard]] bool moreThan(const DepartmentHold& told) const {
        return courts > told.courts || round.notices > told.round.notices ||
               round.caseFiles > told.round.caseFiles;
    }
};

data::DbResult departmentHold(data::DataEnvironment& env, qint64 id, DepartmentHold* out) {
    *out = {};
    QVariant linked;
    if (auto r =
            env.queryValue(QStringLiteral("select count(*) from jusgado where deptoid = ?"), {id}, &linked);
        !r.ok())
        return r;
    out->courts = linked.toLongLong();
    return courtnames::departmentUse(env, id, &out->round);
}

} // namespace

void ControlPanelWindow::deleteDepartment() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    if (!shownDepartment_) {
        tell(QStringLiteral("Debe haber seleccionado un departamento para eliminarlo"));
        return;
    }
    if (!standOnDepartment()) return;
    data::Recordset& departments = env->rsdeptojudi();
    const qint64 id = *shownDepartment_;
    const QString name = departments.value(QStringLiteral("departamento")).toString();
    DepartmentHold told;
    if (!departmentHold(*env, id, &told).ok()) return;
    // Told again when, while the user answered, another copy linked a court to it or stored a notice
    // of its round: the delete goes only with what the user agreed to.
    QString meanwhile;
    for (;;) {
        if (told.any()) {
            // Courts belong to it, and their notices make its round: the user says so first, with
            // "No" ready, and the courts leave the department in the same step as it goes.
            QString what = told.courts == 1
                               ? QStringLiteral("un juzgado relacionado, que quedará")
                               : QStringLiteral("%1 juzgados relacionados, que quedarán").arg(told.courts);
            what += QStringLiteral(" sin departamento");
            if (told.round.total() > 0)
                what += QStringLiteral(", con %1 de su recorrido").arg(told.round.describe());
            const QString question =
                meanwhile + QStringLiteral("El departamento \"%1\" tiene %2.\r\nEsta por "
                                           "eliminar el departamento \"%1\".¿Continua?")
                                .arg(name, what);
            if (kDelete.ask(question, kEliminacion, this) != host::vbYes) return;
        } else if (!askBeforeDeleting(
                       meanwhile +
                       QStringLiteral("Esta por eliminar el departamento \"%1\".¿Continua?").arg(name))) {
            return;
        }
        // Nothing is left naming the department: its courts leave it, and the notices and case files
        // that were stored with it keep no department, in the same step as it goes. What goes with it
        // is counted again there, under the write lock.
        bool gone = false;
        DepartmentHold now;
        const data::DbResult removed = env->transaction([&]() -> data::DbResult {
            if (!standOnKey(departments, kDepartmentList, {}, id)) {
                gone = true;
                return {};
            }
            if (auto r = departmentHold(*env, id, &now); !r.ok() || now.moreThan(told)) return r;
            if (auto r =
                    env->execute(QStringLiteral("update jusgado set deptoid = 0 where deptoid = ?"), {id});
                !r.ok())
                return r;
            for (const char* table : kNoticeTables)
                if (auto r = env->execute(QStringLiteral("update %1 set iddepto = 0 where iddepto = ?")
                                              .arg(QLatin1String(table)),
                                          {id});
                    !r.ok())
                    return r;
            return departments.remove();
        });
        if (removed.ok() && !gone && now.moreThan(told)) {
            told = now;
            meanwhile = QStringLiteral("Mientras usted respondía, otro usuario agregó juzgados, cédulas, "
                                       "mandamientos, oficios o expedientes al departamento \"%1\"; no se "
                                       "eliminó nada.\r\n")
                            .arg(name);
            continue;
        }
        if (gone) {
            tell(QStringLiteral("El departamento \"%1\" ya no está en la lista (otro usuario lo eliminó).")
                     .arg(name));
            standBeforeFirst(departments);
        } else if (!removed.ok()) {
            (void)standOnKey(departments, kDepartmentList, {}, id);
            host::MessageBoxes::show(QStringLiteral("No se pudo eliminar el departamento.\r\n\r\n") +
                                         removed.message(),
                                     host::vbCritical, kInforme, this);
        } else {
            // The department is gone: no other stands picked in its place until the user picks one.
            standBeforeFirst(departments);
        }
        break;
    }
    departmentSelected();
}

void ControlPanelWindow::linkCourt() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& courts = env->rsjusgado();
    data::Recordset& departments = env->rsdeptojudi();
    const std::optional<qint64> courtId = shownCourt_;
    const std::optional<qint64> departmentId = shownDepartment_;
    const auto refuse = [this] {
        tell(QStringLiteral(
            "Para relacionar un juzgado al departamento debera seleccionar el departamento y el "
            "juzgado"));
    };
    if (!courtId || !departmentId) {
        refuse();
        departmentSelected();
        return;
    }
    // The court and the department the boxes show, read again: the question names them.
    if (!standOnCourt() || !standOnDepartment()) return;
    const QString court = courts.value(QStringLiteral("juzgado")).toString();
    const QString department = departments.value(QStringLiteral("departamento")).toString();
    // The court's department as stored, named beside the one it takes, "No" ready.
    QVariant before;
    if (!env->queryValue(QStringLiteral("select departamento from deptojudi where autodeptojudi = ?"),
                         {courts.value(QStringLiteral("deptoid"))}, &before)
             .ok())
        return;
    const QString leaves = before.toString().simplified();
    if (kChangeStored.ask(
            QStringLiteral("Esta por agregar el Juzgado \"%1\" al departamento \"%2\"%3.¿Continua?")
                .arg(court, department,
                     leaves.isEmpty() || leaves == department.simplified()
                         ? QString()
                         : QStringLiteral(": deja el departamento \"%1\"").arg(leaves)),
            kModificacion, this) == host::vbYes) {
        bool gone = false;
        const data::DbResult linked = env->transaction([&]() -> data::DbResult {
            if (!standOnKey(departments, kDepartmentList, {}, departmentId) ||
                !standOnKey(courts, kCourtList, {}, courtId)) {
                gone = true;
                return {};
            }
            if (auto r = courts.setValue(QStringLiteral("deptoid"), *departmentId); !r.ok()) return r;
            return courts.update();
        });
        if (gone) {
            tell(QStringLiteral(
                     "Otro usuario eliminó el juzgado \"%1\" o el departamento \"%2\" mientras usted "
                     "respondía; no se modificó nada.")
                     .arg(court, department));
            if (!courts.moveToKey(*courtId)) standBeforeFirst(courts);
            if (!departments.moveToKey(*departmentId)) standBeforeFirst(departments);
            showCurrentCourt();
        } else if (!linked.ok()) {
            courts.cancelUpdate();
        }
    }
    departmentSelected();
}

// ---------------------------------------------------------------- users

void ControlPanelWindow::showUsersPanel() {
    data::DataEnvironment* env = environment();
    const bool administrator = isAdministrator(context().UsuarioActual, context().NombreAdministrador);
    if (administrator) {
        usersList_ = QStringLiteral("select * from usuario");
        usersListParams_.clear();
    } else {
        // The user's own row and no other: the name column compares without regard to case, as
        // every text column does, so the comparison is made on the name as a plain text value (a
        // concatenation carries no column's collation), which compares exactly.
        usersList_ = QStringLiteral("select * from usuario where nombre || '' = ?");
        usersListParams_ = {context().UsuarioActual};
    }
    if (env) {
        (void)data::ReopenRecordset(env->rsusuario(), usersList_, usersListParams_);
        if (!followingUsers_) {
            followingUsers_ = true;
            followReopens(env->rsusuario(), &shownUser_);
        }
    }
    for (const char* name : {"XPButton31", "XPButton34", "XPButton35"})
        if (auto* b = control<QWidget>(QString::fromLatin1(name))) b->setVisible(administrator);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid5")); g && env) {
        g->bind(&env->rsusuario());
        g->setColumnVisible(1, false); // the password is never shown
    }
    // No user stands picked until the administrator picks one.
    if (env) standBeforeFirst(env->rsusuario());
    showCurrentUser();
    showOnly("xpBarElement8");
}

// The four "Acceso a ..." boxes show the permissions of the user their "Guardar" writes: the
// current row of the users, or none.
void ControlPanelWindow::showCurrentUser() {
    data::DataEnvironment* env = environment();
    const bool shown = env && hasCurrent(env->rsusuario());
    shownUser_ = shown ? env->rsusuario().currentKey() : std::nullopt;
    shownUserRow_ = shown ? env->rsusuario().currentRowAsRead() : data::RowAsRead();
    userBoxes_.clear();
    for (const auto& [box, field] : kPermissionBoxes)
        if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box))) {
            check->setValue(shown && env->rsusuario().value(QString::fromLatin1(field)).toInt() != 0 ? 1 : 0);
            if (shown) userBoxes_.take(check);
        }
}

bool ControlPanelWindow::standOnUser() {
    data::DataEnvironment* env = environment();
    if (!env) return false;
    if (standOnKey(env->rsusuario(), usersList_, usersListParams_, shownUser_)) return true;
    if (shownUser_)
        tell(QStringLiteral(
            "El usuario que muestra la ventana ya no está en la lista (otro usuario lo eliminó); "
            "no se modificó nada. Elija el usuario en la lista."));
    else
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionado un usuario"), host::vbOKOnly,
                                 QString(), this);
    standBeforeFirst(env->rsusuario());
    showCurrentUser();
    return false;
}

// A row picked in the list is the user the panel shows and its "Guardar" writes: a new user that
// was being typed and not saved is dropped, as in the other windows, so that the permissions ticked
// next are never added under the typed name while the picked user stays unchanged.
void ControlPanelWindow::userPicked() {
    // What the user panel holds typed and not stored (a new user's name, passwords, permissions)
    // is asked about first; kept, the panel and its user stay.
    if (!mayDropTyping(kUserPanel, Dropping::Pick)) {
        if (data::DataEnvironment* env = environment()) highlightShownRow(env->rsusuario(), shownUser_);
        return;
    }
    if (AgregaUsuario == 1) {
        AgregaUsuario = 0;
        for (const char* name : {"XPText25", "XPText22", "XPText23", "XPText24"})
            if (auto* t = control<qkxp::XPText>(QString::fromLatin1(name))) t->setText(QString());
    }
    showCurrentUser();
}

void ControlPanelWindow::newUser() {
    // The panel is emptied for the new user: its typing is asked about first.
    if (!mayDropTyping(kUserPanel, Dropping::New)) return;
    AgregaUsuario = 1;
    // No user stands picked, and the access boxes start empty: a password or permission typed for
    // the new user never goes to, or comes from, the one shown before.
    if (data::DataEnvironment* env = environment()) standBeforeFirst(env->rsusuario());
    showCurrentUser();
    // The name box says no name is typed yet, and the keys go there with it picked: the name typed
    // replaces it.
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText25"))) {
        t->setText(kNoUserName);
        t->innerEdit()->setFocus(Qt::OtherFocusReason);
        t->innerEdit()->selectAll();
    }
    // A new user has no password yet: "Contraseña Anterior" stays empty.
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText22"))) t->setText(QString());
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText23"))) t->setText(QString());
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText24"))) t->setText(QString());
}

namespace {

// Why a new user may not be called so, empty when the name may be added: the login takes the name
// typed without the blanks around it, so a name with blanks around could never log in, and a name
// that reads as another user's is that user.
data::DbResult refusedUserName(data::DataEnvironment& env, const QString& name, QString* refusal) {
    refusal->clear();
    if (name != name.trimmed()) {
        *refusal = QStringLiteral("El nombre de usuario \"%1\" empieza o termina con espacios, y al ingresar "
                                  "los espacios no se tienen en cuenta: escríbalo sin ellos.")
                       .arg(name);
        return {};
    }
    return data::Recordset::forEachRow(env.Connection1(), QStringLiteral("select nombre from usuario"), {},
                                       {QStringLiteral("nombre")}, [&](const data::Recordset::PassRow& row) {
                                           const QString other = row.value(0).toString();
                                           if (!data::names::same(other, name)) return true;
                                           *refusal =
                                               QStringLiteral("Ya hay un usuario \"%1\": elija otro nombre "
                                                              "para el usuario nuevo.")
                                                   .arg(other);
                                           return false;
                                       });
}

} // namespace

void ControlPanelWindow::saveUser() {
    if (!isAdministrator(context().UsuarioActual, context().NombreAdministrador)) {
        host::MessageBoxes::show(QStringLiteral("Solo el administrador podra acceder a esta funcion"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& users = env->rsusuario();
    auto text = [this](const char* name) {
        auto* t = control<qkxp::XPText>(QString::fromLatin1(name));
        return t ? t->text() : QString();
    };
    // The permissions as the boxes show them, read before a new row becomes the current one.
    std::vector<BoxWrite> permissions;
    for (const auto& [box, field] : kPermissionBoxes) {
        auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box));
        permissions.push_back({check, QString::fromLatin1(field), check && check->value() == 1 ? 1 : 0});
    }
    // A new user gets every box; a user shown, the boxes the administrator changed.
    const FilledBoxes noneFilled;
    const auto setPermissions = [&]() -> data::DbResult {
        return (AgregaUsuario == 1 ? noneFilled : userBoxes_).setChanged(users, permissions);
    };
    if (AgregaUsuario == 1) {
        const QString name = text("XPText25");
        if (name.isEmpty() || name == kNoUserName) {
            host::MessageBoxes::show(
                QStringLiteral("El nombre de usuario debe ser cargado para poder ser agregado"),
                host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        QString refusal;
        if (!refusedUserName(*env, name, &refusal).ok()) return;
        if (!refusal.isEmpty()) {
            host::MessageBoxes::show(refusal, host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        // A new user may get a password at once; it is stored only as its hash.
        const QString password = text("XPText23");
        if (password != text("XPText24")) {
            host::MessageBoxes::show(QStringLiteral("La nueva contraseña y su confirmación no coinciden."),
                                     host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        const QString stored = data::passwords::hashForStorage(password);
        if (!password.isEmpty() && stored.isEmpty()) return; // hashing failed: nothing is stored
        // The name is checked again as the user is added.
        if (!addNamedRow(
                *env, users, QStringLiteral("nombre"), name,
                [&](QString* why) { return refusedUserName(*env, name, why); }, &refusal,
                [&]() -> data::DbResult {
                    if (auto r = users.setValue(QStringLiteral("pasword"), stored); !r.ok()) return r;
                    return setPermissions();
                })) {
            if (!refusal.isEmpty())
                host::MessageBoxes::show(refusal, host::vbCritical, QStringLiteral("Informe del sistema"),
                                         this);
            return;
        }
    } else {
        if (!shownUser_) return;
        // The permissions go to the user the boxes show, read again from the file.
        if (!standOnUser()) return;
        // A user picked keeps the name stored: a name typed over it is not stored, and the
        // administrator is told so before the permissions are, "No" ready.
        if (const QString typed = text("XPText25").trimmed(); !typed.isEmpty() && typed != kNoUserName) {
            const QString stored = users.value(QStringLiteral("nombre")).toString();
            if (kUserKeepsName.ask(
                    QStringLiteral(
                        "Guardar no cambia el nombre de un usuario: «%1» no se guardará, y el usuario "
                        "\"%2\" conserva su nombre. Se guardarán solo los permisos de acceso de "
                        "\"%2\". Para agregar un usuario llamado «%1», use \"Nuevo Usuario\".¿Continua?")
                        .arg(typed, stored),
                    kModificacion, this) != host::vbYes)
                return;
            if (!standOnUser()) return;
        }
        const data::DbResult written = env->transaction([&]() -> data::DbResult {
            if (auto r = setPermissions(); !r.ok()) return r;
            // The boxes the administrator left alone keep what the file holds now.
            return users.update(shownUserRow_);
        });
        if (!written.ok()) {
            users.cancelUpdate();
            return;
        }
    }
    AgregaUsuario = 0;
    // The user just added stays picked, with the permissions stored for it: the next "Guardar"
    // changes those. The name box, which names only a user to add, is emptied with the passwords.
    for (const char* name : {"XPText25", "XPText22", "XPText23", "XPText24"})
        if (auto* t = control<qkxp::XPText>(QString::fromLatin1(name))) t->setText(QString());
    showCurrentUser();
}

void ControlPanelWindow::deleteUser() {
    data::DataEnvironment* env = environment();
    if (!env || !shownUser_) {
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionado un usuario para eliminar"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    if (!standOnUser()) return;
    data::Recordset& users = env->rsusuario();
    const qint64 key = *shownUser_;
    const QString name = users.value(QStringLiteral("nombre")).toString();
    // Without the administrator named in torvane.ini nobody could manage the users again; without
    // the user logged in, the program would go on under a name that no longer exists.
    if (data::names::same(name, context().NombreAdministrador)) {
        tell(
            QStringLiteral("No se puede eliminar al usuario \"%1\": es el administrador del programa (así lo "
                           "nombra torvane.ini), y sin él nadie podría administrar los usuarios.")
                .arg(name));
        return;
    }
    if (data::names::same(name, context().UsuarioActual)) {
        tell(QStringLiteral(
                 "No se puede eliminar al usuario \"%1\": es el usuario con el que usted ingresó al "
                 "programa.")
                 .arg(name));
        return;
    }
    if (!askBeforeDeleting(QStringLiteral("Esta por eliminar al usuario \"%1\"¿Continua?").arg(name))) return;
    bool changed = false;
    (void)env->transaction([&]() -> data::DbResult {
        if (!standOnKey(users, usersList_, usersListParams_, key) ||
            users.value(QStringLiteral("nombre")).toString() != name) {
            changed = true;
            return {};
        }
        return users.remove();
    });
    if (changed) {
        tell(QStringLiteral("Otro usuario eliminó o cambió al usuario \"%1\" mientras usted respondía; no se "
                            "eliminó nada.")
                 .arg(name));
        if (!users.moveToKey(key)) standBeforeFirst(users);
    } else {
        // The user is gone: no other stands picked in its place until the administrator picks one.
        standBeforeFirst(users);
    }
    showCurrentUser();
}

void ControlPanelWindow::changePassword() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    // The password goes to the user the panel shows, read again from the file.
    if (!standOnUser()) return;
    data::Recordset& users = env->rsusuario();
    auto box = [this](const char* name) { return control<qkxp::XPText>(QString::fromLatin1(name)); };
    auto text = [&](const char* name) { return box(name) ? box(name)->text() : QString(); };
    const bool administrator = isAdministrator(context().UsuarioActual, context().NombreAdministrador);
    const QVariant name = users.value(QStringLiteral("nombre"));
    const bool ownRow = !name.isNull() && name.toString() == context().UsuarioActual;
    const QString refusal =
        passwordChangeRefusal(administrator, ownRow, users.value(QStringLiteral("pasword")), text("XPText22"),
                              text("XPText23"), text("XPText24"));
    if (!refusal.isEmpty()) {
        host::MessageBoxes::show(refusal, host::vbCritical, QStringLiteral("Informe del sistema"), this);
        return;
    }
    const QString password = text("XPText23");
    const QString stored = data::passwords::hashForStorage(password);
    if (!password.isEmpty() && stored.isEmpty()) return;
    if (!users.setValue(QStringLiteral("pasword"), stored).ok() || !users.update().ok()) {
        users.cancelUpdate();
        return;
    }
    for (const char* n : {"XPText22", "XPText23", "XPText24"})
        if (box(n)) box(n)->setText(QString());
    host::MessageBoxes::show(QStringLiteral("La contraseña fue modificada."), host::vbInformation,
                             QStringLiteral("Informe del sistema"), this);
}

void registerControlPanel() {
    // One panel at a time, gone as it closes; the main window opens it by its design name.
    Modules::addWindow(QStringLiteral("Form6"), [] {
        auto* panel = new ControlPanelWindow;
        panel->setAttribute(Qt::WA_DeleteOnClose);
        return static_cast<QWidget*>(panel);
    });
}

} // namespace app
