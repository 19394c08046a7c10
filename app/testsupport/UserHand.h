#pragma once
// What a window's test does in place of the user: clicks on the real buttons and grid rows, keys
// typed into the real boxes; and other copies of the program started on the same data folder.

#include "XPButton.h"
#include "XPText.h"
#include "widgets/DataControls.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace app::testing {

// A left click in the middle of a button the window shows.
inline void press(QWidget& window, const char* button) {
    auto* b = window.findChild<qkxp::XPButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Keys typed into a box over whatever it held.
inline void typeOver(QWidget* box, const QString& text) {
    ASSERT_TRUE(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The line a themed text box types into.
inline QWidget* typingLine(QWidget& window, const char* xpText) {
    auto* box = window.findChild<qkxp::XPText*>(QString::fromLatin1(xpText));
    EXPECT_TRUE(box) << xpText;
    return box ? box->innerEdit() : nullptr;
}

// A left click on a row of a grid, in its first shown column, scrolled into view first.
inline void clickRow(widgets::DataGrid* grid, int row) {
    ASSERT_TRUE(grid);
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    const QModelIndex index = grid->model()->index(row, column);
    ASSERT_TRUE(index.isValid()) << row;
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// How many rows a grid shows highlighted.
[[nodiscard]] inline int highlightedRows(widgets::DataGrid* grid) {
    return grid && grid->selectionModel() ? int(grid->selectionModel()->selectedRows().size()) : -1;
}

// Runs this test program again once for each argument list, all at the same time, on the offscreen
// platform, and waits for every one: their exit statuses, -1 for one that crashed or hung.
[[nodiscard]] inline std::vector<int> runCopiesAtOnce(const std::vector<QStringList>& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QStringList& args : arguments) {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment);
        copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy->start(QCoreApplication::applicationFilePath(), args);
        copies.push_back(std::move(copy));
    }
    std::vector<int> statuses;
    for (const auto& copy : copies) {
        const bool ended = copy->waitForFinished(300000);
        statuses.push_back(ended && copy->exitStatus() == QProcess::NormalExit ? copy->exitCode() : -1);
    }
    return statuses;
}

} // namespace app::testing
