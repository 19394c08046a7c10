// The editor's document files in every format through the frame, the stylesheet beside an HTML
// page, a damaged file, and the PDF and HTML export options dialogs.

#include "../../app/testsupport/TestFirm.h"

#include "editor/DocumentWindow.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "editor/ExportOptions.h"

#include "data/Backup.h"
#include "data/Settings.h"
#include "editor/DocumentPreview.h"
#include "files/FileWrites.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/tests/TestTime.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "report/RowSource.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EditorFrame.h"
#include "OutsideDocs.h"
#include "ScannedCourtFile.h"
#include "files/tests/FolderWrites.h"
#include "files/tests/SecondMount.h"
#include "host/tests/ChildProgram.h"
#include "host/tests/FolderOpens.h"
#include "host/tests/ShownMessages.h"

using app::testing::TestFirm;
using editor::DocumentWindow;
using editor::EditorWindow;

namespace app {
void registerEditor();
}

namespace {

using Editor = edtest::EditorFrame;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report's preview of one row, as a listing shows it.
report::ReportPreview* cedulaPreview() {
    auto rows = std::make_shared<report::MemoryRowSource>(QStringList{QStringLiteral("cedulaid")});
    rows->addRow({1});
    report::Reports::setRowProvider([rows](const report::ReportLayout&) { return rows; });
    return report::Reports::show(QStringLiteral("Cedula"));
}

} // namespace

TEST(EditorFiles, EveryFormatSavesAndOpensThroughTheFrame) {
    TestFirm firm;
    Editor e;
    e.text()->setText(QStringLiteral("Señoría: «año» € y tabla"));
    for (const char* name : {"a.txm", "a.rtf", "a.htm", "a.txt", "a.docx", "a.xml"}) {
        const QString path = firm.dir.filePath(QString::fromLatin1(name));
        DocumentWindow* source = e.doc();
        ASSERT_TRUE(e.frame->SaveDocument(source, path)) << name;
        DocumentWindow* opened = e.frame->FileOpen(path);
        ASSERT_TRUE(opened) << name;
        EXPECT_TRUE(opened->WpTextControl1()->text().startsWith(QStringLiteral("Señoría: «año» € y tabla")))
            << name;
        opened->parentWidget()->close();
        QApplication::processEvents();
    }
    // Save As to a PDF writes a PDF and the window carries its name; a later Save writes PDF again.
    const QString pdf = firm.dir.filePath(QStringLiteral("x.pdf"));
    host::FileDialogs::scriptAnswers({pdf});
    e.frame->FileSaveAs();
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
    EXPECT_EQ(e.doc()->windowTitle(), pdf.toUpper());
    QFile::remove(pdf);
    e.frame->FileSave();
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
    // HTML whose stylesheet goes to a file of its own: the page links it, the file lies beside it.
    e.text()->setExportSetting(wordproc::WpExportStylesheetMode, 3);
    e.text()->setExportSetting(wordproc::WpExportStylesheetFile, QStringLiteral("estudio.css"));
    const QString page = firm.dir.filePath(QStringLiteral("pagina.htm"));
    ASSERT_TRUE(e.frame->SaveDocument(e.doc(), page));
    EXPECT_TRUE(readAll(page).contains("href=\"estudio.css\""));
    EXPECT_TRUE(readAll(firm.dir.filePath(QStringLiteral("estudio.css"))).contains("@page"));
}

