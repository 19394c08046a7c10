// Renders the case folder on a seeded firm to PNG files, every panel in both modes:
// app_casefolder_gallery OUT_DIR
#include "XPButton.h"
#include "casefolder/CaseFolderWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "widgets/DataControls.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using app::CaseFolderWindow;

namespace {

// Waits 30 ms with the event loop running, so that pending repaints reach the window before it is
// grabbed. A picture that cannot be written is reported on stderr and the run goes on.
void save(QWidget& w, const QString& dir, const char* name) {
    QTest::qWait(30);
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(path));
}

// A failed statement is printed and skipped, so one bad insert leaves a gap in the pictures but
// does not end the run.
void run(data::DataEnvironment& env, const QString& sql, const QVariantList& params = {}) {
    if (const auto r = env.execute(sql, params); !r.ok())
        std::fprintf(stderr, "%s\n", qPrintable(r.message()));
}

// Expects a new database: the rows below refer to cases 1 to 3 and department 1 by the order in
// which they are inserted here. Dates of notices count from today, so the firm-wide listing has
// rows whenever this runs.
void seed(data::DataEnvironment& env) {
    const QDate today = host::Clock::today();
    run(env, "update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez & Asociados'");
    run(env, "insert into deptojudi (departamento) values ('Azul'), ('Olavarría')");
    for (const char* c : {"Civil y Comercial 1", "Civil y Comercial 2", "Laboral 1", "Familia 1"})
        run(env, "insert into jusgado (juzgado, deptoid) values (?, 1)", {QString::fromUtf8(c)});
    run(env,
        "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado, "
        "retirado, fechadevuelve) values "
        "('PEÑA ANA MARÍA', 'Peña c/ Gómez s/ daños y perjuicios', 1234, '2025-03-10', 7, "
        "'Civil y Comercial 1', -1, ?), "
        "('PEÑA ANA MARÍA', 'Peña s/ sucesión ab intestato', 5567, '2024-08-01', 7, 'Familia 1', 0, null), "
        "('GIMÉNEZ LUIS', 'Giménez c/ La Estrella S.A. s/ despido', 889, '2023-11-20', 9, 'Laboral 1', 0, "
        "null)",
        {today.addDays(4)});
    const char* courts[] = {"Civil y Comercial 1", "Civil y Comercial 2", "Laboral 1", "Familia 1"};
    for (int i = 0; i < 14; ++i) {
        // Due dates run from six days ago (i = 0) to 33 days ahead (i = 13), three days apart, so
        // some notices are already past and most are still to come.
        const QDate due = today.addDays(i * 3 - 6);
        const QString court = QString::fromUtf8(courts[i % 4]);
        const int client = i % 3 == 2 ? 9 : 7;
        // Client 9 has only case 3, and client 7 alternates between cases 1 and 2. So i = 2 gives
        // client 9, case 3, and i = 3 gives client 7, case 2. Case 1 gets i = 0, 4, 6, 10 and 12:
        // five notices of each kind.
        const int caseId = client == 9 ? 3 : 1 + i % 2;
        run(env,
            "insert into cedula (cedulaid, monto, fechaentrega, fechadiligencia, fechadevolucion, carpetaid, "
            "expediente, retirado, positivo, notas, jusgado, iddepto) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, 1)",
            {1200 + i, 150.5 * i, due.addDays(-20), due.addDays(-15), due, client, caseId, i % 2 ? -1 : 0,
             i % 3 ? 0 : -1, "Diligenciada en el domicilio del demandado", court});
        run(env,
            "insert into mandamiento (mandamientosid, monto, fechaentrega, fechadiligencia, fechadevolucion, "
            "carpetaid, expediente, notas, jusgado, iddepto) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
            {300 + i, 80.0 * i, due.addDays(-20), due.addDays(-10), due.addDays(2), client, caseId,
             "Mandamiento de intimación de pago", court});
        // Here the case comes before the client, the reverse of the two inserts above, and the
        // values follow that order.
        run(env,
            "insert into oficios (oficiosid, monto, fechaentrega, fechadiligencia, fechadevolucion, "
            "expediente, "
            "caarpetaid, entregado, rechazada, contestado, jusgado, iddepto, notas) values (?, ?, ?, ?, ?, "
            "?, ?, "
            "?, 0, ?, ?, 1, ?)",
            {50 + i, 20.0 * i, due.addDays(-30), due.addDays(-25), due.addDays(5), caseId, client,
             i % 2 ? -1 : 0, i % 4 ? 0 : -1, court, "Oficio al Banco de la Provincia"});
    }
    // The accented letters are written as RTF hex escapes, such as \'f1 for ñ, which keeps the
    // document pure ASCII. Only the first writing gets this body; the other two have a null one.
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28\\qc\\b PROMUEVE "
        "DEMANDA\\b0\\par\\ql\\fs24 "
        "Se\\'f1or Juez:\\par Ana Mar\\'eda Pe\\'f1a, por derecho propio, con el patrocinio letrado del Dr. "
        "P\\'e9rez, constituyendo domicilio procesal en calle San Mart\\'edn 1234 de Olavarr\\'eda, a V.S. "
        "respetuosamente digo:\\par I. OBJETO\\par Que vengo a promover demanda por da\\'f1os y perjuicios "
        "contra "
        "Jorge G\\'f3mez.\\par}");
    run(env,
        "insert into Escritos (tipo, idcuenta, expedienteid, fecha, fechamodifica, detalle) values "
        "('Demanda', '7', '1', '2025-03-12', '2025-03-14', ?), ('Contestación de traslado', '7', '1', "
        "'2025-06-02', '2025-06-02', null), ('Telegrama laboral', '9', '3', '2023-11-25', null, null)",
        {rtf});
}

