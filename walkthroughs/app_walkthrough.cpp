// A new user's walk through the program's windows on a seeded firm, with every module registered
// as the program does: the main window, the clients and a client's case folder and back, the case
// folder firm-wide, the case search, the client's ledger, debtors, agenda and mail, the listings
// menus and their previews, and the "Mails" menu. Each step is saved as a picture, and what the
// user was told or which window stands open is written to stdout; a step that does not go as the
// user expects is said as a problem and ends the walk with status 1:
//   app_walkthrough OUT_DIR
// Runs under Xvfb (xvfb-run -a -s '-screen 0 1280x1024x24') or on the offscreen platform.

#include "XPText.h"
#include "agenda/AgendaWindow.h"
#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

QString outDir;
int problems = 0;

void say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A step that did not go as a user expects is said, and counted for the exit code.
void problem(const QString& what) {
    ++problems;
    say(QStringLiteral("  PROBLEM: ") + what);
}

void expect(bool ok, const QString& what) {
    if (!ok) problem(what);
}

void save(QWidget* w, const QString& name) {
    QTest::qWait(60);
    if (!w) {
        problem(QStringLiteral("%1: no window").arg(name));
        return;
    }
    w->grab().save(QDir(outDir).filePath(name + QStringLiteral(".png")));
}

void reportMessages() {
    for (const auto& m : host::MessageBoxes::shown())
        say(QStringLiteral("  message: [%1] %2").arg(m.title, m.text));
    host::MessageBoxes::clearShown();
}

void reportWindows(const QString& step) {
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->objectName().isEmpty()) shown << w->objectName();
    shown.sort();
    say(QStringLiteral("%1: visible %2").arg(step, shown.join(QLatin1Char(' '))));
    reportMessages();
}

QMenu* visibleMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}

void saveMenu(const QString& name) {
    QTest::qWait(150);
    QMenu* m = visibleMenu();
    if (!m) {
        problem(QStringLiteral("%1: no menu up").arg(name));
        return;
    }
    QImage canvas(m->size() + QSize(20, 20), QImage::Format_ARGB32);
    canvas.fill(QColor(58, 110, 165));
    QPainter p(&canvas);
    p.drawPixmap(10, 10, m->grab());
    p.end();
    canvas.save(QDir(outDir).filePath(name + QStringLiteral(".png")));
    // What the screen shows, as the window system composed it.
    if (QScreen* screen = m->screen())
        screen->grabWindow(0, m->x() - 10, m->y() - 10, m->width() + 20, m->height() + 20)
            .save(QDir(outDir).filePath(name + QStringLiteral("_screen.png")));
    m->hide();
    QTest::qWait(50);
}

void savePreviews(const QString& prefix) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<report::ReportPreview*>(w); preview && preview->isVisible()) {
            preview->resize(900, 700);
            save(preview, QStringLiteral("%1_preview%2").arg(prefix).arg(++n));
            preview->close();
        }
    }
    if (n == 0) problem(QStringLiteral("%1: no preview").arg(prefix));
    QTest::qWait(50);
}

void click(QWidget* window, const char* button) {
    QObject* b = window ? window->findChild<QObject*>(QString::fromLatin1(button)) : nullptr;
    if (!b || !QMetaObject::invokeMethod(b, "Click")) problem(QStringLiteral("no button %1").arg(button));
    QTest::qWait(80);
}

void closeWindow(const QString& name) {
    if (QWidget* w = app::Modules::openWindow(name)) w->close();
    QTest::qWait(120);
}