// A document from another word processor with comments, tracked changes, a footnote and pictures
// the editor cannot show: the open tells each kind with its count, in the box the open shows,
// before anything can be saved over the file.
TEST(EditorFiles, WhatTheEditorDoesNotKeepIsToldAtTheOpen) {
    TestFirm firm;
    Editor e;
    for (const auto& [name, bytes] : {std::pair{"escrito.docx", wptest::docxWithEverythingNotKept()},
                                      std::pair{"escrito.rtf", wptest::rtfWithEverythingNotKept()}}) {
        const QString path = firm.dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        host::MessageBoxes::clearShown();
        DocumentWindow* opened = e.frame->FileOpen(path);
        ASSERT_TRUE(opened) << name;
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << name;
        const host::ShownMessage told = shownmessages::at(0);
        EXPECT_EQ(told.style & host::vbExclamation, host::vbExclamation) << name;
        for (const char* part : {"2 comentarios", "3 cambios marcados (1 inserción y 2 eliminaciones)",
                                 "1 nota", "1 imagen en un formato que el editor no puede mostrar (WMF)"})
            EXPECT_TRUE(told.text.contains(QString::fromUtf8(part))) << name << ": " << part << " in\n"
                                                                     << told.text.toStdString();
        // Nothing was written: the file is as it came until the user saves.
        EXPECT_EQ(readAll(path), bytes) << name;
        EXPECT_FALSE(opened->DirtyFlag) << name;
        opened->parentWidget()->close();
        QApplication::processEvents();
    }
}

// A scanned court file whose pages another program cut from its file in place after the open,
// then emptied it: each save asks first, saying how many pages cannot be written whole; "Cancelar"
// writes nothing, "Aceptar" writes the file without them, none of them cut.
TEST(EditorFiles, PagesCutFromTheirFileAfterTheOpenAreAskedAboutBeforeASave) {
    TestFirm firm;
    Editor e;
    const QString path = firm.dir.filePath(QStringLiteral("expediente.docx"));
    wptest::ScannedCourtFile shape;
    shape.pages = 6;
    shape.pageBytes = 320 << 10; // held where they lie, as every page of a court file is
    ASSERT_TRUE(wptest::writeScannedCourtFile(path, shape));
    QList<QByteArray> pages;
    {
        const wordproc::ZipReadResult zip = wordproc::readZip(readAll(path));
        ASSERT_TRUE(zip.ok) << zip.error.toStdString();
        for (auto it = zip.entries.cbegin(); it != zip.entries.cend(); ++it)
            if (it.key().startsWith(QLatin1String("word/media/"))) pages.append(it.value());
    }
    ASSERT_EQ(pages.size(), 6);
    DocumentWindow* opened = e.frame->FileOpen(path);
    ASSERT_TRUE(opened);
    wordproc::WpTextControl* text = opened->WpTextControl1();
    ASSERT_EQ(wptest::picturesKeptIn(text->document()).size(), 6);
    const qint64 whole = QFileInfo(path).size();
    for (const qint64 left : {whole * 6 / 10, qint64(0)}) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(left)); // in place: the file the document holds its pages in
        }
        for (const char* name : {"expediente de nuevo.docx", "expediente de nuevo.rtf"}) {
            const std::string step = std::string(name) + " with " + std::to_string(left) + " bytes left";
            const QString saved = firm.dir.filePath(QString::fromLatin1(name));
            QFile::remove(saved);
            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({host::vbCancel});
            EXPECT_FALSE(e.frame->SaveDocument(opened, saved)) << step;
            EXPECT_FALSE(QFileInfo::exists(saved)) << step;
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << step;
            const QString question = host::MessageBoxes::shown().first().text;
            const int asked =
                question.startsWith(QStringLiteral("Una imagen")) ? 1 : question.section(' ', 0, 0).toInt();
            EXPECT_TRUE(question.contains(QStringLiteral("del archivo del que se abri")))
                << step << ": " << question.toStdString();
            EXPECT_EQ(asked, left == 0 ? 6 : std::clamp(asked, 1, 5))
                << step << ": " << question.toStdString();
            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({host::vbOK});
            ASSERT_TRUE(e.frame->SaveDocument(opened, saved)) << step;
            wordproc::WpTextControl again;
            ASSERT_TRUE(again.load(saved, 0, editor::formatOfPath(saved)))
                << step << ": " << again.lastError().toStdString();
            const QList<QByteArray> written = wptest::picturesKeptIn(again.document());
            EXPECT_EQ(written.size(), 6 - asked) << step;
            for (const QByteArray& picture : written)
                EXPECT_TRUE(pages.contains(picture))
                    << step << ": a page written cut, " << picture.size() << " bytes";
        }
    }
    opened->DirtyFlag = false;
}

