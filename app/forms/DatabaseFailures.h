#pragma once
// A step of the database that fails is told to the user once. The window whose step it was tells
// it in its own words ("No se pudo guardar el deudor." and why); a failure no window tells is told
// in a box of its own once the step is over, so that a refused save never comes up as two boxes.

#include "data/DbResult.h"

#include <QString>

namespace data {
class DataEnvironment;
}

namespace app {

// What a window tells of a save of its own that failed: its own words, but a file in use by another
// copy of the program (or another program) past the wait is told as such, in the data layer's
// words, whatever the window says of other failures: the user is to wait and try again, not to
// mend what was typed; and so is a firm another workstation took from this copy, whose user is to
// close the program. Nothing of the failed save stays to be stored twice.
[[nodiscard]] QString failedSaveText(const data::DbResult& result, const QString& windowWords);

// Tells the user the failures of `env` that no window tells.
void tellDatabaseFailures(data::DataEnvironment& env);

} // namespace app
