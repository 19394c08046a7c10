#include "CaseSearch.h"

#include "XPButton.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/GridSelection.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <functional>
#include <initializer_list>

namespace app {

namespace {

const QString kOrderByStart = QStringLiteral(" order by jusgado, fechainicio");
const QString kOrderByReturn = QStringLiteral(" order by jusgado, fechadevuelve");

} // namespace

QString containsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

std::optional<CaseQuery> caseSearchQuery(CaseCriterion criterion, const QVariant& value) {
    const QString select = QStringLiteral("select * from expediente where ");
    switch (criterion) {
    case CaseCriterion::Number: {
        // As the user writes it: "5.001" is 5001.
        const std::optional<qint64> number =
            host::readNumber(value.toString(), host::NumberKind::CaseFile).value();
        if (!number) return std::nullopt;
        return CaseQuery{select + QStringLiteral("numexpediente = ?") + kOrderByStart, {qlonglong(*number)}};
    }
    case CaseCriterion::Court: {
        const QString court = value.toString().trimmed();
        if (court.isEmpty()) return std::nullopt;
        return CaseQuery{select + QStringLiteral("jusgado = ?") + kOrderByStart, {court}};
    }
    case CaseCriterion::StartDate: {
        const QDate day = value.toDate();
        if (!day.isValid()) return std::nullopt;
        return CaseQuery{select + QStringLiteral("fechainicio = ?") + kOrderByStart, {day}};
    }
    case CaseCriterion::Title: {
        const QString text = value.toString();
        if (text.isEmpty()) return std::nullopt;
        return CaseQuery{select + QStringLiteral("descripcion like ? escape '\\'") + kOrderByStart,
                         {containsPattern(text)}};
    }
    case CaseCriterion::InProgress:
        return CaseQuery{select + QStringLiteral("terminado = 0") + kOrderByReturn, {}};
    case CaseCriterion::Finished:
        return CaseQuery{select + QStringLiteral("terminado = -1") + kOrderByReturn, {}};
    }
    return std::nullopt;
}

template <typename T> T* CaseSearch::control(const char* name) const {
    return window_ ? window_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

CaseSearch::CaseSearch(QWidget* mainWindow) : QObject(mainWindow), window_(mainWindow) {
    // The number, court and start-date boxes are search criteria: they start empty, not with the
    // design's sample "0", caption "Juzgado" and today's date, which read as a search the user
    // never made. Each is emptied before its search is connected.
    if (auto* box = control<widgets::TextBox>("Text1")) {
        box->setText(QString());
        connect(box, &widgets::TextBox::Change, this, [this] { search(CaseCriterion::Number); });
    }
    if (auto* box = control<widgets::DataCombo>("DataCombo1")) {
        box->setText(QString());
        connect(box, &widgets::DataCombo::Change, this, [this] { search(CaseCriterion::Court); });
        connect(box, &widgets::DataCombo::Click, this, [this] { search(CaseCriterion::Court); });
    }
    if (auto* picker = control<widgets::DatePicker>("DTPicker1")) {
        picker->setEmptyAllowed(true);
        picker->clear();
        connect(picker, &widgets::DatePicker::Change, this, [this] { search(CaseCriterion::StartDate); });
    }
    if (auto* box = control<widgets::MultiLineTextBox>("Text3"))
        connect(box, &widgets::MultiLineTextBox::Change, this, [this] { search(CaseCriterion::Title); });
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"XPButton6", [this] { search(CaseCriterion::InProgress); }},
        {"XPButton7", [this] { search(CaseCriterion::Finished); }},
        {"XPButton12", [this] { (void)openCaseFolder(); }},
        {"XPButton8", [this] { print(); }},
        {"XPButton14", [this] { hidePanel(); }},
    };
    for (const auto& [name, action] : buttons)
        if (auto* b = control<qkxp::XPButton>(name)) connect(b, &qkxp::XPButton::Click, this, action);
    if (auto* grid = control<widgets::DataGrid>("DataGrid1"))
        connect(grid, &widgets::DataGrid::RowSelected, this, &CaseSearch::pickRow);
    if (data::DataEnvironment::hasCurrent()) {
        // Whoever changes the list (a search here, the alerts, another window) ends the pick: the
        // folder opens only on a case picked from the list on screen.
        connect(&data::DataEnvironment::current().rsexpediente(), &data::Recordset::reset, this, [this] {
            if (picked_) setPicked(0);
        });
    } // No case is picked yet: the boxes below show none, not the design's sample values.
    showCase(nullptr);
}

void CaseSearch::showPanel() {
    if (auto* panel = control<QWidget>("xpBarElement2")) {
        panel->setVisible(true);
        panel->raise();
    }
}

void CaseSearch::hidePanel() {
    if (auto* panel = control<QWidget>("xpBarElement2")) panel->setVisible(false);
}

void CaseSearch::setPicked(qint64 id) {
    picked_ = id;
    if (auto* open = control<qkxp::XPButton>("XPButton12")) open->setEnabled(id != 0);
    if (id == 0) showCase(nullptr);
}

