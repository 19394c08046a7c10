#pragma once
// What the process holds as the system counts it, for the benchmarks that weigh what a document
// takes: its most since the last resetPeak(), and what it holds now.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace bench {

// The figure of /proc/self/status named `field`, in MB: "VmHWM:" the most the process held since
// the last resetPeak(), "VmRSS:" what it holds now.
inline double processMegabytes(const char* field = "VmHWM:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the count of the most the process holds again from what it holds now.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

} // namespace bench