// Needs a window already shown and filled: the rows clicked must exist, which means at least two
// mandamientos in the list. Each click changes what the window shows, so the pictures depend on
// this order.
void shoot(CaseFolderWindow* w, const QString& dir, const char* prefix) {
    // Builds names such as "caso-inicio.png". The returned array lives until the end of the full
    // expression, long enough for the save call that takes its pointer.
    auto name = [prefix](const char* what) { return QByteArray(prefix) + "-" + what + ".png"; };
    save(*w, dir, name("inicio").constData());
    w->findChild<widgets::DataGrid*>("DataGrid1")->clickRow(0);
    save(*w, dir, name("cedula").constData());
    w->findChild<widgets::DataGrid*>("DataGrid2")->clickRow(1);
    save(*w, dir, name("mandamiento").constData());
    w->findChild<widgets::DataGrid*>("DataGrid3")->clickRow(0);
    save(*w, dir, name("oficio").constData());
    // The case-file panel has to be opened before a row of its grid is picked.
    w->showCaseFiles();
    w->findChild<widgets::DataGrid*>("DataGrid4")->clickRow(0);
    save(*w, dir, name("expedientes").constData());
    w->findChild<widgets::DataGrid*>("DataGrid5")->clickRow(0);
    save(*w, dir, name("escritos").constData());
    // Puts the viewer away so that the court round is pictured without it.
    w->closeWritings();
    w->openCourtRound();
    save(*w, dir, name("recorrido").constData());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    // Set before any window exists, since nobody is there to answer a message box.
    host::MessageBoxes::setScripted(true);
    // Declared before the environment, so it is destroyed after it and the database is closed
    // before its directory is removed.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath("quarnel.db")).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    seed(env);

    auto prepare = [](CaseFolderWindow* w) {
        // The step interval is set before show, so the effect already runs with it at the first
        // showing.
        if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 5;
        w->show();
        (void)QTest::qWaitForWindowExposed(w);
    };
    // The context is filled before the window is built because the window loads its lists at
    // creation. The values match the first seeded case: client 7, case 1, number 1234.
    auto& c = app::context();
    c.ContextoCliente = 1;
    c.ClienteActual = "7";
    c.ExpedienteActual = 1;
    c.AutosActual = "Peña c/ Gómez s/ daños y perjuicios";
    c.NumExpedienteActual = "1234";
    {
        CaseFolderWindow w;
        // The window lives on the stack, so Qt must not delete it on close.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        prepare(&w);
        for (const char* n :
             {"XPButton4", "XPButton6", "Label21", "Label20", "Label19", "XPText9", "XPText10", "XPText11"})
            w.findChild<QWidget*>(n)->setVisible(false);
        shoot(&w, out, "caso");
    }
    // Changed only after the first window is gone; the next one loads firm-wide at creation.
    c.ContextoCliente = 0;
    {
        CaseFolderWindow w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        prepare(&w);
        for (const char* n :
             {"XPButton16", "XPButton15", "XPButton14", "XPButton18", "XPButton13", "XPButton17"})
            w.findChild<QWidget*>(n)->setVisible(false);
        for (const char* n :
             {"XPButton4", "XPButton6", "Label19", "Label20", "Label21", "XPText9", "XPText10", "XPText11"})
            w.findChild<QWidget*>(n)->setVisible(true);
        shoot(&w, out, "estudio");
    }
    return 0;
}
