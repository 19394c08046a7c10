#pragma once
// The pages of a file the process holds mapped now, every mapping of it (each connection of the
// program maps the firm's file on its own), from /proc/self/smaps; -1 when that cannot be read.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

inline double filePagesMapped(const QString& file) {
    const QByteArray name = QFileInfo(file).canonicalFilePath().toUtf8();
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    double kb = 0;
    bool ofTheFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // A mapping's first line begins with its addresses ("7f…-7f… r--s …"); the rest are "Name: value".
        const int colon = line.indexOf(':'), space = line.indexOf(' ');
        if (space >= 0 && (colon < 0 || colon > space))
            ofTheFile = line.endsWith(" " + name);
        else if (ofTheFile && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return kb * 1024;
}