void seed(data::DataEnvironment& env) {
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

// ------------------------------------------------------------------ the case folder's sequences
// Driven as a user drives them: clicks on the controls' centres and on grid rows, words typed key
// by key, the windows' timers and slides left to run.

void userClick(QWidget* w, const char* what) {
    if (!w || !w->isVisible()) {
        problem(QStringLiteral("%1 is not on screen").arg(QString::fromLatin1(what)));
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(80);
}

void userClick(QWidget* window, const char* name, int) {
    userClick(window ? window->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr, name);
}

// Clicks the grid row whose field holds the value; false when the grid lists no such row.
bool userClickRow(QWidget* window, const char* grid, const char* field, const QVariant& value) {
    auto* g = window ? window->findChild<widgets::DataGrid*>(QString::fromLatin1(grid)) : nullptr;
    data::Recordset* rs = g ? g->recordset() : nullptr;
    if (!rs) return false;
    for (int r = 0; r < rs->recordCount(); ++r)
        if (rs->valueAt(r, field) == value) {
            int column = 0;
            while (g->isColumnHidden(column))
                ++column;
            const QModelIndex index = g->model()->index(r, column);
            g->scrollTo(index);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
            QTest::qWait(120);
            return true;
        }
    problem(QStringLiteral("%1 lists no row with %2 %3")
                .arg(QString::fromLatin1(grid), QString::fromLatin1(field), value.toString()));
    return false;
}

void userClickEmptyGrid(QWidget* window, const char* grid) {
    auto* g = window ? window->findChild<widgets::DataGrid*>(QString::fromLatin1(grid)) : nullptr;
    if (!g) return;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->viewport()->rect().center());
    QTest::qWait(120);
}

// Types into a box the way a user replaces what it holds: a click, select all, the new text.
void userType(QWidget* window, const char* name, const QString& text) {
    QWidget* box = window ? window->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    if (auto* themed = qobject_cast<qkxp::XPText*>(box)) box = themed->innerEdit();
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) box = combo->lineEdit();
    if (!box || !box->isVisible()) {
        problem(QStringLiteral("%1 is not on screen").arg(QString::fromLatin1(name)));
        return;
    }
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Letters beyond ASCII (á, ñ) come as their text, as a keyboard with them sends them.
    for (const QChar ch : text)
        if (ch.unicode() < 128)
            QTest::keyClick(box, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::qWait(60);
}

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString countOf(QWidget* main, const char* label) {
    auto* l = main ? main->findChild<QLabel*>(QString::fromLatin1(label)) : nullptr;
    return l ? l->text() : QStringLiteral("?");
}

// The program as a login leaves it: boxes answered by script, outside programs recorded, every
// module registered, user "ana", and the main window shown with its effect at full speed.
std::unique_ptr<app::MainWindow> startMainWindow() {
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true, true);
    app::registerModules();
    app::context().UsuarioActual = QStringLiteral("ana");
    auto main = std::make_unique<app::MainWindow>();
    if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 1;
    main->show();
    QTest::qWait(300);
    return main;
}

