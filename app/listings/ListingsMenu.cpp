#include "ListingsMenu.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Names.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mail/MailSender.h"
#include "report/FirmHeader.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextDocument>

#include <memory>

static void initListingDesigns() {
    Q_INIT_RESOURCE(listings);
}

namespace app {

namespace {

const QString kReportTitle = QStringLiteral("Informe del Sistema");

ListingsMenu::ShowSpy& showSpy() {
    static ListingsMenu::ShowSpy spy;
    return spy;
}

// The text layout of a box on this never-shown form: a change is not laid out while the box is
// hidden (the plain-text layout lays out any line it is asked to draw, should the box be shown). A
// circular to every client puts hundreds of address lists into the box, and laying each one out
// was the larger part of the circular's time.
class LayoutWhenShown : public QPlainTextDocumentLayout {
public:
    LayoutWhenShown(QTextDocument* document, QWidget* box) : QPlainTextDocumentLayout(document), box_(box) {}

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        if (box_ && box_->isVisible())
            QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }

private:
    QPointer<QWidget> box_;
};

void tell(const QString& text, const QString& title = kReportTitle, int style = host::vbCritical) {
    host::MessageBoxes::show(text, style, title);
}

// The rows of the listings shown whose date cannot be read, told apart once the previews are up.
void tellUnreadableDates(const std::vector<UnreadableDates>& found) {
    if (const QString note = unreadableNote(found); !note.isEmpty())
        tell(note, kReportTitle, host::vbExclamation);
}

} // namespace

void ListingsMenu::setShowSpy(ShowSpy spy) {
    showSpy() = std::move(spy);
}

ListingsMenu::ListingsMenu(QWidget* parent)
    : DesignedWindow((initListingDesigns(), QStringLiteral(":/forms/mail.json")), parent) {
    // Borderless and never in the task bar; it is never shown anyway.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    buildMenus();
    // The circular's boxes take each message's addresses, hundreds of times for a circular to
    // every client, in a window that is never shown: they lay their text out only when shown.
    for (const char* name : {"Text22", "Text23"}) {
        if (auto* box = control<widgets::MultiLineTextBox>(QString::fromLatin1(name))) {
            auto* document = new QTextDocument(box);
            document->setDefaultFont(box->document()->defaultFont());
            document->setPlainText(box->toPlainText());
            document->setDocumentLayout(new LayoutWhenShown(document, box));
            box->setDocument(document);
        }
    }
}

void ListingsMenu::buildMenus() {
    QFile file(QStringLiteral(":/forms/mail.json"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonArray menus =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("menus")).toArray();
    for (const QJsonValue& m : menus) {
        const QJsonObject menuDesign = m.toObject();
        auto* menu = new QMenu(menuDesign.value(QStringLiteral("caption")).toString(), this);
        menu->setObjectName(menuDesign.value(QStringLiteral("name")).toString());
        for (const QJsonValue& i : menuDesign.value(QStringLiteral("items")).toArray()) {
            const QJsonObject itemDesign = i.toObject();
            const QString name = itemDesign.value(QStringLiteral("name")).toString();
            QAction* action = menu->addAction(itemDesign.value(QStringLiteral("caption")).toString());
            action->setObjectName(name);
            connect(action, &QAction::triggered, this, [this, name] { itemClick(name); });
        }
        menus_ << menu;
    }
}

QMenu* ListingsMenu::menu(const QString& name) const {
    for (QMenu* m : menus_)
        if (m->objectName() == name) return m;
    return nullptr;
}

bool ListingsMenu::popUp(const QString& menuName, const QPoint& globalPos) {
    QMenu* m = menu(menuName);
    if (!m) return false;
    m->popup(globalPos);
    return true;
}

void ListingsMenu::itemClick(const QString& item) {
    if (const auto circular = mailing::circularOfItem(item)) {
        sendCircular(*circular);
    } else if (const auto round = listings::roundOfItem(item)) {
        printCourtRound(*round);
    } else if (item == QLatin1String("todoescritoinfo")) {
        printAllWritings();
    } else if (item == QLatin1String("escritoeditor")) {
        openWritingInEditor();
    } else {
        printListing(item);
    }
}

// ---------------------------------------------------------------- listings

void ListingsMenu::showLayout(report::ReportLayout& layout) {
    if (showSpy()) showSpy()(layout.name);
    report::Reports::show(layout);
}

bool ListingsMenu::stampHeader(report::ReportLayout& layout, const QString& section) {
    auto& firm = data::DataEnvironment::current().rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) return false; // the data environment has told the user
    if (firm.recordCount() == 0) {
        tell(QStringLiteral(
            "No se encontraron los datos del estudio: cárguelos en el Panel de Control antes de "
            "imprimir."));
        return false;
    }
    if (!report::StampFirmHeader(layout, section)) return false;
    // The logo box keeps the picture the header shows.
    if (auto* logo = control<widgets::PictureBox>(QStringLiteral("Picture3"))) {
        const report::ReportSection* s = layout.section(section);
        const report::ReportControl* image = s ? s->control(QStringLiteral("Image1")) : nullptr;
        logo->setPicture(image ? image->picture : QImage());
    }
    return true;
}

