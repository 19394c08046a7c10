// Renders the ledgers, the period panel, the calculator and the partial payments to PNG files on
// a seeded firm: accounts_gallery OUT_DIR
#include "accounts/LedgerWindow.h"
#include "accounts/PartialPayments.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"

#include "XPButton.h"
#include "XPText.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// The short wait runs the event loop so that pending layout and painting finish before the grab. A
// picture that can't be written is reported on stderr and the run goes on, with the exit code
// unchanged.
void save(QWidget& w, const QString& dir, const char* name) {
    QTest::qWait(30);
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(path));
}

// Emits the signal directly instead of simulating the mouse, so it also works on a button that is
// hidden. A name that isn't found is ignored.
void click(QWidget& w, const char* name) {
    if (auto* b = w.findChild<qkxp::XPButton*>(QString::fromLatin1(name))) emit b->Click();
}

void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez', interes = 0.1"));
    (void)env.execute(
        QStringLiteral("insert into clientes (inscrip, apellido, nombre) values ('120', 'Gómez', 'Ana')"));
    const char* details[] = {"Honorarios juicio laboral", "Consulta", "Gastos de sellado", "Cuota 1 de 3",
                             "Cuota 2 de 3"};
    // Amounts rise by 1500 and dates go back 30 days a row, from 1500 today to 7500 dated 120 days
    // ago. Only the second row is paid, which leaves 19,500 unpaid. The two payments further down
    // belong to receipt 1: 500 and 250.50 of its 1500, so 749.50 is still owed.
    for (int i = 0; i < 5; ++i)
        (void)env.execute(
            QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, "
                           "Estado, fechapago) values ('1', ?, ?, ?, ?, ?, ?, ?)"),
            {today.year(), QString::fromUtf8(details[i]), 1500.0 * (i + 1), today.addDays(-30 * i), i + 1,
             i == 1 ? "P" : "I", i == 1 ? QVariant(today.addDays(-3)) : QVariant()});
    for (int i = 0; i < 3; ++i)
        (void)env.execute(
            QStringLiteral("insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, "
                           "Estado) values ('1', ?, ?, ?, ?, 'I')"),
            {today.year(), QStringLiteral("Cuota %1 del convenio").arg(i + 1), 800.0,
             today.addDays(-10 * i)});
    (void)env.execute(
        QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, fechapago, "
                       "emision, Estado, libro) values ('1', ?, 'Honorarios juicio laboral', 500, ?, ?, 1, "
                       "'P', 'C'), ('1', ?, 'Honorarios juicio laboral', 250.5, ?, ?, 1, 'P', 'C')"),
        {today.year(), today.addDays(-5), today.addDays(-5), today.year(), today, today});
}

} // namespace

// Returns 2 when the output folder is missing from the command line and 1 when the database can't
// be opened.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: accounts_gallery CARPETA\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Declared before the environment, so it is destroyed after it and the folder is removed only
    // once the environment using its database is gone.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    seed(env);

    using app::accounts::Ledger;
    // The windows read the context while they are being built, so each block's values are set
    // before its window. The ledger rows seeded above belong to client 1.
    app::context().ClienteActual = QStringLiteral("1");
    app::context().CuentaCorrDesdePrincipal = 0;
    {
        app::accounts::LedgerWindow w(Ledger::Client);
        // The window lives on the stack. With this attribute set, closing it would make Qt delete
        // an object that was never allocated with new.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // The buttons are hidden and shown by hand to match a ledger opened from a client; the
        // firm-wide picture below hides a different set.
        for (const char* b : {"XPButton3", "XPButton8", "XPButton10", "XPButton11"})
            if (auto* c = w.findChild<QWidget*>(QString::fromLatin1(b))) c->hide();
        if (auto* c = w.findChild<QWidget*>(QStringLiteral("XPButton15"))) c->show();
        if (auto* l = w.findChild<QLabel*>(QStringLiteral("Label12")))
            l->setText(QStringLiteral("Cliente: Gómez Ana"));
        w.show();
        save(w, out, "ledger-client.png");
        click(w, "XPButton16");
        if (auto* t = w.findChild<QLineEdit*>(QStringLiteral("Text1"))) t->setText(QStringLiteral("1500"));
        click(w, "XPButton17");
        save(w, out, "ledger-calculator.png");
    }
    app::context().CuentaCorrDesdePrincipal = 1;
    {
        app::accounts::LedgerWindow w(Ledger::Client);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        for (const char* b : {"XPButton1", "XPButton4", "XPButton5", "XPButton6", "XPButton2", "XPButton7"})
            if (auto* c = w.findChild<QWidget*>(QString::fromLatin1(b))) c->hide();
        w.show();
        click(w, "XPButton10");
        // The start of the period must be moved before the search button is clicked. 200 days
        // reaches past the oldest seeded debt, which is 120 days old.
        if (auto* p = w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker2")))
            p->setDate(QDate::currentDate().addDays(-200));
        click(w, "XPButton12");
        save(w, out, "ledger-period.png");
    }
    // Debtors have their own pair of context values, and the current debtor is a number where the
    // current client is text.
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().DeudorActual = 1;
    {
        app::accounts::LedgerWindow w(Ledger::Debtor);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        save(w, out, "ledger-debtor.png");
    }
    {
        app::accounts::PartialPayments w(Ledger::Client);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        // A debt has to be selected before the window shows its payments, so the first row is
        // clicked before the picture is taken. ClienteActual is still 1 here, the client whose
        // payments were seeded.
        if (auto* g = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))) g->clickRow(0);
        save(w, out, "payments-client.png");
    }
    // Cleared before the local environment goes out of scope, so no dangling pointer remains.
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
