#pragma once
// Program settings kept in torvane.ini in the data folder (an INI file, readable and editable by
// hand). Only what would otherwise be built into the program, and must be configurable, lives here.
//   [administracion]
//   administrador=Jefeturaprima   ; the user name that may manage users

#include <QString>

namespace data {

class Settings {
public:
    explicit Settings(QString iniPath) : path_(std::move(iniPath)) {}

    [[nodiscard]] static QString defaultAdministratorName() { return QStringLiteral("Jefeturaprima"); }
    [[nodiscard]] QString administratorName() const;
    // Writes the file with every setting at its default, for the user to find and edit, when no
    // file (nor anything else) has its name; an existing file is never touched. True when the
    // file was written now.
    [[nodiscard]] bool writeDefaultsIfMissing() const;
    void setAdministratorName(const QString& name);
    // When the file is there but could not be read whole (too large, no file to read, not
    // allowed): what the user is told, once in the process; the program then goes on with the
    // defaults and writes nothing into the file. Empty otherwise, and when already told.
    [[nodiscard]] QString unreadNotice() const;

    [[nodiscard]] const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace data
