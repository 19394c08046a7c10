#pragma once
// The data folder: everything of the firm in one place. It holds quarnel.db, Recursos/,
// Documentos/, the agenda file and the INI files.
//   1. --data-dir DIR on the command line;
//   2. else the environment variable TORVANE_HOME;
//   3. else the user's XDG data folder for Torvane (~/.local/share/Torvane).

#include "DbResult.h"

#include <QString>
#include <QStringList>

namespace data {

class DataFolder {
public:
    // Resolves the folder from the program's arguments (argv without the program name is fine)
    // and the environment; does not touch the disk.
    [[nodiscard]] static DataFolder resolve(const QStringList& arguments);
    explicit DataFolder(QString path) : path_(std::move(path)) {}

    // Creates the folder with Recursos/ and Documentos/ when missing, readable only by the user;
    // a failure (not writable, a file in the way) is reported in Spanish.
    DbResult prepare() const;

    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] QString databasePath() const;  // <folder>/quarnel.db
    [[nodiscard]] QString resourcesPath() const; // <folder>/Recursos
    [[nodiscard]] QString documentsPath() const; // <folder>/Documentos
    [[nodiscard]] QString settingsPath() const;  // <folder>/torvane.ini
    [[nodiscard]] QString backupsPath() const;   // <folder>/Backups
    [[nodiscard]] QString filePath(const QString& name) const;

private:
    QString path_;
};

} // namespace data
