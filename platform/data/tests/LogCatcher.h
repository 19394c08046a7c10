/*
 * Swaps Qt's process-wide message handler for one that stores messages in a shared list, and puts
 * the former one back at the end.
 */
#pragma once
// What the data library logs while a test's catcher lives, for the test to read.

#include <QString>
#include <QStringList>
#include <QtGlobal>

inline QStringList& loggedLines() {
    static QStringList lines;
    return lines;
}

inline void keepLoggedLine(QtMsgType, const QMessageLogContext&, const QString& message) {
    loggedLines() << message;
}

struct LogCatcher {
    QtMessageHandler previous;
    // Clearing drops what an earlier catcher kept; while this one lives, messages do not reach the
    // previous handler.
    LogCatcher() : previous(qInstallMessageHandler(keepLoggedLine)) { loggedLines().clear(); }
    ~LogCatcher() { qInstallMessageHandler(previous); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    [[nodiscard]] bool has(const QString& text) const { return loggedLines().join('\n').contains(text); }
    [[nodiscard]] QString all() const { return loggedLines().join('\n'); }
};