TEST(EditorFiles, ABadFileIsToldAndLeavesNoWindow) {
    TestFirm firm;
    Editor e;
    const int before = int(e.frame->documents().size());
    const QString bad = firm.dir.filePath(QStringLiteral("roto.docx"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 no es un zip");
    f.close();
    host::MessageBoxes::clearShown();
    EXPECT_FALSE(e.frame->FileOpen(bad));
    QApplication::processEvents();
    EXPECT_EQ(int(e.frame->documents().size()), before);
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("no es un documento")));
    // Two quoted paths on one line are one path: it fails and leaves nothing open.
    host::MessageBoxes::clearShown();
    EXPECT_FALSE(e.frame->FileOpen(QStringLiteral("\"/a/uno.rtf\" \"/a/dos.rtf\"")));
    EXPECT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_EQ(int(e.frame->documents().size()), before);
}

// The CPU time of the process so far, in seconds, and the most memory it has held, in kilobytes.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Every reader of the editor and its control, by every door a path comes through (the editor's
// "Abrir", a drop, the command line and the recent list all reach FileOpen; "Insertar texto";
// "Insertar imagen"; the control's own load, which a link's targets use), refuses at once the
// firm's database files (known by device and inode: a hard link, another spelling of the path) and
// what is no document: another program's database, bytes named as text, a text far larger than a
// document, a folder, a pipe, a package that is no zip. Nothing of the firm's is opened; the time
// and memory a refusal takes are those of a look at the file, not of reading it.
TEST(EditorFiles, TheFirmsFilesAndWhatIsNoDocumentAreRefusedAtOnce) {
    TestFirm firm;
    Editor e;
    firm.exec(QStringLiteral(
        "insert into gastos (anno, detalle, monto, fecha) values (2026, 'x', 1, '2026-01-02')"));
    const QString db = firm.env->Connection1().path();
    const QString other = firm.dir.filePath(QStringLiteral("Otro estudio/quarnel.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
    {
        data::DataEnvironment another;
        ASSERT_TRUE(another.open(other).ok());
    }
    QDir().mkpath(firm.dir.filePath(QStringLiteral("aparte")));
    ASSERT_EQ(::link(QFile::encodeName(db).constData(),
                     QFile::encodeName(firm.dir.filePath(QStringLiteral("aparte/copia.txt"))).constData()),
              0);
    edtest::writeFile(firm.dir.filePath(QStringLiteral("bytes.txt")),
                      QByteArray("MZ\x90\0\x03\0\0\0", 8).repeated(64));
    {
        QFile huge(firm.dir.filePath(QStringLiteral("enorme.txt")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("Señor Juez:\n");
        ASSERT_TRUE(huge.resize(qint64(200) << 20)); // holes: nothing is written, the size is there
    }
    edtest::writeFile(firm.dir.filePath(QStringLiteral("falso.docx")),
                      QByteArray("<html>no es un paquete</html>"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(firm.dir.filePath(QStringLiteral("tuberia.rtf"))).constData(), 0600),
              0);
    folderopens::OpenWatch watch(firm.dir.path());
    ASSERT_TRUE(watch.watching());

    struct Case {
        QString path;
        const char* said;
    };
    const std::vector<Case> cases = {
        {db, "base de datos del estudio"},
        {db + QStringLiteral("-wal"), "base de datos del estudio"},
        {db + QStringLiteral("-shm"), "base de datos del estudio"},
        {firm.dir.filePath(QStringLiteral("aparte/../quarnel.db")), "base de datos del estudio"},
        {firm.dir.filePath(QStringLiteral("aparte/copia.txt")), "base de datos del estudio"},
        {other, "es una base de datos"},
        {firm.dir.filePath(QStringLiteral("bytes.txt")), "datos binarios"},
        {firm.dir.filePath(QStringLiteral("enorme.txt")), "demasiado grande"},
        {firm.dir.filePath(QStringLiteral("falso.docx")), "no es un documento de Word"},
        {firm.dir.filePath(QStringLiteral("aparte")), "carpeta"},
        {firm.dir.filePath(QStringLiteral("tuberia.rtf")), "no es un archivo que se pueda leer"},
    };
    wordproc::WpTextControl* control = e.text();
    const int before = int(e.frame->documents().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString said = QString::fromUtf8(c.said);
        const double cpu = cpuSeconds();
        const long peak = peakKilobytes();
        // "Abrir", and every other door that hands FileOpen a path.
        host::MessageBoxes::clearShown();
        EXPECT_FALSE(e.frame->FileOpen(c.path));
        EXPECT_EQ(int(e.frame->documents().size()), before);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::last().text.contains(said)) << qPrintable(shownmessages::last().text);
        // "Insertar texto", its dialog answered with the file: the dialog's own refusal, or the reader's.
        host::MessageBoxes::clearShown();
        host::FileDialogs::scriptAnswers({c.path});
        e.frame->InsertTextFile();
        ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
        EXPECT_TRUE(shownmessages::last().text.contains(said)) << qPrintable(shownmessages::last().text);
        // The control's readers of a path, whoever hands it one.
        EXPECT_FALSE(control->load(c.path, 0, editor::formatOfPath(c.path)));
        EXPECT_TRUE(control->lastError().contains(said)) << qPrintable(control->lastError());
        const bool picture = control->imageInsert(c.path, -1, 1, 0, 0, 100, 100, 3, 100, 100, 100, 100);
        EXPECT_FALSE(picture);
        // At once: a look at the file, not a read of it.
        EXPECT_LT(cpuSeconds() - cpu, 0.5 * testtime::kCpuStretch) << "seconds of CPU";
        if (!testtime::kChecked) {
            EXPECT_LT(peakKilobytes() - peak, 32 * 1024) << "kilobytes grown";
        }
    }
    EXPECT_EQ(watch.pipesLetGo(), 0) << "a reader opened the named pipe tuberia.rtf and waited for a "
                                        "writer, until the test let it go";
    // The firm's files were never opened; the other firm's and the user's files may be looked at.
    for (const QString& opened : watch.opened())
        EXPECT_FALSE(opened.startsWith(QStringLiteral("quarnel.db"))) << qPrintable(opened);
    // The firm's file is as it was: every row there.
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos where detalle = 'x'")).toInt(), 1);
}

// Every file the windows write (each save, export and print of the editor, a report's preview's
// export and print to a file, the stylesheet beside a page, the settings, a backup) lands through
// the program's one door of writes, as the system sees the folders written; and the same doors,
// given the firm's files as a new user would (a link left in Documentos, a name without its
// extension, a name of the engine's that is not there yet), write none of them.
TEST(EditorFiles, EveryWriteOfTheWindowsLandsThroughOneDoorAndNoneOnTheFirmsFiles) {
    TestFirm firm;
    firm.exec(QStringLiteral(
        "insert into gastos (anno, detalle, monto, fecha) values (2026, 'x', 1, '2026-01-02')"));
    const QString db = firm.env->Connection1().path();
    const QString docs = firm.dir.filePath(QStringLiteral("Documentos"));
    const QString backups = firm.dir.filePath(QStringLiteral("Backups"));
    QTemporaryDir elsewhere;
    for (const QString& folder : {docs + QStringLiteral("/Cliente 3"), backups})
        ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"informe.txm", "informe.pdf"})
        ASSERT_EQ(
            ::symlink("../quarnel.db", QFile::encodeName(docs + u'/' + QLatin1String(name)).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(db + QStringLiteral("-journal")).constData(),
                        QFile::encodeName(elsewhere.filePath(QStringLiteral("hoja.pdf"))).constData()),
              0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &before), 0);
    folderwrites::WriteWatch watch(
        {firm.dir.path(), docs, docs + QStringLiteral("/Cliente 3"), backups, elsewhere.path()});
    ASSERT_TRUE(watch.watching());

    Editor e;
    e.text()->setText(QStringLiteral("Señor Juez: solicito se provea de conformidad."));
    // A web page's stylesheet goes to a file of its own beside it.
    e.text()->setExportSetting(wordproc::WpExportStylesheetMode, 3);
    report::ReportPreview* preview = cedulaPreview();
    ASSERT_NE(preview, nullptr);
    auto* pdfButton = preview->findChild<QToolButton*>(QStringLiteral("pdfButton"));
    ASSERT_NE(pdfButton, nullptr);
    const auto printToFile = [&](const QString& path) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path); // as "Imprimir a archivo" of the print dialog leaves it
        QString error;
        const bool printed = preview->printTo(printer, &error);
        if (!printed) host::MessageBoxes::show(error);
        return printed;
    };
    const auto printFromTheEditor = [&](const QString& path) {
        wordproc::WpTextControl::setPrintToFile(path);
        editor::scriptPrinterAnswers({editor::PrintChoice{}});
        editor::PrintDocument(e.text(), e.frame);
        wordproc::WpTextControl::setPrintToFile(QString());
        editor::scriptPrinterAnswers({});
    };

    // Each door, as the user uses it.
    for (const char* name : {"carta.txm", "carta.rtf", "carta.htm", "carta.txt", "carta.docx", "carta.pdf"}) {
        host::FileDialogs::scriptAnswers({elsewhere.filePath(QLatin1String(name))});
        e.frame->FileSaveAs();
    }
    host::FileDialogs::scriptAnswers({docs + QStringLiteral("/Cliente 3/nota")});
    e.frame->FileSaveAs();
    e.text()->setText(QStringLiteral("Señor Juez: otra vez."));
    e.frame->FileSave();
    host::FileDialogs::scriptAnswers({docs + QStringLiteral("/exportado.pdf")});
    e.frame->FileExport();
    printFromTheEditor(elsewhere.filePath(QStringLiteral("impreso.pdf")));
    host::FileDialogs::scriptAnswers({docs + QStringLiteral("/listado")});
    QTest::mouseClick(pdfButton, Qt::LeftButton);
    EXPECT_TRUE(printToFile(elsewhere.filePath(QStringLiteral("listado impreso.pdf"))));
    data::Settings(firm.dir.filePath(QStringLiteral("torvane.ini")))
        .setAdministratorName(QStringLiteral("Dra. Núñez"));
    EXPECT_TRUE(data::backupDatabase(db, backups, QDateTime(QDate(2026, 12, 13), QTime(9, 5))).ok);
    EXPECT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join(u'\n').toStdString();
    const QStringList landed = {
        elsewhere.filePath("carta.txm"),
        elsewhere.filePath("carta.rtf"),
        elsewhere.filePath("carta.htm"),
        elsewhere.filePath("estilos.css"),
        elsewhere.filePath("carta.txt"),
        elsewhere.filePath("carta.docx"),
        elsewhere.filePath("carta.pdf"),
        docs + "/Cliente 3/nota.txm",
        docs + "/exportado.pdf",
        elsewhere.filePath("impreso.pdf"),
        docs + "/listado.pdf",
        elsewhere.filePath("listado impreso.pdf"),
        firm.dir.filePath("torvane.ini"),
        backups + "/quarnel-20261213-090500.db",
    };
    const QStringList written = watch.written();
    for (const QString& path : landed)
        EXPECT_TRUE(written.contains(QFileInfo(path).canonicalFilePath()))
            << "not written: " << path.toStdString();
    EXPECT_EQ(watch.writtenBeside(files::companionsOf(db)), QStringList()) << "written beside the door";

    // The same doors given the firm's files: each tells the user, and writes nothing.
    struct Refused {
        const char* what;
        std::function<void()> act;
    };
    const Refused refused[] = {
        {"\"Guardar como\" named as a link to the database, without its extension",
         [&] {
             // Asked whether to replace "informe.txm", a new user says yes.
             host::MessageBoxes::scriptAnswers({host::vbYes});
             host::FileDialogs::scriptAnswers({docs + QStringLiteral("/informe")});
             e.frame->FileSaveAs();
         }},
        {"\"Exportar\" named as a link to the database, without its extension",
         [&] {
             host::FileDialogs::scriptAnswers({docs + QStringLiteral("/informe.pdf")});
             e.frame->FileExport();
         }},
        {"\"Exportar\" to a link to the journal that is not there",
         [&] {
             host::FileDialogs::scriptAnswers({elsewhere.filePath(QStringLiteral("hoja"))});
             e.frame->FileExport();
         }},
        {"a preview's \"Exportar a PDF...\" named as the settings",
         [&] {
             host::FileDialogs::scriptAnswers({firm.dir.filePath(QStringLiteral("torvane.ini"))});
             QTest::mouseClick(pdfButton, Qt::LeftButton);
         }},
        {"a print to the agenda's file",
         [&] { EXPECT_FALSE(printToFile(firm.dir.filePath(QStringLiteral("Datos.dat")))); }},
        {"a preview's \"Exportar a PDF...\" named as a link to the database",
         [&] {
             host::FileDialogs::scriptAnswers({docs + QStringLiteral("/informe")});
             QTest::mouseClick(pdfButton, Qt::LeftButton);
         }},
        {"a preview's \"Exportar a PDF...\" named as the journal",
         [&] {
             host::FileDialogs::scriptAnswers({db + QStringLiteral("-journal")});
             QTest::mouseClick(pdfButton, Qt::LeftButton);
         }},
        {"a print to the journal", [&] { EXPECT_FALSE(printToFile(db + QStringLiteral("-journal"))); }},
        {"a print to a link to the database",
         [&] { EXPECT_FALSE(printToFile(docs + QStringLiteral("/informe.pdf"))); }},
        {"the editor's print to the log", [&] { printFromTheEditor(db + QStringLiteral("-wal")); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        host::MessageBoxes::clearShown();
        r.act();
        ASSERT_FALSE(host::MessageBoxes::shown().isEmpty()) << "the user is told";
        EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("base de datos del estudio")) ||
                    shownmessages::last().text.contains(QStringLiteral("carpeta de datos")))
            << shownmessages::last().text.toStdString();
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino) << "the database is the file it was";
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal")));
        EXPECT_EQ(watch.writtenBeside(files::companionsOf(db)), QStringList());
    }
    EXPECT_EQ(data::Settings(firm.dir.filePath(QStringLiteral("torvane.ini"))).administratorName(),
              QStringLiteral("Dra. Núñez"));
    EXPECT_FALSE(QFileInfo::exists(firm.dir.filePath(QStringLiteral("Datos.dat"))));
    preview->close();
    // The running copy works on the firm's file, whole, with every row.
    EXPECT_EQ(firm.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos where detalle = 'x'")).toInt(), 1);
}

