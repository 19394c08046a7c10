// A user's way through the accounts, purchases and debtors windows, from the main window and from a
// client, on a seeded firm. Every step saves a picture of each window on screen and prints the
// messages shown: accounts_walkthrough OUT_DIR
#include "accounts/LedgerWindow.h"
#include "accounts/PartialPayments.h"
#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "debtors/DebtorsWindow.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mainwindow/MainWindow.h"
#include "purchases/PurchasesWindow.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"
#include "widgets/WndShow.h"

#include "XPButton.h"
#include "XPText.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace app {
// These functions are declared by hand, so a change to a signature in its module must be repeated
// here or the program won't link.
void registerAccounts();
void registerDebtors();
void registerPurchases();
void registerClients();
} // namespace app

namespace {

QString outDir;
int step = 0;
// Index of the first message not yet printed; snap() moves it forward so that each message appears
// under the step that caused it.
qsizetype messagesSeen = 0;

// All windows visible at one moment share a step number. The first step, with Form3 open, gives a
// file named 01-cc-principal-Form3.png, so the files sort in the order of the walk.
void snap(const char* name) {
    QTest::qWait(30);
    ++step;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // Windows without an object name are named by their class. The colons are replaced because
        // some file systems don't accept them: app::MainWindow becomes app_MainWindow.
        QString kind =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        kind.replace(QLatin1String("::"), QLatin1String("_"));
        const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2-%3.png")
                                                       .arg(step, 2, 10, QLatin1Char('0'))
                                                       .arg(QString::fromLatin1(name), kind));
        w->grab().save(path);
        std::printf("%02d %s: %s %dx%d '%s'\n", step, name, qPrintable(kind), w->width(), w->height(),
                    qPrintable(w->windowTitle()));
    }
    const auto& shown = host::MessageBoxes::shown();
    // With two messages already printed and five now in the list, this prints those at index 2, 3
    // and 4.
    for (qsizetype i = messagesSeen; i < shown.size(); ++i)
        std::printf("   mensaje: [%s] %s\n", qPrintable(shown[i].title), qPrintable(shown[i].text));
    messagesSeen = shown.size();
    // Flushing at each step keeps the log complete up to the last picture if a later step crashes.
    std::fflush(stdout);
}

// Returns null when no visible window has that name. click(), type() and pickRow() all accept
// null, so a window that failed to open doesn't stop the walk.
QWidget* top(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

void click(QWidget* w, const char* name) {
    if (!w) {
        std::printf("   (no hay ventana para %s)\n", name);
        return;
    }
    if (auto* b = w->findChild<qkxp::XPButton*>(QString::fromLatin1(name))) {
        // A hidden button is reported but its signal is still emitted, so the log shows where the
        // walk did something a user could not.
        if (!b->isVisible()) std::printf("   (el botón %s no está visible)\n", name);
        emit b->Click();
    } else {
        std::printf("   (no hay botón %s)\n", name);
    }
}

// Typed key by key over what the box held, as the user types.
void type(QWidget* w, const char* name, const QString& text) {
    if (!w) return;
    QWidget* target = nullptr;
    // An XPText wraps the real edit control, and the keys must go to that inner one. The plain Qt
    // boxes are tried only when no XPText has the name.
    if (auto* t = w->findChild<qkxp::XPText*>(QString::fromLatin1(name)))
        target = t->innerEdit();
    else if (auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name)))
        target = e;
    else if (auto* p = w->findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
        target = p;
    if (!target) {
        std::printf("   (no hay caja %s)\n", name);
        return;
    }
    target->setFocus();
    // Selecting all and deleting first makes the text replace the old content; typing 1.500 into a
    // box that holds 0 would otherwise add to it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
}

void pickRow(QWidget* w, const char* grid, int row) {
    if (!w) return;
    if (auto* g = w->findChild<widgets::DataGrid*>(QString::fromLatin1(grid))) g->clickRow(row);
}

