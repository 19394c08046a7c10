// File dialogs and readers never open the firm's files. Every way a file dialog or a list of
// files comes up in the process (the program's own dialogs, Qt's static dialogs as Qt's print
// dialog calls them, a dialog made directly, a completer over the file system) is walked over a
// folder of files named as the firm's are, and the system's record of opens in that folder
// (inotify) must stay empty. The readers' door refuses the firm's database files by device and
// inode, whatever the path says, and what is no file to read, without opening them.

#include "host/FileLists.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"
#include "host/tests/FolderOpens.h"
#include "host/tests/TestTime.h"

#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int argc = 1;

struct DialogKind {
    const char* name;
    std::function<void(const QString& start)> show;
};

// Each way a file dialog comes up, started in the folder above the firm's (as "Exportar a PDF"
// starts in Documentos, beside the firm's files).
std::vector<DialogKind> dialogKinds() {
    return {
        {"FileDialogs::openFile",
         [](const QString& start) {
             (void)host::FileDialogs::openFile(QStringLiteral("Abrir"), start, QStringLiteral("Todos (*)"));
         }},
        {"FileDialogs::saveFile",
         [](const QString& start) {
             (void)host::FileDialogs::saveFile(QStringLiteral("Exportar a PDF"), start,
                                               QStringLiteral("PDF (*.pdf)"));
         }},
        {"QFileDialog::getOpenFileName",
         [](const QString& start) {
             (void)QFileDialog::getOpenFileName(nullptr, QStringLiteral("Abrir"), start);
         }},
        // What the print dialog's button beside "Imprimir a archivo" calls.
        {"QFileDialog::getSaveFileName",
         [](const QString& start) {
             (void)QFileDialog::getSaveFileName(nullptr, QStringLiteral("Imprimir a archivo"), start,
                                                QString(), nullptr, QFileDialog::DontConfirmOverwrite);
         }},
        {"a QFileDialog made and shown",
         [](const QString& start) {
             QFileDialog d(nullptr, QStringLiteral("Elegir"), start);
             (void)d.exec();
         }},
    };
}

class Folder {
public:
    Folder() {
        firm = dir.filePath(QStringLiteral("Datos"));
        ok = dir.isValid() && folderopens::fillWithSentinels(firm);
    }
    QTemporaryDir dir;
    QString firm;
    bool ok = false;
};

TEST(FileLists, NoFileDialogOpensAFileItLists) {
    QApplication app(argc, nullptr);
    host::MessageBoxes::setScripted(false);
    for (const DialogKind& kind : dialogKinds()) {
        SCOPED_TRACE(kind.name);
        Folder folder;
        ASSERT_TRUE(folder.ok);
        folderopens::OpenWatch watch(folder.firm);
        ASSERT_TRUE(watch.watching());
        bool walked = false;
        QString why;
        folderopens::walkWhenUp(folder.firm, &walked, &why);
        kind.show(folder.dir.path());
        EXPECT_TRUE(walked) << qPrintable(why);
        EXPECT_EQ(watch.opened().join(QStringLiteral(", ")).toStdString(), "");
    }
    host::MessageBoxes::setScripted(true);
}

// The print dialog's "Imprimir a archivo" box completes a path as it is typed from a model of the
// file system that Qt makes beside it: one completer of that kind, its popup showing each file with
// its icon.
TEST(FileLists, NoCompleterOverTheFileSystemOpensAFileItOffers) {
    QApplication app(argc, nullptr);
    Folder folder;
    ASSERT_TRUE(folder.ok);
    folderopens::OpenWatch watch(folder.firm);
    QLineEdit box;
    auto* model = new QFileSystemModel(&box);
    model->setRootPath(folder.dir.path());
    box.setCompleter(new QCompleter(model, &box));
    box.show();
    box.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    for (const QChar c : folder.firm + QStringLiteral("/q")) {
        QTest::keyClick(&box, c.toLatin1());
        QTest::qWait(5);
    }
    QAbstractItemView* popup = box.completer()->popup();
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && popup->model()->rowCount() >= 4; },
                                testtime::kServerTime))
        << "the completer never offered the firm's files";
    QTest::qWait(300);
    EXPECT_TRUE(host::listsByNameOnly(model));
    EXPECT_EQ(watch.opened().join(QStringLiteral(", ")).toStdString(), "");
}

