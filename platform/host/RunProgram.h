#pragma once
// Running an outside program to its end (a converter, for instance), always with an argument list
// and never through a shell. It shares the launcher's recording: while tests record, the request is
// recorded among the started programs and answered with 0, or -1 when the recording answers false.

#include "host/HostExport.h"

#include <QString>
#include <QStringList>

namespace host {

// The program's exit code; -1 when it could not be started or did not finish within the time.
[[nodiscard]] TORVANE_HOST_EXPORT int runProgram(const QString& program, const QStringList& arguments,
                                                 int timeoutMs, const QString& workingDir = {});

} // namespace host