void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez', interes = 0.1, "
                       "email = 'estudio@perez.com.ar'"));
    const char* clients[][2] = {{"Gómez", "Ana"}, {"Ferreyra", "Luis"}, {"O'Neill", "Marta"}};
    int n = 0;
    // Clients are numbered 1 to 3 in array order, and the ledger rows below rely on those numbers.
    // The values are bound as parameters, so the apostrophe in O'Neill needs no escaping.
    for (const auto& c : clients)
        (void)env.execute(
            QStringLiteral("insert into clientes (inscrip, apellido, nombre, Dir, localidad, EMAIL) "
                           "values (?, ?, ?, 'Belgrano 12', 'Azul', 'cliente@correo.ar')"),
            {QString::number(++n), QString::fromUtf8(c[0]), QString::fromUtf8(c[1])});
    const char* details[] = {"Honorarios juicio laboral", "Consulta", "Gastos de sellado", "Cuota 1 de 3",
                             "Cuota 2 de 3"};
    // The rows alternate between two clients: receipts 1, 3 and 5 go to client 1, all unpaid, for
    // 1500, 4500 and 7500; receipts 2 and 4 go to client 2, and receipt 2 is the paid one. Client
    // 3 has none. The counter inserted afterwards is 5, the highest receipt used.
    for (int i = 0; i < 5; ++i)
        (void)env.execute(
            QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, "
                           "Estado, fechapago) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::number(1 + i % 2), today.year(), QString::fromUtf8(details[i]), 1500.0 * (i + 1),
             today.addDays(-30 * i), i + 1, i == 1 ? "P" : "I",
             i == 1 ? QVariant(today.addDays(-3)) : QVariant()});
    (void)env.execute(QStringLiteral("insert into registro (Registro) values (5)"));
    const char* debtors[][4] = {{"Acosta", "Eva María", "San Martín 1234", "Mendoza"},
                                {"Benítez", "Juan", "Belgrano 55", "Godoy Cruz"},
                                {"Castro", "Ana", "Las Heras 900", "Luján de Cuyo"}};
    // All three debtors belong to client 1 through autocliente, so they differ only in name and
    // address.
    for (const auto& d : debtors)
        (void)env.execute(
            QStringLiteral("insert into deudaclientes (autocliente, apellido, nombre, Dir, localidad, tel, "
                           "EMAIL, doct, docnum, actividad, fechana, trabajo) values ('1', ?, ?, ?, ?, "
                           "'261-4200000', 'deudor@correo.ar', 'DNI', '20123456', -1, '1980-05-04', "
                           "'Carta documento enviada.')"),
            {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]),
             QString::fromUtf8(d[3])});
    for (int i = 0; i < 3; ++i)
        (void)env.execute(
            QStringLiteral("insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, "
                           "Estado) values ('1', ?, ?, 800, ?, 'I')"),
            {today.year(), QStringLiteral("Cuota %1 del convenio").arg(i + 1), today.addDays(-10 * i)});
    (void)env.execute(
        QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, fechapago, "
                       "emision, Estado, libro) values ('1', ?, 'Honorarios juicio laboral', 500, ?, ?, "
                       "1, 'P', 'C')"),
        {today.year(), today.addDays(-5), today.addDays(-5)});
    const char* purchases[] = {"Resmas A4", "Toner", "Sellado"};
    int i = 0;
    // Values in braces are evaluated from left to right, so i is already incremented when the date
    // is computed. The amounts are 1250.50, 2501 and 3751.50, dated today, yesterday and the day
    // before. Moving the date ahead of the amount would shift every date by a day.
    for (const char* p : purchases)
        (void)env.execute(
            QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, ?, ?, ?)"),
            {today.year(), QString::fromLatin1(p), 1250.5 * ++i, today.addDays(-i + 1)});
}

} // namespace

