// A picture of the main window's case search with a list and a picked case, on a seeded firm:
//   app_casesearch_gallery OUT_DIR
#include "mainwindow/CaseSearch.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "mainwindow/MainWindow.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Seeds a temporary database, then saves one picture of the filtered list and one after a row is
// clicked. Exit code 1 means that the database did not open.
int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A display or
    // platform already set is respected.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    // Declared before the environment so that it is destroyed after it: the directory goes once
    // the database object is gone.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    const QDate today = QDate::currentDate();
    const char* courts[] = {"Civil y Comercial 1", "Civil y Comercial 2", "Laboral 1"};
    const char* parties[] = {"Pérez c/ Gómez", "Núñez c/ Ibáñez", "Pérez c/ Transportes del Sur SA",
                             "Sosa c/ Pérez", "Ríos c/ Municipalidad"};
    // The remainders mix the cases. For i = 4: CLIENTE 5, number 4504, begun 320 days ago, second
    // court, retirado 0, terminado -1.
    for (int i = 0; i < 15; ++i)
        (void)env.execute(
            QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, "
                           "carpetaid, jusgado, retirado, terminado, fechadevuelve) values (?, ?, ?, ?, "
                           "?, ?, ?, ?, ?)"),
            {QStringLiteral("CLIENTE %1").arg(i + 1),
             QStringLiteral("%1 s/ daños y perjuicios").arg(QString::fromUtf8(parties[i % 5])), 4500 + i,
             today.addDays(-400 + 20 * i), 100 + i, QString::fromLatin1(courts[i % 3]), i % 2 ? -1 : 0,
             i % 4 ? 0 : -1, today.addDays(i)});
    app::MainWindow w;
    w.show();
    QTest::qWait(300);
    w.toolbarClick(11);
    // Nine of the 15 seeded descriptions contain Pérez: parties 0, 2 and 3, three times each.
    w.findChild<widgets::MultiLineTextBox*>(QStringLiteral("Text3"))->setText(QStringLiteral("pérez"));
    // Runs the event loop so the window can react and repaint before the grab.
    QTest::qWait(100);
    w.grab().save(QDir(out).filePath(QStringLiteral("casesearch_list.png")));
    w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"))->clickRow(1);
    QTest::qWait(100);
    w.grab().save(QDir(out).filePath(QStringLiteral("casesearch_picked.png")));
    return 0;
}