bool ListingsMenu::print(const listings::ListingQuery& query, std::vector<UnreadableDates>& leftOut) {
    if (!data::DataEnvironment::hasCurrent()) return false;
    auto& env = data::DataEnvironment::current();
    report::ReportLayout* layout = report::Reports::layout(query.layout);
    data::Recordset* rs = env.recordset(query.recordset);
    if (!layout || !rs) return false;
    if (query.reopenBeforeStamp) {
        if (!data::ReopenRecordset(*rs, query.sql, query.params).ok()) return false;
        if (!stampHeader(*layout, query.section)) return false;
    } else {
        if (!stampHeader(*layout, query.section)) return false;
        if (!data::ReopenRecordset(*rs, query.sql, query.params).ok()) return false;
    }
    std::optional<UnreadableDates> unreadable;
    if (query.unreadable) unreadable = readUnreadable(env, *query.unreadable);
    report::ReportLayout paper = *layout;
    if (unreadable) {
        paper.addClosingLine(unreadableLine({*unreadable}));
        leftOut.push_back(*unreadable);
    }
    showLayout(paper);
    return true;
}

void ListingsMenu::printListing(const QString& item) {
    std::vector<UnreadableDates> leftOut;
    if (const auto query = listings::oneReportListing(item, host::Clock::today()))
        if (print(*query, leftOut)) tellUnreadableDates(leftOut);
}

std::optional<listings::RoundScope> ListingsMenu::roundScope() {
    using Way = listings::RoundScope::Way;
    listings::RoundScope scope;
    // The department switch and name are read from the case folder, which pops this menu up.
    QWidget* folder = Modules::openWindow(QStringLiteral("Form5"));
    const auto* departmentSwitch =
        folder ? folder->findChild<widgets::XpCheckBox*>(QStringLiteral("xpCheckBox8")) : nullptr;
    if (departmentSwitch && departmentSwitch->value() == 1) {
        const auto* box = folder->findChild<widgets::DataCombo*>(QStringLiteral("DataCombo6"));
        const QString name = box ? box->text().trimmed() : QString();
        if (name.isEmpty() || name == listings::kPickDepartment) {
            tell(QStringLiteral("Debe seleccionar un departamento"));
            return std::nullopt;
        }
        // The department whose name reads as the one picked, as the firm's lists compare names.
        data::DataEnvironment& env = data::DataEnvironment::current();
        QList<qint64> named;
        if (!data::Recordset::forEachRow(
                 env.Connection1(), QStringLiteral("select autodeptojudi, departamento from deptojudi"), {},
                 {QStringLiteral("autodeptojudi"), QStringLiteral("departamento")},
                 [&](const data::Recordset::PassRow& row) {
                     if (data::names::same(row.value(1).toString(), name)) named << row.value(0).toLongLong();
                     return true;
                 })
                 .ok())
            return std::nullopt;
        if (named.isEmpty()) {
            tell(QStringLiteral("No hay ningún departamento judicial llamado \"%1\": elija uno de la lista.")
                     .arg(name));
            return std::nullopt;
        }
        if (named.size() > 1) {
            tell(QStringLiteral(
                     "Hay más de un departamento judicial llamado \"%1\": corrija los nombres en el Panel "
                     "de Control.")
                     .arg(name));
            return std::nullopt;
        }
        const qint64 id = named.first();
        if (id == 0) {
            tell(QStringLiteral("Debe seleccionar un departamento"));
            return std::nullopt;
        }
        // The listing's header names the department from its own list.
        if (!data::ReopenRecordset(env.rsdeptojudi2(),
                                   QStringLiteral("select * from deptojudi where autodeptojudi = ?"), {id})
                 .ok())
            return std::nullopt;
        scope.way = Way::Department;
        scope.department = id;
        return scope;
    }
    const QString court = context().JuzgadoListado;
    if (court.trimmed().isEmpty() || court == listings::kAllCourts) {
        scope.way = Way::AllCourts;
    } else {
        scope.way = Way::OneCourt;
        scope.court = court;
    }
    return scope;
}

void ListingsMenu::printCourtRound(listings::Round round) {
    if (!data::DataEnvironment::hasCurrent()) return;
    const auto scope = roundScope();
    if (!scope) return;
    const auto queries = listings::courtRound(round, *scope, host::Clock::today());
    std::vector<UnreadableDates> leftOut;
    for (const listings::ListingQuery& query : queries)
        if (!print(query, leftOut)) return;
    tellUnreadableDates(leftOut);
}

