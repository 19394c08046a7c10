#include "uicontrols/windowskin/GradientPicture.h"

#include <gtest/gtest.h>

using namespace uicontrols;

TEST(Gradient, Placeholder) {
    EXPECT_EQ(CreateGradientPicture(2, 3, false, 0, 0xFFFFFF, 0).picture.height(), 3);
}
