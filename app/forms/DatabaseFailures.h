#pragma once
// A step of the database that fails is told to the user once. The window whose step it was tells
// it in its own words ("No se pudo guardar el deudor." and why); a failure no window tells is told
// in a box of its own once the step is over, so that a refused save never comes up as two boxes.

namespace data {
class DataEnvironment;
}

namespace app {

// Tells the user the failures of `env` that no window tells.
void tellDatabaseFailures(data::DataEnvironment& env);

} // namespace app
