#pragma once
// The editor's recent documents: the last four files opened or saved, newest first. They are kept
// in torvane.ini in the data folder (beside the database), section [recientes]; with no database
// open they are kept for the run only.

#include <QString>
#include <QStringList>

namespace editor {

class RecentFiles {
public:
    static constexpr int kMaximum = 4;
    [[nodiscard]] static QStringList list();
    // Puts the path first, once; the oldest beyond four goes.
    static void add(const QString& path);
    static void remove(const QString& path);
    // The INI file the list is kept in (empty when there is none).
    [[nodiscard]] static QString settingsFile();
};

} // namespace editor