// The firm's folder reached through a second mount (a share mounted twice, a user-space mount beside
// the disk) while the program works on it: a preview's "Exportar a PDF…" named as the journal, as
// the database or as the live log (with "Sí" to replacing it), and the editor's "Guardar como" of a
// letter named without its extension where that name with it is a link to the database, each tell the
// user and write nothing; the database and its log are the files they were, no journal stands, and
// another program reads every purchase the program stored.
TEST(EditorFiles, TheFirmReachedThroughASecondMountIsNeverWrittenOver) {
    TestFirm firm;
    for (int n = 1; n <= 5; ++n)
        firm.exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (2026, ?, ?, "
                                 "'2026-01-02')"),
                  {QStringLiteral("compra %1").arg(n), n * 100});
    const QString db = firm.env->Connection1().path();
    ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal")));
    QTemporaryDir root;
    secondmount::SecondMount mount(firm.dir.path(), root.filePath(QStringLiteral("otra")));
    if (!mount.mounted()) GTEST_SKIP() << qPrintable(mount.whyNot());
    const QString other = mount.path();
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/Documentos")));
    ASSERT_EQ(::symlink(QFile::encodeName(other + QStringLiteral("/quarnel.db")).constData(),
                        QFile::encodeName(other + QStringLiteral("/Documentos/informe.txm")).constData()),
              0);
    struct stat dbBefore {};
    struct stat logBefore {};
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &dbBefore), 0);
    ASSERT_EQ(::stat(QFile::encodeName(db + QStringLiteral("-wal")).constData(), &logBefore), 0);

    Editor e;
    e.text()->setText(QStringLiteral("Señor Juez: solicito se provea de conformidad."));
    report::ReportPreview* preview = cedulaPreview();
    ASSERT_NE(preview, nullptr);
    auto* pdfButton = preview->findChild<QToolButton*>(QStringLiteral("pdfButton"));
    ASSERT_NE(pdfButton, nullptr);
    const auto exportAs = [&](const QString& name) {
        return [&, name] {
            // Asked whether to replace it, the user says yes.
            host::MessageBoxes::scriptAnswers({host::vbYes});
            host::FileDialogs::scriptAnswers({other + u'/' + name});
            QTest::mouseClick(pdfButton, Qt::LeftButton);
        };
    };
    struct Refused {
        const char* what;
        std::function<void()> act;
    };
    const Refused refused[] = {
        {"\"Exportar a PDF…\" named as the journal", exportAs(QStringLiteral("quarnel.db-journal"))},
        {"\"Exportar a PDF…\" named as the database", exportAs(QStringLiteral("quarnel.db"))},
        {"\"Exportar a PDF…\" named as the live log", exportAs(QStringLiteral("quarnel.db-wal"))},
        {"\"Guardar como\" a letter without its extension, its name with it a link to the database",
         [&] {
             host::MessageBoxes::scriptAnswers({host::vbYes});
             host::FileDialogs::scriptAnswers({other + QStringLiteral("/Documentos/informe")});
             e.frame->FileSaveAs();
         }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        host::MessageBoxes::clearShown();
        r.act();
        if (host::MessageBoxes::shown().isEmpty())
            ADD_FAILURE() << "the user is not told, and the file is written";
        else
            EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("base de datos del estudio")))
                << shownmessages::last().text.toStdString();
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, dbBefore.st_ino) << "the database was replaced";
        ASSERT_EQ(::stat(QFile::encodeName(db + QStringLiteral("-wal")).constData(), &now), 0)
            << "the log is gone";
        EXPECT_EQ(now.st_ino, logBefore.st_ino) << "the log was replaced";
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal"))) << "a journal was made";
    }
    preview->close();
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/Documentos/informe.txm")).isSymLink());
    // Another program, as a copy started now would, reads every purchase stored; so does the program.
    QProcess shell;
    shell.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                {db, QStringLiteral("SELECT count(*) FROM gastos WHERE detalle LIKE 'compra %'; PRAGMA "
                                    "integrity_check;")});
    ASSERT_TRUE(testtime::ended(shell));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed(),
              QStringLiteral("5\nok"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos where detalle like 'compra %'")).toInt(),
              5);
}

