/*
 * Keeps one shared Context; resetting assigns in place, so references survive.
 */
#include "Context.h"

namespace app {

namespace {
Context g_context;
}

Context& context() {
    return g_context;
}

void resetContext() {
    g_context = Context();
}

} // namespace app