void CaseSearch::showCase(const data::Recordset* cases) {
    // The boxes below the list show the picked case, or nothing when none is picked.
    const auto value = [cases](const char* column) {
        return cases ? cases->value(QString::fromLatin1(column)) : QVariant();
    };
    if (auto* picker = control<widgets::DatePicker>("DTPicker3"))
        picker->setValue(value("fechainicio").toDate());
    if (auto* box = control<widgets::TextBox>("Text9")) box->setText(value("numexpediente").toString());
    if (auto* combo = control<widgets::DataCombo>("DataCombo3")) combo->setText(value("jusgado").toString());
    if (auto* box = control<widgets::MultiLineTextBox>("Text2"))
        box->setText(value("descripcion").toString());
    if (auto* check = control<widgets::XpCheckBox>("xpCheckBox5"))
        check->setValue(value("retirado").toInt() == 0 ? 0 : 1);
    if (auto* check = control<widgets::XpCheckBox>("xpCheckBox2"))
        check->setValue(value("terminado").toInt() == 0 ? 0 : 1);
    if (auto* picker = control<widgets::DatePicker>("DTPicker2"))
        picker->setValue(value("fechadevuelve").toDate());
}

void CaseSearch::bindGrid() {
    auto* grid = control<widgets::DataGrid>("DataGrid1");
    if (!grid) return;
    grid->bind(&data::DataEnvironment::current().rsexpediente());
    grid->setColumnCaption(0, QStringLiteral("Cliente"));
    grid->setColumnWidthTwips(1, 3000);
    grid->setColumnCaption(1, QStringLiteral("Autos"));
    grid->setColumnWidthTwips(5, 3000);
    grid->setColumnCaption(5, QStringLiteral("Juzgado"));
}

void CaseSearch::search(CaseCriterion criterion) {
    if (!data::DataEnvironment::hasCurrent()) return;
    QVariant value;
    switch (criterion) {
    case CaseCriterion::Number:
        if (auto* box = control<widgets::TextBox>("Text1")) value = box->text();
        break;
    case CaseCriterion::Court:
        if (auto* box = control<widgets::DataCombo>("DataCombo1")) value = box->text();
        break;
    case CaseCriterion::StartDate:
        if (auto* picker = control<widgets::DatePicker>("DTPicker1")) value = picker->value();
        break;
    case CaseCriterion::Title:
        if (auto* box = control<widgets::MultiLineTextBox>("Text3")) value = box->text();
        break;
    case CaseCriterion::InProgress:
    case CaseCriterion::Finished:
        break;
    }
    // Nothing to search (an empty box, a number that is not one): the list stays as it was.
    const std::optional<CaseQuery> query = caseSearchQuery(criterion, value);
    if (!query) return;
    setPicked(0);
    auto& cases = data::DataEnvironment::current().rsexpediente();
    if (!data::ReopenRecordset(cases, query->sql, query->params).ok()) return;
    // The list comes with no case picked: the boxes below fill, and the folder button wakes, when
    // the user picks a row.
    standBeforeFirst(cases);
    bindGrid();
}

void CaseSearch::pickRow(int row) {
    if (!data::DataEnvironment::hasCurrent()) return;
    auto& cases = data::DataEnvironment::current().rsexpediente();
    if (!cases.isOpen() || cases.recordCount() == 0 || row < 0 || row >= cases.recordCount()) return;
    const qint64 id = cases.valueAt(row, QStringLiteral("autoexpediente")).toLongLong();
    // The list stays as it was, the case picked highlighted in it: the arrows go on from it to the
    // next case, as a click reaches it.
    if (cases.currentRow() != row && !cases.moveToRow(row)) {
        setPicked(0);
        return;
    }
    setPicked(id);
    Context& c = context();
    c.ExpedienteActual = id;
    c.ClienteActual = cases.value(QStringLiteral("carpetaid")).toString();
    pickedClient_ = c.ClienteActual;
    showCase(&cases);
}

QWidget* CaseSearch::openCaseFolder() {
    if (!data::DataEnvironment::hasCurrent() || !data::DataEnvironment::current().rsexpediente().isOpen())
        return nullptr;
    if (picked_ == 0) {
        host::MessageBoxes::show(
            QStringLiteral(
                "Se debe seleccionar un Expediente para poder acceder a los oficios mandamientos cedulas"),
            host::vbCritical, QStringLiteral("   Informe del sistema"), window_);
        return nullptr;
    }
    Context& c = context();
    // The folder works on the picked case and returns to the main window when it closes.
    c.CarpetaVuelveAClientes = 0;
    c.ContextoCliente = 1;
    c.ExpedienteActual = picked_;
    c.ClienteActual = pickedClient_;
    if (auto* box = control<widgets::MultiLineTextBox>("Text2")) c.AutosActual = box->text();
    if (auto* box = control<widgets::TextBox>("Text9")) c.NumExpedienteActual = box->text();
    QWidget* folder = Modules::window(QStringLiteral("Form5"), window_);
    if (!folder) return nullptr;
    hidePanel();
    Modules::show(folder, window_);
    // The folder's case mode: its save buttons shown; the court round and number searches hidden.
    const auto setVisible = [folder](std::initializer_list<const char*> names, bool visible) {
        for (const char* name : names)
            if (auto* w = folder->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(visible);
    };
    setVisible({"XPButton13", "XPButton14", "XPButton15"}, true);
    setVisible({"XPButton4", "XPButton6", "Label19", "Label20", "Label21", "XPText9", "XPText10", "XPText11"},
               false);
    return folder;
}

void CaseSearch::print() {
    if (!data::DataEnvironment::hasCurrent()) return;
    if (!data::DataEnvironment::current().rsexpediente().isOpen()) {
        host::MessageBoxes::show(
            QStringLiteral("No hay expedientes para imprimir: haga primero una búsqueda."),
            host::vbInformation, QStringLiteral("   Informe del sistema"), window_);
        return;
    }
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("expediente"));
    if (!layout || !report::StampFirmHeader(*layout, QStringLiteral("reportHeader"))) return;
    // The list as it stands: the last search, or the one picked case.
    report::Reports::show(*layout);
}

} // namespace app
