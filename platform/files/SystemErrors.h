#pragma once
// What a failure the system reported about a file or a folder means to the user, in Spanish: the
// system's own text (strerror) is English, and says nothing the user can act on.

#include "files/FilesExport.h"

#include <QString>

namespace files {

// The reason for the system's error number, as the end of a sentence ("el disco está lleno");
// `folder` names the folder the program was working in, with its article ("la carpeta de datos"),
// for the reasons that concern it.
[[nodiscard]] TORVANE_FILES_EXPORT QString systemErrorText(int error, const QString& folder);

} // namespace files