TEST(ExportOptions, PdfDialogChecksAndWritesThePermissions) {
    TestFirm firm;
    wordproc::WpTextControl control;
    struct Reopen {
        int flags;
        int printing;
        int changes;
    };
    for (const Reopen& r :
         {Reopen{41, 0, 4}, Reopen{1, 0, 3}, Reopen{8, 0, 1}, Reopen{2, 0, 2}, Reopen{64 + 128, 2, 0}}) {
        control.setExportSetting(wordproc::WpExportPdfPermissions, r.flags);
        editor::frmPDFOptions d;
        d.setEditorControl(&control);
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("cboPrinting"))->currentIndex(), r.printing)
            << r.flags;
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("cboChangesAllowed"))->currentIndex(), r.changes)
            << r.flags;
    }
    EXPECT_EQ(editor::pdfPermissionFlags(2, 4, true, true), 125);

    control.setExportSetting(wordproc::WpExportPdfPermissions, 0);
    editor::frmPDFOptions d;
    d.setEditorControl(&control);
    auto* chkUser = d.findChild<QCheckBox*>(QStringLiteral("chkUserPassword"));
    auto* txtUser = d.findChild<QLineEdit*>(QStringLiteral("txtUserPassword"));
    auto* chkMaster = d.findChild<QCheckBox*>(QStringLiteral("chkMasterPassword"));
    auto* txtMaster = d.findChild<QLineEdit*>(QStringLiteral("txtMasterPassword"));
    auto* printing = d.findChild<QComboBox*>(QStringLiteral("cboPrinting"));
    EXPECT_EQ(txtUser->echoMode(), QLineEdit::Password);
    EXPECT_EQ(txtMaster->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(printing->isEnabled());
    // Both boxes checked with empty passwords: the permissions warning first, nothing written.
    chkUser->click();
    chkMaster->click();
    EXPECT_TRUE(printing->isEnabled());
    host::MessageBoxes::clearShown();
    d.accept();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("El uso de una contraseña")));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Editor QK"));
    EXPECT_EQ(shownmessages::at(0).style, host::vbExclamation);
    txtMaster->setText(QStringLiteral("Clave"));
    d.accept();
    EXPECT_TRUE(shownmessages::last().text.startsWith(QStringLiteral("La opción Requerir")));
    txtUser->setText(QStringLiteral("Clave"));
    d.accept();
    EXPECT_TRUE(shownmessages::last().text.startsWith(QStringLiteral("En el documento abierto")));
    EXPECT_FALSE(control.exportSetting(wordproc::WpExportPdfUserPassword).isValid());
    // Differing only in letter case is accepted; the flags are written though the box is unchecked.
    txtUser->setText(QStringLiteral("clave"));
    printing->setCurrentIndex(2);
    d.findChild<QComboBox*>(QStringLiteral("cboChangesAllowed"))->setCurrentIndex(4);
    d.findChild<QCheckBox*>(QStringLiteral("chkAllowExtractContents"))->setChecked(true);
    d.findChild<QCheckBox*>(QStringLiteral("chkAllowContentAccessibility"))->setChecked(true);
    chkMaster->click(); // unchecked: its password goes, the choices stay
    EXPECT_FALSE(printing->isEnabled());
    d.accept();
    EXPECT_EQ(control.exportSetting(wordproc::WpExportPdfUserPassword).toString(), QStringLiteral("clave"));
    EXPECT_EQ(control.exportSetting(wordproc::WpExportPdfOwnerPassword).toString(), QString());
    EXPECT_EQ(control.exportSetting(wordproc::WpExportPdfPermissions).toInt(), 125);
}

