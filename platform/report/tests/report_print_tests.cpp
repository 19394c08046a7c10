// Printing a report from its preview on a computer with no printer: one clear message, no print
// dialog that ends in errors of its own.
#include "host/Services.h"
#include "host/tests/FolderOpens.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "report/RowSource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace report;

TEST(ReportPrinting, WithNoPrinterInstalledTheUserGetsOneMessageAndNoDialog) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this computer has a printer";
    Reports::reset();
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"cedulaid"});
    rows->addRow({1});
    Reports::setRowProvider([rows](const ReportLayout&) { return rows; });
    ReportPreview* preview = Reports::show(QStringLiteral("Cedula"));
    ASSERT_NE(preview, nullptr);
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();

    // Any dialog that opens (the print dialog) is noted and closed, so that the test goes on.
    QStringList dialogs;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogs << QString::fromLatin1(d->metaObject()->className());
            d->reject();
        }
    });
    watch.start(20);
    auto* print = preview->findChild<QToolButton*>(QStringLiteral("printButton"));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier); // the same from the keyboard
    watch.stop();

    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2); // one for each try, not two each
    for (const auto& m : host::MessageBoxes::shown()) {
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("No hay ninguna impresora instalada")))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QStringLiteral("\"Exportar a PDF...\"")));
        EXPECT_EQ(m.title, QStringLiteral("Informe del sistema"));
    }
    preview->close();
    Reports::reset();
}

// Qt's print dialog, as the previews and the editor show it: its "Imprimir a archivo" box completes
// a path from a model of the file system as it is typed, and its button beside the box opens Qt's
// save dialog; walked over a folder of files named as the firm's, neither opens one of them.
TEST(ReportPrinting, ThePrintDialogsFileBoxAndItsDialogOpenNoFileTheyList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString firm = dir.filePath(QStringLiteral("Datos"));
    ASSERT_TRUE(folderopens::fillWithSentinels(firm));
    folderopens::OpenWatch watch(firm);
    ASSERT_TRUE(watch.watching());
    host::MessageBoxes::setScripted(false);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("informe.pdf")));
    bool typed = false, walked = false;
    QString why;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        testtime::guardModal(d);
        auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* browse = d->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
        if (file && browse && file->isEnabled()) {
            file->setFocus();
            QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
            for (const QChar c : firm + QStringLiteral("/q")) {
                QTest::keyClick(file, c.toLatin1());
                QTest::qWait(5);
            }
            QTest::qWait(500);
            typed = file->completer() && file->completer()->completionCount() >= 4;
            folderopens::walkWhenUp(firm, &walked, &why);
            QTest::mouseClick(browse, Qt::LeftButton);
        }
        d->reject();
    });
    QPrintDialog dialog(&printer);
    (void)dialog.exec();
    host::MessageBoxes::setScripted(true);
    EXPECT_TRUE(typed) << "the file box never offered the folder's files";
    EXPECT_TRUE(walked) << qPrintable(why);
    EXPECT_EQ(watch.opened().join(QStringLiteral(", ")).toStdString(), "");
}
