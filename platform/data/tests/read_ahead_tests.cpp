// Reading ahead the pages of the first searches while the login waits: they come into the system's
// cache, not into the program's memory.

#include "SqliteTool.h"

#include "data/ReadAhead.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A field of /proc/self/status, in bytes; -1 when it cannot be read.
double statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() * 1024;
    return -1;
}

// The process's peak resident memory taken back to what it holds now; false when the system does
// not let it.
bool resetThePeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// The reading reads each b-tree's interior pages for the pages below them, through the engine's
// mapping of the file, and asks the system for the rest without reading them: the system mapped the
// pages around each page read (sixteen at a time), and they stayed in the program's memory for as
// long as the reading went on (27 MB at 50,000 clients, while the login waited for the password).
// The peak of the process's memory while it reads, against the file's size: an index of long keys,
// a few to a page, is mostly interior pages.
TEST(ReadAhead, TheReadingHoldsNoneOfTheFilesPagesInTheProgramsMemory) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quarnel.db"));
    {
        SqliteTool tool(file);
        ASSERT_EQ(tool.exec(QStringLiteral(
                      "CREATE TABLE expediente (id INTEGER PRIMARY KEY, descripcion TEXT);"
                      "CREATE INDEX ix_expediente_descripcion ON expediente (descripcion);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                      "INSERT INTO expediente (descripcion) SELECT hex(randomblob(450)) FROM n")),
                  SQLITE_OK)
            << sqlite3_errmsg(tool.db);
    }
    const double size = double(QFileInfo(file).size());
    ASSERT_GT(size, 10e6);
    ASSERT_TRUE(resetThePeak()) << "the system does not let the process take its peak memory back";
    const double before = statusBytes("VmRSS:");
    ASSERT_GT(before, 0);
    {
        data::ReadAhead ahead;
        ahead.start(file, {QStringLiteral("expediente")});
        ahead.wait();
    }
    const double peak = statusBytes("VmHWM:") - before;
    EXPECT_LT(peak, size / 10) << "the process's memory grew by " << peak / 1e6
                               << " MB at most while it read ahead a file of " << size / 1e6 << " MB";
}