TEST(ExportOptions, HtmlDialogModesAndFileBox) {
    wordproc::WpTextControl control;
    control.setExportSetting(wordproc::WpExportStylesheetMode, 2);
    control.setExportSetting(wordproc::WpExportStylesheetFile, QStringLiteral("estudio.css"));
    editor::frmHTMLOptions d;
    d.setEditorControl(&control);
    auto* file = d.findChild<QLineEdit*>(QStringLiteral("txtStylesheetFile"));
    EXPECT_TRUE(
        d.findChild<QRadioButton*>(QStringLiteral("optSaveButDoNotOverwriteExistingFile"))->isChecked());
    EXPECT_TRUE(file->isEnabled());
    EXPECT_EQ(d.findChild<QRadioButton*>(QStringLiteral("optNoStylesheet"))->text(),
              QStringLiteral("Sin  estilos"));
    d.findChild<QRadioButton*>(QStringLiteral("optInlineStylesheet"))->click();
    EXPECT_FALSE(file->isEnabled());
    d.accept();
    EXPECT_EQ(control.exportSetting(wordproc::WpExportStylesheetMode).toInt(), 1);
    EXPECT_EQ(control.exportSetting(wordproc::WpExportStylesheetFile).toString(),
              QStringLiteral("estudio.css"));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
