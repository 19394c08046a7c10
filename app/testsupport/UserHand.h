#pragma once
// What a window's test does in place of the user: clicks on the real buttons and grid rows, keys
// typed into the real boxes; and other copies of the program started on the same data folder, all
// at one instant.

#include "FrameSkin.h"
#include "XPButton.h"
#include "XPText.h"
#include "widgets/DataControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace app::testing {

// A left click in the middle of a button the window shows.
inline void press(QWidget& window, const char* button) {
    auto* b = window.findChild<qkxp::XPButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// A window shown as the user's click shows it, returned once its skin has bound and the layout
// that binding asked for has run: the size read afterwards is the one the user sees, however
// loaded the machine is.
inline void showSettled(QWidget& window) {
    window.show();
    QSize last = window.size();
    int still = 0;
    for (int round = 0; round < 2000 && still < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (window.size() == last && !qkxp::FrameSkin::isBinding(&window)) {
            ++still;
        } else {
            still = 0;
            last = window.size();
        }
    }
}

// Keys typed into a box over whatever it held.
inline void typeOver(QWidget* box, const QString& text) {
    ASSERT_TRUE(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Keys typed into a box of a window as the user does: a click into it, all of it selected and
// erased, then the text letter by letter. A themed box, a text box or a box of several lines.
inline void typeInto(QWidget& window, const char* name, const QString& text) {
    QWidget* box = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(box) << name;
    ASSERT_TRUE(box->isVisible()) << name << " is not on the screen";
    QWidget* keys = box;
    QWidget* clicked = box;
    if (auto* themed = qobject_cast<qkxp::XPText*>(box)) keys = clicked = themed->innerEdit();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) clicked = lines->viewport();
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_Delete);
    QTest::keyClicks(keys, text);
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

// A left click on a row of a window's grid, named by its object name.
inline void clickRow(QWidget& window, const char* grid, int row) {
    auto* g = window.findChild<widgets::DataGrid*>(QString::fromLatin1(grid));
    ASSERT_TRUE(g && g->model()) << grid;
    ASSERT_GT(g->model()->rowCount(), row) << grid;
    clickRow(g, row);
}

// Picks the entry written exactly so from the list of an editable list box, as the user does: the
// list opened, a click on its row.
inline void pickFromList(QComboBox* box, const QString& text) {
    ASSERT_TRUE(box);
    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }));
    const QModelIndexList rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_EQ(rows.size(), 1) << text.toStdString();
    list->scrollTo(rows.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rows.first()).center());
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }));
    ASSERT_EQ(box->currentText().toStdString(), text.toStdString());
}

// How many rows a grid shows highlighted.
[[nodiscard]] inline int highlightedRows(widgets::DataGrid* grid) {
    return grid && grid->selectionModel() ? int(grid->selectionModel()->selectedRows().size()) : -1;
}

// The variable through which runCopiesAtOnce tells its copies where their common start comes from.
inline constexpr char kCommonStartVariable[] = "TORVANE_TEST_COMMON_START";

// In a copy that runCopiesAtOnce started, once it is set up: says it is ready, then waits for the
// start, which reaches every copy at the same instant (the close of a pipe they all listen to).
// True at once in a program started otherwise; false when the start never came.
[[nodiscard]] inline bool waitForCommonStart(int timeoutMs = 120000) {
    const QByteArray pipe = qgetenv(kCommonStartVariable);
    if (pipe.isEmpty()) return true;
    // Listening before saying it is ready, so that no start passes unheard.
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool started = false;
    QFile ready(QFile::decodeName(pipe) +
                QStringLiteral(".ready.%1").arg(QCoreApplication::applicationPid()));
    if (ready.open(QIODevice::WriteOnly)) {
        ready.close();
        // The pipe reports a hang-up only once a writer has opened and closed it.
        pollfd start{fd, POLLIN, 0};
        int polled = 0;
        do
            polled = ::poll(&start, 1, timeoutMs);
        while (polled < 0 && errno == EINTR);
        started = polled > 0;
    }
    ::close(fd);
    return started;
}

// Runs this test program again once for each argument list, all at the same time, on the offscreen
// platform, and waits for every one: their exit statuses, -1 for one that crashed or hung. Each copy
// calls waitForCommonStart() once set up; they are let go together once every one has.
[[nodiscard]] inline std::vector<int> runCopiesAtOnce(const std::vector<QStringList>& arguments) {
    QTemporaryDir startFolder;
    const QString pipe = startFolder.filePath(QStringLiteral("start"));
    const bool piped = startFolder.isValid() && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0;
    EXPECT_TRUE(piped) << "no pipe for the copies' common start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (piped) environment.insert(QString::fromLatin1(kCommonStartVariable), pipe);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QStringList& args : arguments) {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment);
        copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy->start(QCoreApplication::applicationFilePath(), args);
        copies.push_back(std::move(copy));
    }
    const auto readyCopies = [&] {
        return QDir(startFolder.path()).entryList({QStringLiteral("start.ready.*")}, QDir::Files).size();
    };
    const auto oneEnded = [&] {
        for (const auto& copy : copies)
            if (copy->state() == QProcess::NotRunning) return true;
        return false;
    };
    if (piped) {
        (void)QTest::qWaitFor([&] { return std::size_t(readyCopies()) == copies.size() || oneEnded(); },
                              300000);
        EXPECT_EQ(std::size_t(readyCopies()), copies.size())
            << "a copy ended or hung before the common start";
        // Whatever became of them, the copies waiting are let go.
        if (const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            fd >= 0)
            ::close(fd);
    }
    std::vector<int> statuses;
    for (const auto& copy : copies) {
        // A copy may have ended already, while the others got ready.
        const bool ended = copy->state() == QProcess::NotRunning || copy->waitForFinished(300000);
        const bool ran =
            ended && copy->error() != QProcess::FailedToStart && copy->exitStatus() == QProcess::NormalExit;
        statuses.push_back(ran ? copy->exitCode() : -1);
    }
    return statuses;
}

} // namespace app::testing
