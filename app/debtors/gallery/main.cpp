// Renders the debtors window and the purchases window to PNG files on a seeded firm:
// debtors_gallery OUT_DIR
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "debtors/DebtorsWindow.h"
#include "host/Services.h"
#include "purchases/PurchasesWindow.h"
#include "widgets/DataControls.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Fills a new database in a temporary folder with four debtors and four purchases, then shows each
// window in turn and grabs it to a PNG. The debtors window is taken twice, as it opens and after a
// click on its first row. The environment must be open, current and seeded before a window is
// built. The short wait lets pending events and painting run before the grab, and a picture that
// can't be written is reported without stopping the rest.
void save(QWidget& w, const QString& dir, const char* name) {
    QTest::qWait(30);
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(path));
}

void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    const char* debtors[][4] = {{"Acosta", "Eva María", "San Martín 1234", "Mendoza"},
                                {"Benítez", "Juan", "Belgrano 55", "Godoy Cruz"},
                                {"Castro", "Ana", "Las Heras 900", "Luján de Cuyo"},
                                {"Díaz", "Raúl", "Colón 12", "Maipú"}};
    // The debtors all belong to account '1', the client main() makes current. The texts go through
    // fromUtf8 because they hold accented letters.
    for (const auto& d : debtors)
        (void)env.execute(
            QStringLiteral("insert into deudaclientes (autocliente, apellido, nombre, Dir, localidad, tel, "
                           "EMAIL, doct, docnum, actividad, fechana, trabajo) values ('1', ?, ?, ?, ?, "
                           "'261-4200000', 'deudor@correo.ar', 'DNI', '20123456', -1, '1980-05-04', "
                           "'Carta documento enviada; espera respuesta.')"),
            {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]),
             QString::fromUtf8(d[3])});
    const char* purchases[] = {"Resmas A4", "Toner", "Sellado", "Cafe y azucar"};
    int i = 0;
    for (const char* p : purchases)
        (void)env.execute(
            QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, ?, ?, ?)"),
            {today.year(), QString::fromLatin1(p), 1250.5 * ++i, today});
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: debtors_gallery CARPETA\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Declared before the environment, so it is destroyed after it and the folder is removed only
    // once the database is no longer in use.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    seed(env);
    app::context().ClienteActual = QStringLiteral("1");
    {
        app::debtors::DebtorsWindow w;
        // The window lives on the stack, so Qt must not delete it on close. The enclosing block
        // destroys it before the environment stops being current.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        save(w, out, "debtors-list.png");
        if (auto* g = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"))) g->clickRow(0);
        save(w, out, "debtors-selected.png");
    }
    {
        app::purchases::PurchasesWindow w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        save(w, out, "purchases.png");
    }
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