void ListingsMenu::printAllWritings() {
    if (!data::DataEnvironment::hasCurrent()) return;
    // The listing prints the writings the case folder's list holds; it does not reopen them.
    if (!data::DataEnvironment::current().rsescrito().isOpen()) {
        tell(QStringLiteral(
            "No hay una lista de escritos abierta: abra la carpeta de un expediente para listar sus "
            "escritos."));
        return;
    }
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("escritos"));
    if (!layout || !stampHeader(*layout, QStringLiteral("PageHeader"))) return;
    showLayout(*layout);
}

void ListingsMenu::openWritingInEditor() {
    if (!data::DataEnvironment::hasCurrent()) return;
    const data::Recordset& writings = data::DataEnvironment::current().rsescrito();
    // The item is on the list's menu also when the list is empty: the user is told why no editor
    // comes up.
    if (!writings.isOpen() || writings.recordCount() == 0) {
        tell(QStringLiteral("No hay ningún escrito en la lista para ver en el Editor de Texto."),
             kReportTitle, host::vbInformation);
        return;
    }
    if (writings.currentRow() < 0) {
        tell(QStringLiteral("Seleccione en la lista el escrito que desea ver en el Editor de Texto."),
             kReportTitle, host::vbInformation);
        return;
    }
    // The editor reads these when its document window first activates, so they are set before it
    // is shown: the document it opens loads the writing picked in the case folder.
    Context& c = context();
    c.OrigenEditor = 2;
    c.CargarEscritoActual = 1;
    c.ContextoCliente = 1;
    c.OficioRelacionado = 0;
    QWidget* folder = Modules::openWindow(QStringLiteral("Form5"));
    QWidget* editor = Modules::window(QStringLiteral("frmMDIParent"), folder);
    if (!editor) return;
    // Closing the editor shows the case folder again.
    Modules::show(editor, folder);
}

// ---------------------------------------------------------------- circulars

void ListingsMenu::setBuffer(const char* name, const QString& text) {
    // The text goes straight into the box's document: the box's own setter also places the cursor
    // and asks for it to be seen, which lays the whole text out, for a window that is never shown.
    if (auto* box = control<widgets::MultiLineTextBox>(QString::fromLatin1(name)))
        box->document()->setPlainText(text);
}

