#include "ControlPanelWindow.h"

#include "CourtNames.h"

#include "AdoServices.h"
#include "UserPasswords.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "data/RecordsetModels.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/TypedValueGuard.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QCloseEvent>
#include <QFile>

#include <optional>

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

const QString kSeedCourt = QStringLiteral("De todos los Juzgados");
const QString kSeedRefusal = QStringLiteral(
    "Este registro es el unico que no se debe modificar ya que el sistema lo utiliza para las busquedas "
    "totales");

void setCourtColumns(widgets::DataGrid* grid) {
    if (!grid) return;
    grid->setColumnVisible(0, false);
    grid->setColumnVisible(2, false);
    grid->setColumnWidthTwips(1, 5300);
}

// Adds a row holding name in field, or (when adding is false) renames the current row. A write
// the database refuses leaves the row as it was. True when stored.
bool storeName(data::Recordset& rs, const QString& field, const QString& name, bool adding) {
    if (adding && !rs.isOpen()) (void)rs.ensureOpen();
    if ((!adding || rs.addNew().ok()) && rs.setValue(field, name).ok() && rs.update().ok()) return true;
    rs.cancelUpdate();
    return false;
}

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

void ControlPanelWindow::showOnly(const char* panel) {
    for (const char* name : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
        if (auto* p = control<QWidget>(QString::fromLatin1(name))) p->setVisible(qstrcmp(name, panel) == 0);
}

// ---------------------------------------------------------------- firm record

// The boxes show the firm row of the shared recordset and hold what the user types until
// "Modificar los Datos" (or "Carga de Imagen") stores it: nothing is written into the recordset as
// they change, so no other window's reopen or move of the firm row can store what was typed here
// and then abandoned. A reopen shows the stored row again.
void ControlPanelWindow::bindFirmBoxes() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& firm = env->rsdatosgim();
    (void)firm.ensureOpen(); // binding opens a closed member with its command text
    connect(&firm, &data::Recordset::reset, this, &ControlPanelWindow::fillFirmBoxes);
    connect(&firm, &data::Recordset::currentRowChanged, this, &ControlPanelWindow::fillFirmBoxes);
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
    for (const FirmBox& b : kFirmBoxes)
        if (auto* box = control<widgets::TextBox>(QString::fromLatin1(b.box)))
            box->setText(storedFirmText(QString::fromLatin1(b.field)));
    if (noticeDays_) noticeDays_->hold();
}

ControlPanelWindow::FirmStore ControlPanelWindow::storeFirmRecord(const QString& logoFile) {
    data::DataEnvironment* env = environment();
    if (!env) return FirmStore::Failed;
    data::Recordset& firm = env->rsdatosgim();
    (void)firm.ensureOpen();
    if (!hasCurrent(firm) && hasRows(firm)) (void)firm.moveFirst();
    const bool adding = !hasCurrent(firm);

    // A refused number of days gives way to the days held before (told beside the box), and those
    // are stored, as the box shows them.
    if (noticeDays_) (void)noticeDays_->settle();
    // What the boxes hold, read before anything is written. A box that still shows the stored
    // value is left as it is (a rate stored before this reader keeps its value).
    std::vector<std::pair<QString, QVariant>> values;
    for (const FirmBox& b : kFirmBoxes) {
        auto* box = control<widgets::TextBox>(QString::fromLatin1(b.box));
        if (!box) continue;
        const QString field = QString::fromLatin1(b.field);
        const QString text = box->text();
        if (!adding && text == storedFirmText(field)) continue;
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
                // Told, and the box shows the rate the file holds: nothing is stored.
                box->setText(storedFirmText(field));
                host::MessageBoxes::show(QStringLiteral("Intereses Diarios: ") + rate.problem,
                                         host::vbCritical, QStringLiteral("mensaje del sistema"), this);
                return FirmStore::RateRefused;
            }
            values.emplace_back(field, *rate.value);
        } else {
            values.emplace_back(field, text);
        }
    }

    // A firm without its row (deleted, or a file that never had one) gets it now.
    data::DbResult written = adding ? firm.addNew() : data::DbResult();
    for (const auto& [field, value] : values)
        if (written.ok()) written = firm.setValue(field, value);
    if (written.ok() && !logoFile.isEmpty())
        written = PutImageInField(firm, QStringLiteral("logogim"), logoFile);
    if (written.ok()) written = firm.update();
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
        // A file that is no picture is refused before anything is written.
        QFile file(fileName);
        picture = file.open(QIODevice::ReadOnly) ? data::imageFromBytes(file.readAll()) : QImage();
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
    (void)data::ReopenRecordset(env->rsjusgado(), QStringLiteral(" select * from jusgado order by juzgado"));
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid1"))) {
        g->bind(&env->rsjusgado());
        setCourtColumns(g);
    }
    (void)data::ReopenRecordset(env->rsdeptojudi(),
                                QStringLiteral(" select * from deptojudi order by departamento"));
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid2"))) {
        g->bind(&env->rsdeptojudi());
        g->setColumnVisible(0, false);
        g->setColumnWidthTwips(1, 5300);
    }
    // The grids highlight their first rows: the boxes show those rows, which their "Guardar"
    // would rename, and the third grid the courts of that department.
    showCurrentCourt();
    departmentSelected();
}

