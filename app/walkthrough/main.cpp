// A new user's walk through the program's windows on a seeded firm, with every module registered
// as the program does: the main window, the clients and a client's case folder and back, the case
// folder firm-wide, the case search, the client's ledger, debtors, agenda and mail, the listings
// menus and their previews, and the "Mails" menu. Each step is saved as a picture, and what the
// user was told or which window stands open is written to stdout:
//   app_walkthrough OUT_DIR
// Runs under Xvfb (xvfb-run -a -s '-screen 0 1280x1024x24') or on the offscreen platform.

#include "agenda/Form99.h"
#include "clients/Form2.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/form1.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Where every picture goes: main sets it and makes the folder before the first step, and save and
// saveMenu build their paths from it.
QString outDir;

void say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    // Flushed line by line, because stdout into a pipe or a file is held back in blocks, and a
    // step that crashed would take the last lines with it.
    std::fflush(stdout);
}

// The wait runs the event loop, so that layouts and paints still queued are done before the
// picture is taken. Null is allowed: a step whose window did not come up leaves a line in the
// output and the walk goes on.
void save(QWidget* w, const QString& name) {
    QTest::qWait(60);
    if (!w) {
        say(QStringLiteral("  (%1: no window)").arg(name));
        return;
    }
    w->grab().save(QDir(outDir).filePath(name + QStringLiteral(".png")));
}

void reportMessages() {
    for (const auto& m : host::MessageBoxes::shown())
        say(QStringLiteral("  message: [%1] %2").arg(m.title, m.text));
    // Cleared once printed, so that each message is told once, under the step after which it was
    // first seen.
    host::MessageBoxes::clearShown();
}

// Windows without an object name are left out, as the line could not tell which they are. The
// messages follow the windows, so both belong to the step named.
void reportWindows(const QString& step) {
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->objectName().isEmpty()) shown << w->objectName();
    // Qt promises no order for its top-level widgets; sorted, the lines of two runs can be
    // compared.
    shown.sort();
    say(QStringLiteral("%1: visible %2").arg(step, shown.join(QLatin1Char(' '))));
    reportMessages();
}

QMenu* visibleMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// Takes the menu the step before left open, writes two pictures of it (the widget's own drawing,
// and the screen around it) and puts it away. It works only for a menu that does not hold up its
// caller: one running its own loop would be gone before this is reached.
void saveMenu(const QString& name) {
    QTest::qWait(150);
    QMenu* m = visibleMenu();
    if (!m) {
        say(QStringLiteral("  (%1: no menu up)").arg(name));
        return;
    }
    // Ten pixels of margin on each side: a menu of 200x150 gets a canvas of 220x170 and is drawn
    // at (10, 10).
    QImage canvas(m->size() + QSize(20, 20), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the whole canvas is filled first; the margin and
    // whatever the menu leaves transparent show this colour.
    canvas.fill(QColor(58, 110, 165));
    QPainter p(&canvas);
    p.drawPixmap(10, 10, m->grab());
    p.end();
    canvas.save(QDir(outDir).filePath(name + QStringLiteral(".png")));
    // What the screen shows, as the window system composed it.
    if (QScreen* screen = m->screen())
        screen->grabWindow(0, m->x() - 10, m->y() - 10, m->width() + 20, m->height() + 20)
            .save(QDir(outDir).filePath(name + QStringLiteral("_screen.png")));
    // Hidden here, or visibleMenu could hand this same menu to a later step.
    m->hide();
    QTest::qWait(50);
}

void savePreviews(const QString& prefix) {
    int n = 0;
    // The list is a copy made before the loop, so closing previews on the way does not disturb the
    // walk over it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<report::ReportPreview*>(w); preview && preview->isVisible()) {
            preview->resize(900, 700);
            // Numbered from 1 in the order found: the prefix 15_round gives 15_round_preview1.png,
            // then 15_round_preview2.png.
            save(preview, QStringLiteral("%1_preview%2").arg(prefix).arg(++n));
            // Closed after its picture, so that the next call finds only the previews opened
            // since.
            preview->close();
        }
    }
    if (n == 0) say(QStringLiteral("  (%1: no preview)").arg(prefix));
    QTest::qWait(50);
}

// Calls the button's Click by name through Qt's meta-object system, so no mouse event is made and
// nothing here checks that the button is visible. Click must be a slot, signal or invokable method
// that needs no arguments; a missing button and a missing Click give the same line.
void click(QWidget* window, const char* button) {
    QObject* b = window ? window->findChild<QObject*>(QString::fromLatin1(button)) : nullptr;
    if (!b || !QMetaObject::invokeMethod(b, "Click")) say(QStringLiteral("  (no button %1)").arg(button));
    QTest::qWait(80);
}

void closeWindow(const QString& name) {
    if (QWidget* w = app::Modules::openWindow(name)) w->close();
    QTest::qWait(120);
}