// Returns 2 without an output folder and 1 if the database doesn't open. A step that fails later
// only leaves a note in the log, so the exit code is still 0.
int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: accounts_walkthrough CARPETA\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    // Declared before the environment and the main window, so both are destroyed before the folder
    // is removed.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    // Message boxes and the launcher are switched over before any window exists, so that nothing
    // shown or opened during the walk escapes the log.
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true, true);
    seed(env);
    // The windows are created by form name, so their modules must be registered before the first
    // click that opens one.
    app::registerAccounts();
    app::registerDebtors();
    app::registerPurchases();
    app::registerClients();

    // The user is set before the main window is built, so the window already finds it in its
    // constructor.
    app::context().UsuarioActual = QStringLiteral("Jefeturaprima");
    app::MainWindow main;
    // Set before show(), so that the opening effect already runs with the short interval.
    if (auto* effect = main.findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 1;
    main.show();
    QTest::qWait(100);

    // Firm-wide client ledger from the picture: period panel, searches, holders in debt.
    main.pictureClick(QStringLiteral("Image3"));
    snap("cc-principal");
    // Looked up after the click that opens it; before that there is no visible Form3 to find. The
    // pointer serves all the firm-wide steps up to the return to the main window.
    QWidget* f3 = top("Form3");
    click(f3, "XPButton10");
    // 200 days back takes in all the seeded debts, the oldest of which is 120 days old.
    if (f3)
        if (auto* p = f3->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker2")))
            p->setDate(QDate::currentDate().addDays(-200));
    click(f3, "XPButton12");
    snap("cc-deuda-periodo");
    // Each kind of search is chosen with its own button and then run with XPButton12, so the order
    // of the two clicks matters.
    click(f3, "XPButton11");
    click(f3, "XPButton12");
    snap("cc-cobrado-periodo");
    click(f3, "XPButton3");
    click(f3, "XPButton12");
    snap("cc-parciales-periodo");
    click(f3, "XPButton13");
    snap("cc-parciales-imprimir");
    // Closes whatever printing opened, keeping the ledger and the main window. The list is a copy,
    // and Qt defers the deletion of a window that deletes itself on close, so closing inside the
    // loop doesn't invalidate it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != f3 && w != &main && w->objectName() != QLatin1String("Form3")) w->close();
    click(f3, "XPButton14");
    click(f3, "XPButton8");
    snap("cc-con-deuda");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() != QLatin1String("Form3") && w != &main) w->close();
    click(f3, "XPButton16");
    // Written with a dot for thousands and a comma for decimals: one thousand five hundred and a
    // half.
    type(f3, "Text1", QStringLiteral("1.500,50"));
    click(f3, "XPButton17");
    snap("cc-calculadora");
    click(f3, "XPButton9");
    snap("cc-vuelve");

    // Toolbar: "Cuenta Corr." and "C.C Deudor".
    main.toolbarClick(3);
    snap("tb-cuentacorr");
    // The ledger is looked up again because the toolbar may have opened a new window, and f3 may
    // point to one that is gone.
    click(top("Form3"), "XPButton9");
    QTest::qWait(30);
    main.toolbarClick(8);
    snap("tb-ccdeudor");
    QWidget* f11 = top("Form11");
    click(f11, "XPButton10");
    click(f11, "XPButton12");
    snap("tb-ccdeudor-periodo");
    click(f11, "XPButton9");
    snap("tb-ccdeudor-vuelve");

    // Debtors from the toolbar: search, pick, ledger, lists, mail.
    main.toolbarClick(7);
    snap("deudores");
    QWidget* f10 = top("Form10");
    click(f10, "XPButton11");
    snap("deudores-todos");
    pickRow(f10, "DataGrid2", 1);
    snap("deudores-elegido");
    click(f10, "XPButton12");
    snap("deudor-cc");
    // The Form11 used earlier was left with its back button, so the pointer is fetched anew for
    // the ledger opened from the debtor.
    f11 = top("Form11");
    type(f11, "XPText3", QStringLiteral("1.234,50"));
    type(f11, "XPText2", QStringLiteral("Cuota extra"));
    click(f11, "XPButton1");
    snap("deudor-cc-cargada");
    // A debt is picked first, so that the partial payments window is opened with a row selected.
    pickRow(f11, "DataGrid1", 0);
    click(f11, "XPButton15");
    snap("deudor-parciales");
    if (QWidget* f12 = top("Form12")) {
        pickRow(f12, "DataGrid1", 0);
        snap("deudor-parciales-elegida");
        // Closed directly, without a button, so the next picture shows what the ledger looks like
        // on return.
        f12->close();
    }
    snap("deudor-parciales-vuelve");
    click(top("Form11"), "XPButton9");
    snap("deudor-cc-vuelve");
    f10 = top("Form10");
    // Each name serves both as the button to click and as the picture's label. Everything except
    // the debtors window and the main window is closed after each one, so the next button starts
    // from the same screen.
    for (const char* b : {"XPButton7", "XPButton10", "XPButton1", "XPButton2"}) {
        click(f10, b);
        snap(b);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != f10 && w != &main) w->close();
    }
    // The full list is loaded again and its first row picked, so the mail button has a debtor to
    // work on whatever the previous buttons left selected.
    click(f10, "XPButton11");
    pickRow(f10, "DataGrid2", 0);
    click(f10, "XPButton13");
    snap("deudor-correo");
    // Prints all the addresses recorded since the start; unlike the messages, they have no index
    // of those already printed.
    for (const QUrl& u : host::Launcher::openedUrls())
        std::printf("   abierto: %s\n", qPrintable(u.toString()));
    click(f10, "XPButton9");
    if (f10 && f10->isVisible()) f10->close();
    snap("deudores-vuelve");

    // Purchases.
    main.toolbarClick(2);
    snap("compras");
    QWidget* f4 = top("Form4");
    type(f4, "XPText2", QStringLiteral("Papel oficio"));
    type(f4, "XPText3", QStringLiteral("1.234,5"));
    click(f4, "XPButton1");
    snap("compras-cargada");
    // Yesterday's invoice, all by keyboard: the date typed, Tab to the detail, Tab to the amount.
    if (f4)
        if (auto* p = f4->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))) {
            // QApplication::focusWidget() returns a widget only while one of the application's
            // windows is active, and the steps below depend on it.
            f4->activateWindow();
            p->setFocus(Qt::TabFocusReason);
            // Selecting the text makes the typed date replace the current one instead of being
            // inserted into it.
            p->selectAll();
            QTest::keyClicks(p, QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")));
            QTest::keyClick(p, Qt::Key_Tab);
            // The text goes to whatever box has the focus, not to a named one, so this part also
            // exercises the tab order. If the design's order changes, the detail and the amount
            // land in other boxes.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sellos 2025"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.500"));
            click(f4, "XPButton1");
            // Read after the purchase is recorded, so the log shows the date the picker holds
            // afterwards.
            std::printf("   fecha de la compra: %s\n", qPrintable(p->text()));
        }
    snap("compras-por-teclado");
    click(f4, "XPButton10");
    if (f4)
        if (auto* p = f4->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker2")))
            p->setDate(QDate::currentDate().addDays(-10));
    click(f4, "XPButton12");
    snap("compras-periodo");
    click(f4, "XPButton13");
    snap("compras-imprimir");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != f4 && w != &main) w->close();
    if (f4) f4->close();
    snap("compras-vuelve");

    // From a client: its ledger, partial payments, back.
    main.toolbarClick(1);
    QWidget* f2 = top("Form2");
    type(f2, "XPText14", QStringLiteral("1"));
    // Gives the search time to react to the typed text before the first row of its result is
    // clicked.
    QTest::qWait(30);
    pickRow(f2, "DataGrid2", 0);
    snap("cliente");
    // The ledger is opened through the window's own method, not a button. The cast gives null for
    // a missing window or one of another class, and the step is then skipped.
    if (auto* c = qobject_cast<app::ClientsWindow*>(f2)) c->openLedger();
    snap("cliente-cc");
    f3 = top("Form3");
    type(f3, "XPText2", QStringLiteral("Honorarios de mediacion"));
    type(f3, "XPText3", QStringLiteral("1.500"));
    click(f3, "XPButton1");
    snap("cliente-cc-cargada");
    // The same digits with a comma can be read as one and a half or as fifteen hundred. The
    // picture and the printed messages record how the window answers such an amount.
    type(f3, "XPText3", QStringLiteral("1,500"));
    click(f3, "XPButton1");
    snap("cliente-cc-ambiguo");
    pickRow(f3, "DataGrid1", 0);
    snap("cliente-cc-elegida");
    click(f3, "XPButton15");
    snap("cliente-parciales");
    if (QWidget* f9 = top("Form9")) {
        // Taken before a row is clicked, to show how the window looks when it opens from the
        // ledger.
        snap("cliente-parciales-primera");
        pickRow(f9, "DataGrid1", 0);
        // Receipt 1 was seeded at 1500 with 500 already paid, so 1000.50 is half a peso more than
        // the 1000 left on it.
        type(f9, "XPText2", QStringLiteral("1.000,50"));
        click(f9, "XPButton12");
        snap("cliente-parciales-pago");
        f9->close();
    }
    snap("cliente-parciales-vuelve");
    click(top("Form3"), "XPButton9");
    snap("cliente-cc-vuelve");
    // Form2 is searched for again, since only a visible window counts: if the ledger's back button
    // didn't bring it back, this step does nothing.
    if (auto* c = qobject_cast<app::ClientsWindow*>(top("Form2"))) c->openDebtors();
    snap("cliente-deudores");
    if (QWidget* w = top("Form10")) w->close();
    snap("cliente-deudores-vuelve");
    // Cleared while the environment still exists. The main window, declared after it, is destroyed
    // first when main returns.
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