void ControlPanelWindow::showCurrentCourt() {
    data::DataEnvironment* env = environment();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text9"));
    if (!env || !box) return;
    const data::Recordset& courts = env->rsjusgado();
    box->setText(hasCurrent(courts) ? courts.value(QStringLiteral("juzgado")).toString() : QString());
}

void ControlPanelWindow::showCurrentDepartment() {
    data::DataEnvironment* env = environment();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text2"));
    if (!env || !box) return;
    const data::Recordset& departments = env->rsdeptojudi();
    box->setText(hasCurrent(departments) ? departments.value(QStringLiteral("departamento")).toString()
                                         : QString());
}

void ControlPanelWindow::courtSelected() {
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsjusgado())) return;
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
    // As for the courts: the box shows the department that its "Guardar" renames.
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
}

void ControlPanelWindow::saveCourt() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& courts = env->rsjusgado();
    const QString name = control<widgets::TextBox>(QStringLiteral("Text9"))
                             ? control<widgets::TextBox>(QStringLiteral("Text9"))->text()
                             : QString();
    // A court's name is what its notices are found by: it is never empty, nor the name that asks
    // the rounds for every court, whether the court is new or renamed.
    const auto refusedName = [&] {
        if (!name.trimmed().isEmpty() && name.trimmed() != kSeedCourt) return false;
        host::MessageBoxes::show(name.trimmed().isEmpty()
                                     ? QStringLiteral("Escriba el nombre del juzgado.")
                                     : QStringLiteral("\"%1\" es el nombre que usa el sistema para las "
                                                      "busquedas totales: elija otro nombre para el juzgado.")
                                           .arg(kSeedCourt),
                                 host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        return true;
    };
    if (JuzgadoNuevo == 1) {
        if (refusedName()) return;
        if (storeName(courts, QStringLiteral("juzgado"), name, true)) JuzgadoNuevo = 0;
        return;
    }
    if (!hasCurrent(courts)) {
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionado un juzgado para modificarlo"),
                                 host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        return;
    }
    if (courts.value(QStringLiteral("juzgado")).toString() == kSeedCourt) {
        host::MessageBoxes::show(kSeedRefusal, host::vbCritical, QStringLiteral("   Informe del sistema"),
                                 this);
        return;
    }
    if (refusedName()) return;
    // The court's notices and case files go with its name, in the same step, so that they stay in
    // its round and in the court lists; the question says how many.
    const QString oldName = courts.value(QStringLiteral("juzgado")).toString();
    courtnames::CourtUse use;
    if (name != oldName &&
        !courtnames::courtUse(*env, courts.value(QStringLiteral("Id")).toLongLong(), oldName, &use).ok())
        return;
    const QString question =
        use.total() == 0
            ? QStringLiteral("Esta por modificar un Juzgado.¿Continua?")
            : QStringLiteral("Esta por modificar un Juzgado. Sus %1 pasarán de \"%2\" a \"%3\".¿Continua?")
                  .arg(use.describe(), oldName, name);
    if (host::MessageBoxes::show(question, host::vbYesNo, QStringLiteral("Modificación de Registro"), this) !=
        host::vbYes)
        return;
    if (use.total() == 0) {
        (void)storeName(courts, QStringLiteral("juzgado"), name, false);
        return;
    }
    const data::DbResult renamed = env->transaction([&]() -> data::DbResult {
        if (auto r = courtnames::carryCourtName(*env, oldName, name); !r.ok()) return r;
        if (auto r = courts.setValue(QStringLiteral("juzgado"), name); !r.ok()) return r;
        return courts.update();
    });
    if (!renamed.ok()) {
        courts.cancelUpdate();
        (void)data::ReopenRecordset(courts, QStringLiteral(" select * from jusgado order by juzgado"));
        showCurrentCourt();
        host::MessageBoxes::show(
            QStringLiteral("No se pudo cambiar el nombre del juzgado; nada se modificó.\r\n\r\n") +
                renamed.message(),
            host::vbCritical, QStringLiteral("   Informe del sistema"), this);
    }
}