// The second run of the program on the data folder the first run left: the main window as it
// comes up after a login, with its alert counts.
int restartCheck(const QString& dataDir) {
    data::DataEnvironment env;
    if (!env.open(QDir(dataDir).filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    auto main = startMainWindow();
    save(main.get(), QStringLiteral("32_main_after_restart"));
    say(QStringLiteral("alerts: cedulas %1 mandamientos %2 oficios %3 expedientes %4")
            .arg(countOf(main.get(), "Label11"), countOf(main.get(), "Label12"),
                 countOf(main.get(), "Label13"), countOf(main.get(), "Label16")));
    reportMessages();
    main.reset();
    return problems == 0 ? 0 : 1;
}

// A new case of a client, its first cédula typed with its dates in the case folder, then the
// program started again on the same data folder: the main window's alert count includes it.
void newCaseFirstCedulaThenRestart(app::MainWindow* main, const QString& dataDir) {
    const QDate today = host::Clock::today();
    const QString before = countOf(main, "Label11");
    userClick(main, "Image2", 0); // "Clientes"
    QTest::qWait(200);
    QWidget* clients = app::Modules::openWindow(QStringLiteral("Form2"));
    if (!clients) return problem(QStringLiteral("no clients window"));
    // The client, found by typing the first letters of the surname.
    userType(clients, "XPText4", QStringLiteral("gonz"));
    QTest::qWait(700);
    userClickRow(clients, "DataGrid2", "apellido", QStringLiteral("GONZÁLEZ"));
    userClick(clients, "XPButton10", 0); // "Carpeta del Cliente"
    // The new case.
    userClick(clients, "XPButton11", 0); // "Nuevo Expediente"
    userType(clients, "Text9", QStringLiteral("5678"));
    userType(clients, "Text2", QStringLiteral("González c/ Transportes del Sur SA s/ daños"));
    userType(clients, "DataCombo3", QStringLiteral("Civil y Comercial 2"));
    save(clients, QStringLiteral("20_new_case_typed"));
    userClick(clients, "XPButton6", 0); // "Guardar los Datos"
    reportWindows(QStringLiteral("new case saved"));
    QVariant caseId;
    (void)data::DataEnvironment::current().queryValue(
        QStringLiteral("select autoexpediente from expediente where numexpediente = 5678"), {}, &caseId);
    say(QStringLiteral("  new case: %1")
            .arg(caseId.isNull() ? QStringLiteral("not stored") : caseId.toString()));
    expect(!caseId.isNull(), QStringLiteral("the new case was not stored"));
    userClickRow(clients, "DataGrid1", "numexpediente", 5678);
    save(clients, QStringLiteral("21_new_case_picked"));
    userClick(clients, "XPButton12", 0); // "Cedulas, Oficios,Mandamiento"
    QTest::qWait(250);
    QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
    save(folder, QStringLiteral("22_new_case_folder"));
    reportWindows(QStringLiteral("new case's folder"));
    if (folder) {
        // Its first cédula: the empty list brings the panel, "Nueva Cedula", the boxes typed.
        userClickEmptyGrid(folder, "DataGrid1");
        save(folder, QStringLiteral("23_empty_cedulas_clicked"));
        userClick(folder, "XPButton17", 0); // "Nueva Cedula"
        userType(folder, "XPText1", QStringLiteral("9001"));
        userType(folder, "XPText2", QStringLiteral("2500"));
        userType(folder, "DataCombo3", QStringLiteral("Civil y Comercial 2"));
        userType(folder, "DTPicker1", dayText(today));
        userType(folder, "DTPicker2", dayText(today.addDays(1)));
        userType(folder, "DTPicker3", dayText(today.addDays(3)));
        save(folder, QStringLiteral("24_first_cedula_typed"));
        userClick(folder, "XPButton13", 0); // "Guardar"
        save(folder, QStringLiteral("25_first_cedula_saved"));
        reportWindows(QStringLiteral("first cedula saved"));
        QVariant stored;
        (void)data::DataEnvironment::current().queryValue(
            QStringLiteral(
                "select coalesce(fechaentrega, '-') || ' ' || coalesce(fechadiligencia, '-') || ' ' || "
                "coalesce(fechadevolucion, '-') || ' client ' || carpetaid || ' case ' || expediente "
                "from cedula where cedulaid = 9001"),
            {}, &stored);
        say(QStringLiteral("  cedula 9001: %1")
                .arg(stored.isNull() ? QStringLiteral("not stored") : stored.toString()));
        expect(!stored.isNull(), QStringLiteral("the first cédula was not stored"));
        folder->close();
        QTest::qWait(150);
    }
    if (auto* caseExit = clients->findChild<QWidget*>(QStringLiteral("XPButton14"));
        caseExit && caseExit->isVisible())
        userClick(caseExit, "XPButton14"); // "Salir" of the case panel
    userClick(clients, "XPButton9", 0);    // "Salir"
    QTest::qWait(150);
    reportWindows(QStringLiteral("clients closed"));

    // The program again, on the same data folder.
    say(QStringLiteral("restart: cedulas due before the new one %1").arg(before));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QCoreApplication::applicationFilePath(),
                 {outDir, QStringLiteral("--restart-check"), dataDir});
    if (!second.waitForFinished(120000))
        problem(QStringLiteral("the second run did not end"));
    else
        expect(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
               QStringLiteral("the second run found problems"));
    const QString told = QString::fromLocal8Bit(second.readAllStandardOutput()).trimmed();
    say(told);
    static const QRegularExpression cedulas(QStringLiteral("alerts: cedulas (\\d+)"));
    const QRegularExpressionMatch m = cedulas.match(told);
    const bool counted = m.hasMatch() && m.captured(1).toInt() == before.toInt() + 1;
    say(QStringLiteral("  after the restart the alert count %1 the new cédula")
            .arg(counted ? QStringLiteral("includes") : QStringLiteral("does NOT include")));
    expect(counted, QStringLiteral("the alert count after the restart leaves the new cédula out"));
}

// A writing made from the firm-wide case folder for the case picked there, which is not the
// one another window left current: it is stored under the picked case's own client.
void firmWideWritingForThePickedCase(app::MainWindow* main) {
    auto& env = data::DataEnvironment::current();
    const QDate today = host::Clock::today();
    // Gómez has a case of his own with an oficio pending; González has a writing on file.
    (void)env.execute(
        QStringLiteral(
            "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
            "jusgado, retirado, terminado) values ('GÓMEZ JUAN CARLOS', 'Gómez c/ Banco Austral s/ "
            "cobro', 4321, ?, 2, 'Civil y Comercial 2', 0, 0)"),
        {today.addDays(-30)});
    QVariant gomezCase;
    (void)env.queryValue(QStringLiteral("select autoexpediente from expediente where numexpediente = 4321"),
                         {}, &gomezCase);
    (void)env.execute(
        QStringLiteral("insert into oficios (oficiosid, fechaentrega, fechadevolucion, expediente, "
                       "caarpetaid, jusgado) values (77, ?, ?, ?, 2, 'Civil y Comercial 2')"),
        {today, today.addDays(10), gomezCase});
    (void)env.execute(
        QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle2, autos) "
                       "values ('Demanda', '1', '1', ?, 'Demanda de González', 'González c/ "
                       "Metalúrgica SA s/ despido')"),
        {today.addDays(-100)});
    say(QStringLiteral("firm-wide writing: current client before %1").arg(app::context().ClienteActual));

    userClick(main, "Image7", 0); // "Oficios-Cedulas- Mandamientos"
    QTest::qWait(250);
    QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
    if (!folder) return problem(QStringLiteral("no case folder"));
    userClick(folder, "XPButton1", 0); // " Ver expedientes": every case of the firm
    // A look at González's writing in the editor, from the writings list's menu.
    if (auto* writings = folder->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid5"));
        writings && writings->model()) {
        const QRect row = writings->visualRect(writings->model()->index(0, 0));
        QTest::mouseClick(writings->viewport(), Qt::RightButton, {}, row.center());
        QTest::qWait(200);
        if (QMenu* m = visibleMenu()) {
            for (QAction* a : m->actions())
                if (a->objectName() == QLatin1String("escritoeditor"))
                    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
        }
        QTest::qWait(400);
    }
    reportWindows(QStringLiteral("writing looked at in the editor"));
    save(app::Modules::openWindow(QStringLiteral("frmMDIParent")),
         QStringLiteral("26_writing_in_the_editor"));
    // Only looked at: the editor closes without asking whether to keep a change.
    if (QWidget* editor = app::Modules::openWindow(QStringLiteral("frmMDIParent"))) editor->close();
    QTest::qWait(300);
    expect(host::MessageBoxes::shown().isEmpty(),
           QStringLiteral("closing the editor after only looking at a writing asked a question"));
    reportWindows(QStringLiteral("editor closed"));

    // Gómez's case, its oficio, and a writing for it.
    folder = app::Modules::openWindow(QStringLiteral("Form5"));
    if (!folder || !folder->isVisible()) return problem(QStringLiteral("the case folder did not come back"));
    userClickRow(folder, "DataGrid4", "autoexpediente", gomezCase);
    userClickRow(folder, "DataGrid3", "oficiosid", 77);
    save(folder, QStringLiteral("27_gomez_case_and_oficio"));
    say(QStringLiteral("  current client %1, case %2")
            .arg(app::context().ClienteActual)
            .arg(app::context().ExpedienteActual));
    userClick(folder, "XPButton8", 0); // "Ver o crear Escrito"
    QTest::qWait(300);
    auto* frame =
        qobject_cast<editor::EditorWindow*>(app::Modules::openWindow(QStringLiteral("frmMDIParent")));
    if (!frame) return problem(QStringLiteral("no editor"));
    auto* ribbon = frame->RibbonBar1();
    const QPoint saveButton =
        ribbon->centreOf(QStringLiteral("ButMouse"), ribbon->buttonMember(QStringLiteral("1")));
    QTest::mouseMove(ribbon, saveButton);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, saveButton);
    QTest::qWait(150);
    if (editor::DocumentWindow* doc = frame->ActiveForm()) {
        if (auto* text = doc->WpTextControl1()) {
            text->setFocus();
            QTest::keyClicks(text, QStringLiteral("Se contesta el oficio 77."));
        }
        save(frame, QStringLiteral("28_writing_for_the_oficio"));
        userClick(doc, "XPButton3", 0); // "Nuevo Escrito"
        userClick(doc, "XPButton1", 0); // "Guardar"
    }
    reportWindows(QStringLiteral("writing saved"));
    QVariant stored;
    (void)env.queryValue(
        QStringLiteral("select 'client ' || idcuenta || ', case ' || expedienteid || ', oficio ' || "
                       "relaescrito || ', autos ' || autos from Escritos order by rowid desc"),
        {}, &stored);
    say(QStringLiteral("  writing stored: %1 (Gómez is client 2, his case %2)")
            .arg(stored.isNull() ? QStringLiteral("nothing") : stored.toString(), gomezCase.toString()));
    QVariant forGomez;
    (void)env.queryValue(
        QStringLiteral("select count(*) from Escritos where idcuenta = '2' and expedienteid = ? "
                       "and relaescrito = (select autoofi from oficios where oficiosid = 77)"),
        {gomezCase.toString()}, &forGomez);
    expect(forGomez.toInt() == 1,
           QStringLiteral("the writing for Gómez's oficio is not stored under his case"));
    // Just stored in the case: the editor closes without asking to keep anything.
    host::MessageBoxes::clearShown();
    frame->close();
    QTest::qWait(300);
    expect(host::MessageBoxes::shown().isEmpty(),
           QStringLiteral("the editor asked to keep a writing just stored in the case"));
    reportMessages();
    if (QWidget* f = app::Modules::openWindow(QStringLiteral("Form5"))) f->close();
    QTest::qWait(200);
    reportWindows(QStringLiteral("case folder closed"));
}

