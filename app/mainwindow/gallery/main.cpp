// Renders the login, the main window with its alerts and the control panel's three panels to PNG
// files on a seeded firm: app_gallery OUT_DIR
#include "context/Context.h"
#include "controlpanel/ControlPanelWindow.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "host/Services.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// The short wait lets pending layout and paint events run before the grab. A failed save is
// reported on stderr, but the run goes on and the exit code does not change.
void save(QWidget& w, const QString& dir, const char* name) {
    QTest::qWait(20);
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(path));
}

// Fills the tables the pictures draw on. Dates are set relative to today, so the pictures show the
// same mix of near and far due dates whenever the program runs.
void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    QImage logo(120, 80, QImage::Format_RGB32);
    logo.fill(QColor(24, 60, 120));
    QPainter p(&logo);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Serif"), 20, QFont::Bold));
    p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("EP"));
    // The painter must let go of the image before it is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, so the logo is stored as an encoded PNG rather than raw
    // pixels.
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez & Asociados', "
                       "email = 'estudio@perez.com.ar', Tel = '02284-421100', diasaviso = 7, "
                       "interes = 0.1, localidad = 'Olavarría', provincia = 'Buenos Aires', logogim = ?"),
        {bytes});
    (void)env.execute(
        QStringLiteral("insert into usuario (nombre, pasword) values ('Jefeturaprima', ?), ('ana', '')"),
        {data::passwords::hashForStorage(QStringLiteral("jefe"))});
    // Against the seeded diasaviso of 7, the offsets 0, 2 and 5 lie within the notice days and 9
    // lies beyond them.
    for (int d : {0, 2, 5, 9})
        (void)env.execute(
            QStringLiteral("insert into cedula (fechadevolucion, jusgado) values (?, 'Civil 1')"),
            {today.addDays(d)});
    // One date within the seven days and one well outside.
    for (int d : {1, 30})
        (void)env.execute(QStringLiteral("insert into mandamiento (fechadevolucion) values (?)"),
                          {today.addDays(d)});
    (void)env.execute(
        QStringLiteral("insert into expediente (descripcion, retirado, fechadevuelve) values ('x', -1, ?)"),
        {today.addDays(3)});
    for (const char* c : {"Civil y Comercial 1", "Civil y Comercial 2", "Laboral 3"})
        (void)env.execute(QStringLiteral("insert into jusgado (juzgado) values (?)"), {QString::fromUtf8(c)});
    (void)env.execute(QStringLiteral("insert into deptojudi (departamento) values ('Azul'), ('La Plata')"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // Outlives the environment declared after it, so the directory is removed only once the
    // database object is destroyed.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    // Made current before the first window is built, so code that asks for the current environment
    // finds the seeded one.
    data::DataEnvironment::setCurrent(&env);
    seed(env);
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true);

    app::LoginWindow login;
    login.show();
    save(login, out, "login.png");

    // Nobody signs in through the login window here, so the current user is set by hand to one of
    // the seeded names.
    app::context().UsuarioActual = QStringLiteral("Jefeturaprima");
    app::MainWindow main;
    // The interval is changed before the window is shown, ahead of any effect that the show
    // starts; the wait of 200 ms then gives it time to run before the picture.
    if (auto* effect = main.findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 1;
    main.show();
    QTest::qWait(200);
    save(main, out, "main.png");
    for (const char* picture : {"Image2", "Image7"}) {
        QWidget* target = main.findChild<QWidget*>(QString::fromLatin1(picture));
        // The move is built by hand and sent straight to the widget, so no real pointer is needed
        // and the result does not depend on where the cursor stands.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // Delivery is synchronous: the event is handled before the call returns, so an object on
        // the stack will do.
        QApplication::sendEvent(target, &move);
    }
    save(main, out, "main-hover.png");

    app::ControlPanelWindow panel;
    panel.show();
    save(panel, out, "panel.png");
    // One window serves all the panel pictures, so each is saved before the next call changes what
    // it shows.
    panel.showFirmPanel();
    save(panel, out, "panel-firm.png");
    panel.showCourtsPanel();
    save(panel, out, "panel-courts.png");
    panel.showUsersPanel();
    save(panel, out, "panel-users.png");
    return 0;
}