void ControlPanelWindow::deleteCourt() {
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsjusgado())) return;
    data::Recordset& courts = env->rsjusgado();
    // The searches and listings of every court stand on this row: it is kept, as it is when renamed.
    if (courts.value(QStringLiteral("juzgado")).toString() == kSeedCourt) {
        host::MessageBoxes::show(kSeedRefusal, host::vbCritical, QStringLiteral("   Informe del sistema"),
                                 this);
        return;
    }
    // Notices and case files name their court: while they do, the court stays in the lists that
    // find them.
    courtnames::CourtUse use;
    if (!courtnames::courtUse(*env, courts.value(QStringLiteral("Id")).toLongLong(),
                              courts.value(QStringLiteral("juzgado")).toString(), &use)
             .ok())
        return;
    if (use.total() > 0) {
        host::MessageBoxes::show(
            QStringLiteral("No se puede eliminar el juzgado \"%1\": tiene %2. Páselos a otro juzgado, o "
                           "cambie el nombre del juzgado en lugar de eliminarlo.")
                .arg(courts.value(QStringLiteral("juzgado")).toString(), use.describe()),
            host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        return;
    }
    (void)courts.remove();
    // The selection has moved on to the next court (or to none): the box shows it, so that a
    // "Guardar" can only write what the user sees.
    showCurrentCourt();
}

void ControlPanelWindow::newDepartment() {
    DepartamentoNuevo = 1;
}

void ControlPanelWindow::saveDepartment() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    data::Recordset& departments = env->rsdeptojudi();
    auto* box = control<widgets::TextBox>(QStringLiteral("Text2"));
    const QString name = box ? box->text() : QString();
    if (DepartamentoNuevo == 1) {
        if (storeName(departments, QStringLiteral("departamento"), name, true)) DepartamentoNuevo = 0;
        return;
    }
    if (host::MessageBoxes::show(QStringLiteral("Esta por modificar un departamento.¿Continua?"),
                                 host::vbYesNo, QStringLiteral("Modificación de Registro"),
                                 this) != host::vbYes)
        return;
    if (!hasCurrent(departments)) return;
    (void)storeName(departments, QStringLiteral("departamento"), name, false);
}