// ------------------------------------------------------------------ the clients window's sequence

// One client's case picked, then another client searched and picked, that client's case changed and
// saved: the change lands on that case alone, and the first client's case stays as it was.
void clientThenAnotherClientsCase(app::MainWindow* main) {
    data::DataEnvironment& env = data::DataEnvironment::current();
    const QDate today = host::Clock::today();
    (void)env.execute(
        QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, "
                       "carpetaid, jusgado, retirado, terminado, fechadevuelve) select 'GÓMEZ JUAN "
                       "CARLOS', 'Gómez s/ sucesión', 777, ?, autoinscrip, 'Civil y Comercial 2', "
                       "-1, 0, ? from clientes where inscrip = '20112'"),
        {today.addDays(-30), today.addDays(10)});
    auto caseText = [&env](int number) {
        QVariant v;
        (void)env.queryValue(
            QStringLiteral("select numexpediente || ' \"' || descripcion || '\" ' || jusgado || "
                           "' retirado ' || retirado || ' cliente ' || carpetaid from expediente "
                           "where numexpediente = ?"),
            {number}, &v);
        return v.toString();
    };
    const QString firstBefore = caseText(1234), otherBefore = caseText(777);
    say(QStringLiteral("cases before: %1 | %2").arg(firstBefore, otherBefore));

    userClick(main, "Image2", 0); // "Clientes"
    QTest::qWait(200);
    QWidget* clients = app::Modules::openWindow(QStringLiteral("Form2"));
    if (!clients) return problem(QStringLiteral("no clients window"));
    // The search runs one second after the first letter typed.
    userType(clients, "XPText4", QStringLiteral("gonz"));
    QTest::qWait(1300);
    userClickRow(clients, "DataGrid2", "apellido", QStringLiteral("GONZÁLEZ"));
    userClick(clients, "XPButton10", 0); // "Carpeta del Cliente"
    userClickRow(clients, "DataGrid1", "numexpediente", 1234);
    save(clients, QStringLiteral("40_first_clients_case"));
    userClick(clients, "XPButton14", 0); // "Salir" of the case panel

    userType(clients, "XPText4", QStringLiteral("góm"));
    QTest::qWait(1300);
    save(clients, QStringLiteral("41_other_client_found"));
    userClickRow(clients, "DataGrid2", "apellido", QStringLiteral("GÓMEZ"));
    userClick(clients, "XPButton10", 0);
    save(clients, QStringLiteral("42_other_clients_cases"));
    userClickRow(clients, "DataGrid1", "numexpediente", 777);
    userType(clients, "Text2", QStringLiteral("Gómez s/ sucesión ab intestato"));
    save(clients, QStringLiteral("43_other_case_changed"));
    // The change of a stored case asks with "No" ready: the user answers "Sí".
    host::MessageBoxes::scriptAnswers({host::vbYes});
    userClick(clients, "XPButton6", 0); // "Guardar los Datos"
    reportWindows(QStringLiteral("other client's case saved"));

    const QString firstAfter = caseText(1234), otherAfter = caseText(777);
    say(QStringLiteral("cases after: %1 | %2").arg(firstAfter, otherAfter));
    QString expected = otherBefore;
    expected.replace(QStringLiteral("\"Gómez s/ sucesión\""),
                     QStringLiteral("\"Gómez s/ sucesión ab intestato\""));
    say(firstAfter == firstBefore && otherAfter == expected
            ? QStringLiteral("check: the change went to the case picked, and to it alone")
            : QStringLiteral("CHECK FAILED: the wrong case was written"));
    expect(firstAfter == firstBefore && otherAfter == expected,
           QStringLiteral("the change to the other client's case went elsewhere"));
    userClick(clients, "XPButton14", 0);
    userClick(clients, "XPButton9", 0); // "Salir"
    QTest::qWait(150);
    reportWindows(QStringLiteral("clients closed"));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    if (argc > 3 && QByteArray(argv[2]) == "--restart-check")
        return restartCheck(QString::fromLocal8Bit(argv[3]));
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    seed(env);
    auto main = startMainWindow();
    save(main.get(), QStringLiteral("01_main"));
    reportWindows(QStringLiteral("main"));

    // The "Mails" menu of the tool bar.
    main->toolbarClick(4);
    saveMenu(QStringLiteral("02_mails_menu"));
    reportWindows(QStringLiteral("mails menu"));

    // Clients, a client's case, the case folder in case mode, and back.
    main->pictureClick(QStringLiteral("Image2"));
    QTest::qWait(200);
    auto* clients = qobject_cast<app::ClientsWindow*>(app::Modules::openWindow(QStringLiteral("Form2")));
    reportWindows(QStringLiteral("clients"));
    if (clients) {
        app::ClientsWindow::setMemoriainscrip(0);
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
        if (auto* agenda =
                qobject_cast<agenda::AgendaWindow*>(app::Modules::openWindow(QStringLiteral("Form99"))))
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
        click(folder, "XPButton10");
        saveMenu(QStringLiteral("12_cedulas_menu"));
        click(folder, "XPButton4");
        save(folder, QStringLiteral("13_court_round"));
        click(folder, "XPButton7");
        saveMenu(QStringLiteral("14_round_menu"));
        reportWindows(QStringLiteral("round menu"));
        app::context().JuzgadoListado = QStringLiteral("De todos los Juzgados");
        (void)app::Modules::run(QStringLiteral("jusga"), {QPoint(100, 100)}, folder);
        QTest::qWait(150);
        if (QMenu* m = visibleMenu()) {
            for (QAction* a : m->actions())
                if (a->objectName() == QLatin1String("jusgaretira")) a->trigger();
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

    firmWideWritingForThePickedCase(main.get());
    newCaseFirstCedulaThenRestart(main.get(), dir.path());
    clientThenAnotherClientsCase(main.get());

    report::Reports::reset();
    main.reset();
    say(QStringLiteral("problems: %1").arg(problems));
    return problems == 0 ? 0 : 1;
}