void ListingsMenu::sendCircular(mailing::Circular circular) {
    if (!data::DataEnvironment::hasCurrent()) return;
    auto& env = data::DataEnvironment::current();
    Context& c = context();
    const mailing::CircularText& text = mailing::circularText(circular);
    const QString title = QStringLiteral("¡Informe del Sistema!");
    setBuffer("Text22", QString());
    setBuffer("Text23", QString());
    c.MailCCO.clear();
    c.MailPara.clear();

    auto& firm = env.rsdatosgim();
    if (!data::ReopenRecordset(firm).ok()) return;
    if (firm.recordCount() == 0) {
        tell(QStringLiteral("No se encontraron los datos del estudio: cárguelos en el Panel de Control."),
             title);
        return;
    }
    const QString firmAddress = firm.value(QStringLiteral("email")).toString().trimmed();
    if (!mailing::hasAddress(firmAddress)) {
        tell(QStringLiteral(
                 "El estudio no tiene cargada su dirección de correo electrónico: cárguela en el Panel de "
                 "Control antes de enviar comunicados."),
             title);
        return;
    }
    if (!isPlainAddress(firmAddress)) {
        tell(
            QStringLiteral("La dirección de correo del estudio \"%1\" no es válida: corríjala en el Panel de "
                           "Control (una sola dirección, como nombre@dominio) antes de enviar comunicados.")
                .arg(firmAddress.simplified()),
            title);
        return;
    }
    const QString firmName = firm.value(QStringLiteral("nombginmasio")).toString();

    // From the editor the body is the text of its active document.
    QString body = text.body;
    if (c.MailDesdeEditor == 1) {
        if (!Modules::hasCommand(QStringLiteral("editor.activeText"))) {
            Modules::notAvailable(this);
            return;
        }
        const QVariant document = Modules::run(QStringLiteral("editor.activeText"));
        if (!document.isValid()) {
            tell(QStringLiteral(
                     "No hay ningún documento abierto en el editor: abra el escrito que quiere enviar."),
                 title);
            return;
        }
        body = document.toString();
    }

    // The clients stay in rsCommand1 for the windows that show it, read from the table as those
    // windows ask for them; the circular itself reads the four fields it needs in one pass that
    // keeps no row, in the same query's order.
    auto& clients = env.rsCommand1();
    if (!data::ReopenRecordset(clients, text.query).ok()) return;
    if (clients.eof()) return;
    const QDate today = host::Clock::today();
    std::vector<mailing::Recipient> recipients;
    // A client whose address the mail program could not take stays out of the circular, which
    // goes to everyone else; the user hears who at the end.
    std::vector<mailing::LeftOutClient> leftOut;
    const auto read = data::Recordset::forEachRow(
        env.Connection1(), text.query, {},
        {QStringLiteral("EMAIL"), QStringLiteral("fechana"), QStringLiteral("apellido"),
         QStringLiteral("nombre")},
        [&](const data::Recordset::PassRow& row) {
            mailing::Recipient r;
            r.address = row.value(0).toString();
            if (circular == mailing::Circular::Cumpleanos) {
                const QDate born = row.value(1).toDate();
                if (!mailing::isBirthday(born, today)) return true;
                r.age = today.year() - born.year();
            }
            if (mailing::hasAddress(r.address) && !isPlainAddress(r.address.trimmed())) {
                const QString surname = row.value(2).toString().trimmed();
                const QString name = row.value(3).toString().trimmed();
                leftOut.push_back({surname.isEmpty() || name.isEmpty()
                                       ? surname + name
                                       : surname + QStringLiteral(", ") + name,
                                   r.address});
                return true;
            }
            recipients.push_back(std::move(r));
            return true;
        });
    if (!read.ok()) {
        tell(read.message(), title);
        return;
    }
    const std::vector<mailing::MailBatch> batches = mailing::batchRecipients(recipients);
    const QString leftOutMessage = mailing::leftOutMessage(leftOut);
    if (batches.empty()) {
        if (!leftOutMessage.isEmpty())
            tell(leftOutMessage, title, host::vbExclamation);
        else if (circular == mailing::Circular::Cumpleanos)
            tell(QStringLiteral("¡No hay clientes que cumplan años el dia de hoy!  "), title);
        else
            tell(QStringLiteral(
                     "Ninguno de estos clientes tiene dirección de correo electrónico: no se envió ningún "
                     "mensaje."),
                 title, host::vbInformation);
        return;
    }

    // Every message is one the mail program can take (a long document as the body may not be),
    // or none goes: half a circular is not sent.
    const QString subject = text.subjectPrefix + firmName;
    const MailtoLinks links({firmAddress, c.MailCC, QString(), subject, body});
    // Each batch's link is made once and kept for its sending, unless a long body (an editor's
    // document) would make hundreds of long links to keep: those are made again to be sent.
    const bool keepLinks = body.size() < 4096;
    std::vector<CheckedMail> checked;
    checked.reserve(batches.size());
    for (const mailing::MailBatch& batch : batches) {
        CheckedMail mail = checkMail({firmAddress, c.MailCC, batch.bcc, subject, body}, links);
        if (!mail.refusal.isEmpty()) {
            tell(mail.refusal + QStringLiteral("\r\n\r\nNo se envió ningún mensaje."), title);
            return;
        }
        if (!keepLinks) mail.link.clear();
        checked.push_back(std::move(mail));
    }

    // The launchers answer later, from the event loop: one message when all have, if any failed.
    struct Run {
        qsizetype total = 0;
        int attempted = 0;
        int answered = 0;
        int handedOver = 0;
        bool allStarted = false;
        bool told = false;
    };
    auto run = std::make_shared<Run>();
    run->total = qsizetype(batches.size());
    auto report = [run, title] {
        if (!run->allStarted || run->answered < run->attempted || run->told) return;
        run->told = true;
        if (run->handedOver < run->total) {
            const QString failure = mailing::deliveryFailure(run->handedOver, run->total);
            whenNoBoxIsOpen([failure, title] { tell(failure, title); });
        }
    };
    c.MailPara = firmAddress;
    // Every batch has the same body.
    setBuffer("Text23", body);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const mailing::MailBatch& batch = batches[i];
        c.MailCCO = batch.bcc;
        setBuffer("Text22", batch.list);
        c.MailAsunto = subject;
        c.MailCuerpo = body;
        ++run->attempted;
        const int answeredBefore = run->answered;
        CheckedMail& mail = checked[i];
        if (mail.link.isEmpty()) mail.link = links.link(batch.bcc);
        const MailStart started = startMail(mail, [run, report](bool handedOver) {
            ++run->answered;
            if (handedOver) ++run->handedOver;
            report();
        });
        mail.link.clear();
        if (started != MailStart::Started) {
            // Refused (the user was told) rather than failed: no answer will come for it.
            if (run->answered == answeredBefore) --run->attempted;
            break;
        }
        c.MailCCO.clear();
        setBuffer("Text22", QString());
    }
    run->allStarted = true;
    report();
    if (!leftOutMessage.isEmpty()) tell(leftOutMessage, title, host::vbExclamation);
}

} // namespace app
