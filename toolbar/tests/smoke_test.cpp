/*
 * Passes whenever the toolbar's header compiles and the test program starts.
 */
#include "GradToolBar.h"
#include <gtest/gtest.h>
TEST(ToolbarSmoke, Builds) {
    SUCCEED();
}