void seed(data::DataEnvironment& env) {
    // Every date below counts from today, so that the rows are as overdue or as near on whatever
    // day the walk is run.
    const QDate today = QDate::currentDate();
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez & Asociados', "
                       "email = 'estudio@perez.com.ar', diasaviso = 7"));
    (void)env.execute(QStringLiteral("insert into usuario (nombre, pasword) values ('ana', '')"));
    (void)env.execute(QStringLiteral("insert into deptojudi (departamento) values ('Azul')"));
    for (const char* court : {"Laboral 1", "Civil y Comercial 2"})
        (void)env.execute(QStringLiteral("insert into jusgado (juzgado, deptoid) values (?, 1)"),
                          {QString::fromUtf8(court)});
    const char* clients[][3] = {{"20111", "GONZÁLEZ", "MARÍA LAURA"}, {"20112", "GÓMEZ", "JUAN CARLOS"}};
    // The first text of each client is bound twice, as inscrip and as docnum.
    for (const auto& c : clients)
        (void)env.execute(QStringLiteral("insert into clientes (inscrip, docnum, apellido, nombre, EMAIL, "
                                         "trabajo) values (?, ?, ?, ?, 'cliente@correo.com.ar', -1)"),
                          {QString::fromUtf8(c[0]), QString::fromUtf8(c[0]), QString::fromUtf8(c[1]),
                           QString::fromUtf8(c[2])});
    (void)env.execute(
        QStringLiteral(
            "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
            "jusgado, retirado, terminado, fechadevuelve) values ('GONZÁLEZ MARÍA LAURA', "
            "'González c/ Metalúrgica SA s/ despido', 1234, ?, 1, 'Laboral 1', -1, 0, ?)"),
        {today.addDays(-200), today.addDays(5)});
    for (int i = 0; i < 4; ++i) {
        // For i from 0 to 3 the return dates are today -3, +1, +5 and +9: one past, two within the
        // 7 set as diasaviso above, one beyond. The same values go into both tables, so the two
        // column lists must keep the same order; carpetaid 1 and the court are those of the case
        // seeded above.
        const QVariantList row{1200 + i, 1500.0 + i, today.addDays(-10 + i),     today.addDays(i * 4 - 3),
                               1,        1,          QStringLiteral("Laboral 1")};
        (void)env.execute(
            QStringLiteral("insert into cedula (cedulaid, monto, fechaentrega, fechadevolucion, carpetaid, "
                           "expediente, jusgado) values (?, ?, ?, ?, ?, ?, ?)"),
            row);
        (void)env.execute(
            QStringLiteral("insert into mandamiento (mandamientosid, monto, fechaentrega, fechadevolucion, "
                           "carpetaid, expediente, jusgado) values (?, ?, ?, ?, ?, ?, ?)"),
            row);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform as it is built. A platform chosen by
    // the caller is kept; a session with no DISPLAY, even a Wayland one, is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    // Declared before env, so that it is destroyed after it: the folder with the database file
    // goes only once env is gone.
    QTemporaryDir dir;
    data::DataEnvironment env;
    // The one failure that ends the walk with status 1; a window or button missing later is only
    // told on stdout.
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    // Seeded before any window is made, so that each finds its rows when it first reads them.
    seed(env);
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true, true);
    app::registerModules();
    // The user name that seed put into usuario.
    app::context().UsuarioActual = QStringLiteral("ana");

    auto main = std::make_unique<app::form1>();
    if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 1;
    main->show();
    QTest::qWait(300);
    save(main.get(), QStringLiteral("01_main"));
    reportWindows(QStringLiteral("main"));

    // The "Mails" menu of the tool bar.
    main->toolbarClick(4);
    saveMenu(QStringLiteral("02_mails_menu"));
    // saveMenu has hidden the menu by now, so this line tells what stands open besides it.
    reportWindows(QStringLiteral("mails menu"));

    // Clients, a client's case, the case folder in case mode, and back.
    main->pictureClick(QStringLiteral("Image2"));
    QTest::qWait(200);
    // Null too when the window is not a Form2; the whole client part is then skipped and the walk
    // goes on with the firm-wide folder.
    auto* clients = qobject_cast<app::Form2*>(app::Modules::openWindow(QStringLiteral("Form2")));
    reportWindows(QStringLiteral("clients"));
    if (clients) {
        app::Form2::setMemoriainscrip(0);
        clients->leergrid3();
        if (auto* g = clients->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"))) g->clickRow(0);
        save(clients, QStringLiteral("03_clients"));
        clients->openCasePanel();
        if (auto* g = clients->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))) g->clickRow(0);
        save(clients, QStringLiteral("04_client_cases"));
        reportWindows(QStringLiteral("client cases"));
        clients->openCaseFolder();
        QTest::qWait(200);
        QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
        save(folder, QStringLiteral("05_casefolder_case"));
        reportWindows(QStringLiteral("case folder (case)"));
        if (folder) {
            click(folder, "XPButton10"); // the cedulas' listing: in case mode, straight to the preview
            QTest::qWait(300);
            // Reported before savePreviews, which closes the previews it finds.
            reportWindows(QStringLiteral("case folder cedulas listing"));
            savePreviews(QStringLiteral("06_case_cedulas"));
        }
        closeWindow(QStringLiteral("Form5"));
        reportWindows(QStringLiteral("case folder closed"));
        save(clients, QStringLiteral("07_clients_again"));
        clients->closeCasePanel();
        if (auto* g = clients->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"))) g->clickRow(0);
        clients->openLedger();
        QTest::qWait(200);
        save(app::Modules::openWindow(QStringLiteral("Form3")), QStringLiteral("08_ledger"));
        reportWindows(QStringLiteral("ledger"));
        closeWindow(QStringLiteral("Form3"));
        reportWindows(QStringLiteral("ledger closed"));
        clients->openDebtors();
        QTest::qWait(200);
        save(app::Modules::openWindow(QStringLiteral("Form10")), QStringLiteral("09_debtors"));
        reportWindows(QStringLiteral("debtors"));
        closeWindow(QStringLiteral("Form10"));
        reportWindows(QStringLiteral("debtors closed"));
        clients->openCasePanel();
        if (auto* g = clients->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))) g->clickRow(0);
        clients->openAgenda();
        QTest::qWait(200);
        save(app::Modules::openWindow(QStringLiteral("Form99")), QStringLiteral("10_agenda"));
        reportWindows(QStringLiteral("agenda from client"));
        // The close box hides the agenda towards the tray.
        if (auto* agenda = qobject_cast<agenda::Form99*>(app::Modules::openWindow(QStringLiteral("Form99"))))
            agenda->hideToTray();
        QTest::qWait(100);
        reportWindows(QStringLiteral("agenda closed"));
        clients->closeCasePanel();
        clients->mailClient();
        QTest::qWait(100);
        reportWindows(QStringLiteral("mail to client"));
        for (const auto& l : host::Launcher::started())
            say(QStringLiteral("  launched: %1 %2").arg(l.program, l.arguments.join(QLatin1Char(' '))));
        for (const QUrl& u : host::Launcher::openedUrls())
            say(QStringLiteral("  opened: %1").arg(u.toString()));
        // The record is emptied once printed, so that nothing told here can be told again.
        host::Launcher::clearRecord();
        clients->salir();
        QTest::qWait(150);
        reportWindows(QStringLiteral("clients closed"));
    }

    // The case folder firm-wide, its listings menus and previews.
    main->pictureClick(QStringLiteral("Image7"));
    QTest::qWait(250);
    QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
    save(folder, QStringLiteral("11_casefolder_firm"));
    reportWindows(QStringLiteral("case folder (firm)"));
    if (folder) {
        // The same button that went straight to the preview in case mode is expected to bring up a
        // menu here.
        click(folder, "XPButton10");
        saveMenu(QStringLiteral("12_cedulas_menu"));
        click(folder, "XPButton4");
        save(folder, QStringLiteral("13_court_round"));
        click(folder, "XPButton7");
        saveMenu(QStringLiteral("14_round_menu"));
        reportWindows(QStringLiteral("round menu"));
        // Set before the menu is asked for, so that the listing chosen from it finds the court
        // choice in the context. The menu is opened through its module, as saveMenu has hidden the
        // one above.
        app::context().JuzgadoListado = QStringLiteral("De todos los Juzgados");
        (void)app::Modules::run(QStringLiteral("jusga"), {QPoint(100, 100)}, folder);
        QTest::qWait(150);
        if (QMenu* m = visibleMenu()) {
            for (QAction* a : m->actions())
                if (a->objectName() == QLatin1String("jusgaretira")) a->trigger();
            // Triggering an action from code does not close its menu as a user's click does, so it
            // is hidden by hand.
            m->hide();
        }
        QTest::qWait(300);
        reportWindows(QStringLiteral("round printed"));
        savePreviews(QStringLiteral("15_round"));
        click(folder, "XPButton1");
        save(folder, QStringLiteral("16_casefolder_cases"));
    }
    closeWindow(QStringLiteral("Form5"));
    reportWindows(QStringLiteral("case folder closed"));

    // The case search, its case folder and back.
    main->toolbarClick(11);
    QTest::qWait(200);
    // Typed in lower case, while the seeded case has GONZÁLEZ in APELLNOM and González in
    // descripcion: the search finds it only if it ignores case.
    if (auto* text = main->findChild<widgets::MultiLineTextBox*>(QStringLiteral("Text3")))
        text->setText(QStringLiteral("gonzález"));
    QTest::qWait(150);
    if (auto* g = main->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))) g->clickRow(0);
    save(main.get(), QStringLiteral("17_search"));
    reportWindows(QStringLiteral("search"));
    QWidget* found = main->caseSearch()->openCaseFolder();
    QTest::qWait(250);
    save(found, QStringLiteral("18_search_casefolder"));
    reportWindows(QStringLiteral("search case folder"));
    closeWindow(QStringLiteral("Form5"));
    reportWindows(QStringLiteral("search case folder closed"));
    save(main.get(), QStringLiteral("19_main_again"));
    report::Reports::reset();
    // Widgets must go before the QApplication. After this the locals go in reverse order: env, the
    // temporary folder, then the application.
    main.reset();
    return 0;
}
