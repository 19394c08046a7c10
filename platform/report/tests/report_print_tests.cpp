// Printing a report from its preview on a computer with no printer: one clear message, no print
// dialog that ends in errors of its own.
#include "host/Services.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "report/RowSource.h"

#include <QApplication>
#include <QDialog>
#include <QPrinterInfo>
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
