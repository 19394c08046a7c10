#pragma once
// A small settings file in the classic INI form, read and written as the private-profile
// functions did: sections and keys found without regard to case, values as text, a missing file,
// section or key (or an empty value) read as the default, values cut to 255 characters, nothing
// ever deleted. Each widget keeps its own file (LIB_TEST.INI for the desktop notes, Sticky.INI
// for the position picker), so one never writes into the other's.

#include <QString>

namespace agenda {

class IniFile {
public:
    // IniInitialize: the folder is the data folder (with a trailing separator), the file name the
    // program's name followed by ".ini".
    explicit IniFile(const QString& folder);

    // IniSetFileName: an empty name keeps the previous one.
    void IniSetFileName(const QString& fileName);
    [[nodiscard]] const QString& IniCarpeta() const { return folder_; }
    [[nodiscard]] const QString& IniArchivo() const { return fileName_; }
    [[nodiscard]] QString path() const { return folder_ + fileName_; }

    // False without writing when the section, key or value is empty, or when the file cannot be
    // written.
    bool IniWriteValue(const QString& section, const QString& key, const QString& value) const;
    [[nodiscard]] QString IniReadValue(const QString& section, const QString& key,
                                       const QString& defaultValue) const;

private:
    QString folder_;
    QString fileName_;
};

// The leading decimal number of a text (0 when there is none), as the widget reads its settings.
[[nodiscard]] double leadingNumber(const QString& text);

} // namespace agenda
