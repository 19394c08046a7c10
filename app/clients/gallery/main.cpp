// Renders the client window on a seeded firm to PNG files: the register with a client picked, the
// record panel scrolled, the case panel, the writings panel and the client list's preview.
//   app_clients_gallery OUT_DIR
#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/DataControls.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Renders the widget itself rather than the screen, with the image format taken from the suffix in
// `name`. The folder must already exist, since saving does not create it. A failed write is
// reported on stderr and the run goes on to the next picture.
void save(QWidget& w, const QString& dir, const char* name) {
    // Runs the event loop for 30 ms so that pending layout and repaint events are handled before
    // the grab.
    QTest::qWait(30);
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(path));
}

// Needs a newly created database: the rows below refer to each other by literal keys, such as
// client 1 for both cases and client 2 with case 1 for the relation, so the keys must start at 1
// and follow the order of the inserts. Results are dropped, so a refused insert shows only as data
// absent from the pictures.
void seed(data::DataEnvironment& env) {
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez & Asociados'"));
    // Each row holds number, surname, name, street and town; the number is stored as both inscrip
    // and docnum.
    const char* clients[][5] = {{"20111", "GONZÁLEZ", "MARÍA LAURA", "Mitre 1250", "Olavarría"},
                                {"20112", "GÓMEZ", "JUAN CARLOS", "Rivadavia 88", "Azul"},
                                {"20113", "O'BRIEN", "SEÁN", "Belgrano 7", "Tandil"},
                                {"20114", "MUÑOZ", "ROCÍO", "San Martín 402", "Olavarría"},
                                {"20115", "PEÑA", "NÉSTOR", "Colón 19", "Bolívar"}};
    int n = 0;
    // `n` alternates the activity flag: rows 0, 2 and 4 get -1 (active), rows 1 and 3 get 0, so
    // the active and inactive lists both have clients.
    for (const auto& c : clients)
        (void)env.execute(
            QStringLiteral("insert into clientes (inscrip, docnum, apellido, nombre, Dir, localidad, "
                           "tel, EMAIL, actividad, fechana, trabajo) values (?, ?, ?, ?, ?, ?, "
                           "'02284-42110', 'cliente@correo.com.ar', ?, '1975-05-20', ?)"),
            {QString::fromUtf8(c[0]), QString::fromUtf8(c[0]), QString::fromUtf8(c[1]),
             QString::fromUtf8(c[2]), QString::fromUtf8(c[3]), QString::fromUtf8(c[4]), n++ % 2 ? 0 : -1,
             QStringLiteral("Reclamo laboral por despido sin causa.\nTraer recibos de sueldo.")});
    // The cases inserted next name their court by this text, not by a key, so the spellings must
    // agree.
    for (const char* court : {"Laboral 1", "Civil y Comercial 2"})
        (void)env.execute(QStringLiteral("insert into jusgado (juzgado, deptoid) values (?, 1)"),
                          {QString::fromUtf8(court)});
    (void)env.execute(QStringLiteral(
        "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado, "
        "retirado, fechadevuelve) values ('GONZÁLEZ MARÍA LAURA', 'González c/ Metalúrgica SA s/ despido', "
        "1234, "
        "'2025-03-02', 1, 'Laboral 1', -1, '2026-12-20'), ('GONZÁLEZ MARÍA LAURA', 'González s/ sucesión', "
        "877, "
        "'2024-08-15', 1, 'Civil y Comercial 2', 0, '2026-11-30')"));
    (void)env.execute(
        QStringLiteral("insert into relacionacliente (apellido, nombre, tel, dni, idcliente, "
                       "idexpediente) values ('GÓMEZ', 'JUAN CARLOS', '02284-42110', '20112', 2, 1)"));
    (void)env.execute(
        QStringLiteral(
            "insert into Escritos (tipo, idcuenta, expedienteid, fecha, fechamodifica, detalle, "
            "notasalmargen) values ('Demanda', '1', '1', '2025-03-02', '2025-03-10', ?, 'Presentada "
            "en término.'), ('Contestación', '1', '1', '2025-05-02', '2025-05-02', null, '')"),
        {QStringLiteral(
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28\\qc\\b PROMUEVE DEMANDA\\b0\\par"
            "\\ql\\fs24 Se\\'f1or Juez: Mar\\'eda Laura Gonz\\'e1lez, por derecho propio, se presenta "
            "y dice...\\par}")});
}

} // namespace

// Returns 1 only when the database cannot be opened; a picture that could not be written leaves
// the exit code at 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Declared before `env`, so it is destroyed after it and the folder outlasts the environment
    // using the database inside.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    // Scripted answers keep a message box from halting this unattended run to wait for a click.
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true, true);
    seed(env);

    app::ClientsWindow w;
    w.show();
    save(w, out, "clients-open.png");
    w.findChild<QWidget*>(QStringLiteral("XPText14")); // number search
    app::ClientsWindow::setMemoriainscrip(0);
    w.leergrid3(); // every client
    // The case and writings panels refuse to open without a selected client, so this pick has to
    // come before them.
    w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"))->clickRow(0);
    save(w, out, "clients-picked.png");
    auto* bar = w.findChild<uicontrols::XPVScroll*>(QStringLiteral("VScroll1"));
    // At the end of the range the record panel's foot meets the viewport's foot.
    bar->setValue(bar->Max());
    save(w, out, "clients-scrolled.png");
    bar->setValue(0);
    w.openCasePanel();
    // The panel opens with no case picked and its fields empty; the click fills them for the
    // picture.
    w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))->clickRow(1);
    save(w, out, "clients-cases.png");
    w.closeCasePanel();
    w.clientWritings();
    w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid3"))->clickRow(0);
    save(w, out, "clients-writings.png");
    w.closeWritings();
    w.showPeriodPanel();
    save(w, out, "clients-period.png");
    // Listing clears the selected client, so it comes after the pictures that need one.
    w.clientListing(0);
    if (auto* preview = report::Reports::openPreview(QStringLiteral("DataReport2"))) {
        preview->resize(1000, 800);
        save(*preview, out, "clients-list-preview.png");
    }
    report::Reports::reset();
    // `env` is a local object, so the shared pointer to it is cleared before it goes out of scope.
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
