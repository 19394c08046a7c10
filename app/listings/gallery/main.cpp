// Pictures of the listings on a seeded firm, to look at them: each menu of the form `mail` popped
// up in its look, and the three previews of a court round:
//   app_listings_gallery OUT_DIR
// Runs under Xvfb (xvfb-run -a -s '-screen 0 1280x1024x24') or on the offscreen platform.

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "listings/ListingsMenu.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Fills the firm with 24 rows in each of the three tables. Due dates are counted from the current
// day, so past and coming ones both appear whenever the program runs.
void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    (void)env.execute(QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Quarnel', "
                                     "email = 'estudio@quarnel.com.ar'"));
    const char* courts[] = {"Civil y Comercial 1", "Civil y Comercial 2", "Laboral 1"};
    for (int i = 1; i <= 24; ++i) {
        // Multiplying by 7 scatters the dates: i = 1 gives 7 - 12, five days ago, and i = 17 gives
        // 119 % 40 - 12, 27 days ahead. Over the 24 rows no offset repeats, and they run from -11
        // to 27.
        const QDate due = today.addDays((i * 7) % 40 - 12);
        // The remainder picks the court, so each gets eight rows; i = 1 takes the second name and
        // i = 3 the first.
        const QString court = QString::fromLatin1(courts[i % 3]);
        (void)env.execute(
            QStringLiteral("insert into mandamiento (mandamientosid, monto, fechaentrega, fechadevolucion, "
                           "carpetaid, expediente, retirado, notas, jusgado) values (?, ?, ?, ?, ?, ?, ?, "
                           "?, ?)"),
            {i, 1500.0 + i * 10, due.addDays(-20), due, 100 + i, 200 + i, i % 2 ? -1 : 0,
             QStringLiteral("Diligenciar en el domicilio del demandado"), court});
        (void)env.execute(
            QStringLiteral("insert into cedula (cedulaid, monto, fechaentrega, fechadevolucion, carpetaid, "
                           "expediente, retirado, notas, jusgado) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {i, 800.0 + i, due.addDays(-10), due, 100 + i, 200 + i, i % 3 ? -1 : 0,
             QStringLiteral("Notificar traslado de demanda"), court});
        (void)env.execute(
            QStringLiteral("insert into expediente (descripcion, jusgado, numexpediente, fechainicio, "
                           "carpetaid, retirado, fechadevuelve) values (?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("Pérez c/ Gómez %1 s/ daños y perjuicios").arg(i), court, 4500 + i,
             today.addDays(-300 + i), 100 + i, i % 2 ? -1 : 0, due});
    }
}

// Paints the windows on one canvas at their relative screen positions. They must still be laid out
// where they were shown, since both the canvas size and the offsets come from their geometry.
QImage composite(const QList<QWidget*>& windows) {
    QRect area;
    for (QWidget* w : windows)
        area |= w->frameGeometry();
    // Leaves a 10 pixel margin: a frame starting at (60, 40) moves the corner to (50, 30), so the
    // window is drawn at (10, 10).
    area.adjust(-10, -10, 10, 10);
    QImage canvas(area.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before painting.
    canvas.fill(QColor(58, 110, 165));
    QPainter p(&canvas);
    for (QWidget* w : windows)
        p.drawPixmap(w->pos() - area.topLeft(), w->grab());
    return canvas;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    // Declared before env so that it is destroyed after it: the directory is deleted only once the
    // environment is gone.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    seed(env);

    app::ListingsMenu& form = app::listingsMenuForm();
    for (QMenu* menu : form.menus()) {
        // With this variable set, each menu is shown and hidden once beforehand, so the picture is
        // of its second showing.
        if (qEnvironmentVariableIsSet("GALLERY_TWICE")) {
            form.popUp(menu->objectName(), QPoint(60, 40));
            QTest::qWait(100);
            menu->hide();
            QTest::qWait(50);
        }
        form.popUp(menu->objectName(), QPoint(60, 40));
        // Runs the event loop so the menu is laid out and painted before it is grabbed.
        QTest::qWait(150);
        composite({menu}).save(QDir(out).filePath(QStringLiteral("menu_%1.png").arg(menu->objectName())));
        menu->hide();
        QTest::qWait(50);
    }

    // The court choice has to be in the context before the click that starts the round.
    app::context().JuzgadoListado = QStringLiteral("De todos los Juzgados");
    form.itemClick(QStringLiteral("jusgaretira"));
    QTest::qWait(300);
    int n = 0;
    for (const char* layout : {"mandamiento", "Cedula", "expediente"}) {
        // A layout without a preview is skipped and does not advance n, so the picture numbers
        // stay consecutive.
        if (report::ReportPreview* preview = report::Reports::openPreview(QString::fromLatin1(layout))) {
            preview->resize(900, 700);
            preview->setZoom(0);
            QTest::qWait(100);
            preview->grab().save(QDir(out).filePath(QStringLiteral("round_%1_%2.png").arg(++n).arg(layout)));
        }
    }
    // Done while env is still alive, as it is destroyed when main returns.
    report::Reports::reset();
    return 0;
}