void ControlPanelWindow::deleteDepartment() {
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsdeptojudi())) return;
    data::Recordset& departments = env->rsdeptojudi();
    const QVariant id = departments.value(QStringLiteral("autodeptojudi"));
    QVariant linked;
    if (!env->queryValue(QStringLiteral("select count(*) from jusgado where deptoid = ?"), {id}, &linked)
             .ok())
        return;
    if (linked.toLongLong() == 0) {
        (void)departments.remove();
    } else {
        // Courts belong to it: the user says so first, with "No" ready, and the courts leave the
        // department in the same step as it goes.
        const qlonglong courts = linked.toLongLong();
        const QString question =
            QStringLiteral(
                "El departamento \"%1\" tiene %2, que %3 sin departamento.\r\nEsta por eliminar un "
                "departamento.¿Continua?")
                .arg(departments.value(QStringLiteral("departamento")).toString(),
                     courts == 1 ? QStringLiteral("un juzgado relacionado")
                                 : QStringLiteral("%1 juzgados relacionados").arg(courts),
                     courts == 1 ? QStringLiteral("quedará") : QStringLiteral("quedarán"));
        if (host::MessageBoxes::show(question, host::vbYesNo | host::vbQuestion | host::vbDefaultButton2,
                                     QStringLiteral("Eliminacion de Registro"), this) != host::vbYes)
            return;
        const data::DbResult removed = env->transaction([&]() -> data::DbResult {
            if (auto r =
                    env->execute(QStringLiteral("update jusgado set deptoid = 0 where deptoid = ?"), {id});
                !r.ok())
                return r;
            return departments.remove();
        });
        if (!removed.ok()) {
            (void)data::ReopenRecordset(departments,
                                        QStringLiteral(" select * from deptojudi order by departamento"));
            host::MessageBoxes::show(QStringLiteral("No se pudo eliminar el departamento.\r\n\r\n") +
                                         removed.message(),
                                     host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        }
    }
    departmentSelected();
}

void ControlPanelWindow::linkCourt() {
    data::DataEnvironment* env = environment();
    if (!env) return;
    if (host::MessageBoxes::show(
            QStringLiteral("Esta por agregar un Juzgado al departamento seleccionado.¿Continua?"),
            host::vbYesNo, QStringLiteral("Modificación de Registro"), this) == host::vbYes) {
        data::Recordset& courts = env->rsjusgado();
        const data::Recordset& departments = env->rsdeptojudi();
        if (!hasCurrent(courts) || !hasCurrent(departments)) {
            host::MessageBoxes::show(
                QStringLiteral("Para relacionar un juzgado al departamento debera seleccionar el "
                               "departamento y el juzgado"),
                host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        } else if (!courts
                        .setValue(QStringLiteral("deptoid"),
                                  departments.value(QStringLiteral("autodeptojudi")))
                        .ok() ||
                   !courts.update().ok()) {
            courts.cancelUpdate();
        }
    }
    departmentSelected();
}

// ---------------------------------------------------------------- users

void ControlPanelWindow::showUsersPanel() {
    data::DataEnvironment* env = environment();
    const bool administrator = isAdministrator(context().UsuarioActual, context().NombreAdministrador);
    if (env) {
        if (administrator)
            (void)data::ReopenRecordset(env->rsusuario(), QStringLiteral("select * from usuario"));
        else
            // The user's own row and no other: the name column compares without regard to case,
            // as every text column does, so the comparison is made on the name as a plain text
            // value (a concatenation carries no column's collation), which compares exactly.
            (void)data::ReopenRecordset(env->rsusuario(),
                                        QStringLiteral("select * from usuario where nombre || '' = ?"),
                                        {context().UsuarioActual});
    }
    for (const char* name : {"XPButton31", "XPButton34", "XPButton35"})
        if (auto* b = control<QWidget>(QString::fromLatin1(name))) b->setVisible(administrator);
    if (auto* g = control<widgets::DataGrid>(QStringLiteral("DataGrid5")); g && env) {
        g->bind(&env->rsusuario());
        g->setColumnVisible(1, false); // the password is never shown
    }
    showCurrentUser(); // the grid highlights its first row
    showOnly("xpBarElement8");
}

// The four "Acceso a ..." boxes show the permissions of the user their "Guardar" writes: the
// current row of the users, or none.
void ControlPanelWindow::showCurrentUser() {
    data::DataEnvironment* env = environment();
    const bool shown = env && hasCurrent(env->rsusuario());
    for (const auto& [box, field] : kPermissionBoxes)
        if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box)))
            check->setValue(shown && env->rsusuario().value(QString::fromLatin1(field)).toInt() != 0 ? 1 : 0);
}