// Types and icons by name: a file named as text that holds a database is text, and a file of no
// known name is "Archivo"; nothing is opened to tell them.
TEST(FileLists, TypesAreToldByTheNameAlone) {
    QApplication app(argc, nullptr);
    Folder folder;
    ASSERT_TRUE(folder.ok);
    folderopens::OpenWatch watch(folder.firm);
    const host::NameOnlyIconProvider* names = host::NameOnlyIconProvider::shared();
    const QString text = names->type(QFileInfo(folder.firm + QStringLiteral("/nota.txt")));
    EXPECT_FALSE(text.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive)) << qPrintable(text);
    EXPECT_EQ(names->type(QFileInfo(folder.firm + QStringLiteral("/quarnel.db-wal"))),
              QStringLiteral("Archivo"));
    for (const QString& name : folderopens::sentinelNames()) {
        (void)names->icon(QFileInfo(folder.firm + QLatin1Char('/') + name));
        (void)names->type(QFileInfo(folder.firm + QLatin1Char('/') + name));
    }
    EXPECT_EQ(watch.opened().join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
}

// The firm's database files, by device and inode: however their path is spelt, through a link of
// either kind, and the log and shared memory made again under new inodes. A file the process holds
// open to write into is refused the same way (one it only reads is a user's file); a folder, a pipe and a
// file larger than the reader takes are no files to read. Nothing of the firm's is opened to tell it.
TEST(OutsideFiles, TheFirmsFilesAndWhatIsNoFileAreRefusedWithoutOpeningThem) {
    Folder folder;
    ASSERT_TRUE(folder.ok);
    const QString db = folder.firm + QStringLiteral("/quarnel.db");
    host::OutsideFiles::protectDatabase(db);
    ASSERT_EQ(::link(QFile::encodeName(db).constData(),
                     QFile::encodeName(folder.dir.filePath(QStringLiteral("copia.db"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(folder.firm + QStringLiteral("/quarnel.db-shm"),
                            folder.dir.filePath(QStringLiteral("atajo.bmp"))));
    // The log made again: another inode at the same name.
    ASSERT_TRUE(QFile::remove(folder.firm + QStringLiteral("/quarnel.db-wal")));
    {
        QFile wal(folder.firm + QStringLiteral("/quarnel.db-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    }
    QFile held(folder.dir.filePath(QStringLiteral("abierto.txt")));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    QFile letter(folder.dir.filePath(QStringLiteral("carta.txt")));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("Señor Juez:\n");
    letter.close();
    // A letter another window of the program keeps open to read is a user's file all the same.
    QFile reading(folder.dir.filePath(QStringLiteral("leida.txt")));
    ASSERT_TRUE(reading.open(QIODevice::WriteOnly));
    reading.write("Autos caratulados\n");
    reading.close();
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
    folderopens::OpenWatch watch(folder.firm);

    struct Case {
        QString path;
        const char* said; // a word of the refusal; empty: read
    };
    const QString firmWords = QStringLiteral("base de datos del estudio");
    const std::vector<Case> cases = {
        {db, "base de datos del estudio"},
        {folder.firm + QStringLiteral("/quarnel.db-wal"), "base de datos del estudio"},
        {folder.firm + QStringLiteral("/quarnel.db-shm"), "base de datos del estudio"},
        {folder.firm + QStringLiteral("/quarnel.db-journal"), "base de datos del estudio"},
        {folder.firm + QStringLiteral("/../Datos/./quarnel.db"), "base de datos del estudio"},
        {folder.dir.filePath(QStringLiteral("copia.db")), "base de datos del estudio"},
        {folder.dir.filePath(QStringLiteral("atajo.bmp")), "base de datos del estudio"},
        {held.fileName(), "abierto por el programa"},
        {folder.firm + QStringLiteral("/Sub"), "carpeta"},
        {folder.firm + QStringLiteral("/tuberia"), "no es un archivo que se pueda leer"},
        {letter.fileName(), ""},
        {reading.fileName(), ""},
        // Files named as the firm's elsewhere are other files.
        {folder.firm + QStringLiteral("/Sub/quarnel.db"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const host::OutsideRead read = host::OutsideFiles::read(c.path, 1 << 20);
        const host::OutsideRead head = host::OutsideFiles::head(c.path, 16);
        if (*c.said) {
            EXPECT_TRUE(read.refusal.contains(QString::fromUtf8(c.said))) << qPrintable(read.refusal);
            EXPECT_EQ(read.refusal, head.refusal);
            EXPECT_TRUE(read.bytes.isEmpty());
        } else {
            EXPECT_TRUE(read.ok()) << qPrintable(read.refusal);
            EXPECT_FALSE(read.bytes.isEmpty());
            EXPECT_EQ(head.bytes, read.bytes.left(16));
        }
    }
    // Only the file that is no firm's file was read.
    EXPECT_EQ(watch.opened().join(QStringLiteral(", ")).toStdString(), "Sub/quarnel.db");
    // Larger than the reader takes: told by its size, before it is read.
    const host::OutsideRead large = host::OutsideFiles::read(letter.fileName(), 4);
    EXPECT_TRUE(large.refusal.contains(QStringLiteral("demasiado grande"))) << qPrintable(large.refusal);
    EXPECT_TRUE(large.bytes.isEmpty());
    EXPECT_TRUE(host::OutsideFiles::isFirmFile(folder.dir.filePath(QStringLiteral("copia.db"))));
    EXPECT_FALSE(host::OutsideFiles::isFirmFile(letter.fileName()));
}

// A dialog's answer that no reader may have is told as the dialog tells it, and the next answer is
// taken; a save never writes over the firm's database files.
TEST(OutsideFiles, ADialogNeverHandsOnTheFirmsFiles) {
    QApplication app(argc, nullptr);
    Folder folder;
    ASSERT_TRUE(folder.ok);
    const QString db = folder.firm + QStringLiteral("/quarnel.db");
    host::OutsideFiles::protectDatabase(db);
    const QString letter = folder.dir.filePath(QStringLiteral("carta.txt"));
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({db + QStringLiteral("-wal"), letter});
    EXPECT_EQ(host::FileDialogs::openFile(QStringLiteral("Abrir"), folder.firm, QString()), letter);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(host::MessageBoxes::shown().at(0).text.contains(QStringLiteral("base de datos del estudio")));
    host::FileDialogs::scriptAnswers({db});
    EXPECT_EQ(host::FileDialogs::saveFile(QStringLiteral("Guardar como"), folder.firm, QString()), QString());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_TRUE(host::MessageBoxes::shown().at(1).text.contains(QStringLiteral("no se guarda nada")));
    host::FileDialogs::scriptAnswers({letter});
    EXPECT_EQ(host::FileDialogs::saveFile(QStringLiteral("Guardar como"), folder.firm, QString()), letter);
}

// The save dialog's answer, typed as the user types it: a name of the firm's files, and a file that
// is a database by what it holds whatever its name, are refused before anything else is said (Qt's
// own "¿Desea reemplazarlo?" would come first, inviting a "Sí" the program then refuses), and a
// letter of the user's that is there is asked about with the program's question, "No" ready, which
// brings the dialog back.
TEST(OutsideFiles, TheSaveDialogRefusesTheFirmsFilesBeforeAskingToReplace) {
    QApplication app(argc, nullptr);
    Folder folder;
    ASSERT_TRUE(folder.ok);
    const QString db = folder.firm + QStringLiteral("/quarnel.db");
    host::OutsideFiles::protectDatabase(db);
    const QString letter = folder.firm + QStringLiteral("/carta del usuario.txt");
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Señor Juez:\n");
    }
    host::MessageBoxes::setScripted(false);
    // nota.txt holds a database's first bytes.
    const QString aDatabaseByName = folder.firm + QStringLiteral("/nota.txt");
    for (const QString& typed : {db, aDatabaseByName, letter}) {
        SCOPED_TRACE(typed.toStdString());
        host::MessageBoxes::clearShown();
        // The boxes that come up over the dialog, by their text, each closed with its ready button.
        QStringList boxes;
        int dialogs = 0;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Each key from the event loop, not from this timer's call: a box the key brings up
            // waits in a loop of its own, where this timer calls again.
            const auto press = [](QWidget* on) {
                QTimer::singleShot(0, on, [on] { QTest::keyClick(on, Qt::Key_Return); });
            };
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (boxes.isEmpty() || boxes.last() != box->text()) boxes << box->text();
                press(box);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
                // The name typed the first time; the dialog back after what was said, given up.
                if (dialogs == 0) {
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (!name) return;
                    dialogs = 1;
                    name->setText(typed);
                    press(name);
                } else if (!boxes.isEmpty()) {
                    dialogs = 2;
                    dialog->reject();
                }
            }
        });
        user.start();
        QTimer::singleShot(testtime::kServerTime, &user, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        EXPECT_EQ(host::FileDialogs::saveFile(QStringLiteral("Guardar como"), folder.firm, QString()),
                  QString());
        user.stop();
        ASSERT_FALSE(boxes.isEmpty()) << "nothing was said";
        if (typed != letter) {
            EXPECT_TRUE(boxes.first().contains(typed == db ? QStringLiteral("base de datos del estudio")
                                                           : QStringLiteral("es una base de datos")))
                << "first: " << boxes.join(QStringLiteral(" / ")).toStdString();
            EXPECT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" / ")).toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" / ")).toStdString();
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_EQ(host::MessageBoxes::shown().first().question, QStringLiteral("Reemplazar un archivo"));
        }
        EXPECT_EQ(dialogs, 2) << "the dialog did not come back";
    }
    host::MessageBoxes::setScripted(true);
}

} // namespace