// A row picked in the list is the user the panel shows and its "Guardar" writes: a new user that
// was being typed and not saved is dropped, as in the other windows, so that the permissions ticked
// next are never added under the typed name while the picked user stays unchanged.
void ControlPanelWindow::userPicked() {
    if (AgregaUsuario == 1) {
        AgregaUsuario = 0;
        for (const char* name : {"XPText25", "XPText22", "XPText23", "XPText24"})
            if (auto* t = control<qkxp::XPText>(QString::fromLatin1(name))) t->setText(QString());
    }
    showCurrentUser();
}

void ControlPanelWindow::newUser() {
    AgregaUsuario = 1;
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText25"))) t->setText(QStringLiteral("Sin Cargar"));
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText22"))) t->setText(QStringLiteral("Sin Cargar"));
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText23"))) t->setText(QString());
    if (auto* t = control<qkxp::XPText>(QStringLiteral("XPText24"))) t->setText(QString());
    // A new user starts with no access: the boxes no longer show the highlighted user's, which
    // would otherwise be handed on to whoever is added.
    for (const auto& [box, field] : kPermissionBoxes)
        if (auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box))) check->setValue(0);
}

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
    std::vector<std::pair<QString, int>> permissions;
    for (const auto& [box, field] : kPermissionBoxes) {
        auto* check = control<widgets::XpCheckBox>(QString::fromLatin1(box));
        permissions.emplace_back(QString::fromLatin1(field), check && check->value() == 1 ? 1 : 0);
    }
    if (AgregaUsuario == 1) {
        const QString name = text("XPText25");
        if (name.isEmpty() || name == QLatin1String("Sin Cargar")) {
            host::MessageBoxes::show(
                QStringLiteral("El nombre de usuario debe ser cargado para poder ser agregado"),
                host::vbCritical, QStringLiteral("Informe del sistema"), this);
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
        if (!users.isOpen()) (void)users.ensureOpen();
        if (!users.addNew().ok()) return;
        (void)users.setValue(QStringLiteral("nombre"), name);
        (void)users.setValue(QStringLiteral("pasword"), stored);
    } else if (!hasCurrent(users)) {
        return;
    }
    for (const auto& [field, value] : permissions)
        (void)users.setValue(field, value);
    if (!users.update().ok()) {
        users.cancelUpdate();
        return;
    }
    AgregaUsuario = 0;
    // The user just added stays picked, with the permissions stored for it: the next "Guardar"
    // changes those. The name box, which names only a user to add, is emptied with the passwords.
    for (const char* name : {"XPText25", "XPText22", "XPText23", "XPText24"})
        if (auto* t = control<qkxp::XPText>(QString::fromLatin1(name))) t->setText(QString());
    showCurrentUser();
}

void ControlPanelWindow::deleteUser() {
    if (host::MessageBoxes::show(QStringLiteral("Esta por eliminar un usuario¿Continua?"), host::vbYesNo,
                                 QStringLiteral("Eliminacion de Registro"), this) != host::vbYes)
        return;
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsusuario())) {
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionado un usuario para eliminar"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    (void)env->rsusuario().remove();
    showCurrentUser(); // the selection moved on to the next user, or to none
}

void ControlPanelWindow::changePassword() {
    data::DataEnvironment* env = environment();
    if (!env || !hasCurrent(env->rsusuario())) {
        host::MessageBoxes::show(QStringLiteral("Debe haber seleccionado un usuario"), host::vbOKOnly,
                                 QString(), this);
        return;
    }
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

} // namespace app
