// Where a window's frame is kept within the work area its screen leaves free (a 1024 x 768 screen
// with a 24-pixel tray strip at the bottom, and a second screen to its right).
#include "host/WorkArea.h"

#include <gtest/gtest.h>

TEST(WorkArea, AFrameIsKeptWithinTheFreeArea) {
    const QRect free(0, 0, 1024, 744);
    const QRect right(1024, 0, 1280, 1000);
    const struct {
        const char* what;
        QRect frame, area, expected;
    } cases[] = {
        {"fits: stays", {100, 100, 300, 200}, free, {100, 100, 300, 200}},
        {"under the strip: up", {600, 650, 300, 200}, free, {600, 544, 300, 200}},
        {"past the right edge: left", {900, 10, 300, 200}, free, {724, 10, 300, 200}},
        {"above and left: in", {-40, -10, 300, 200}, free, {0, 0, 300, 200}},
        {"taller: as tall as the area, at its top", {100, 40, 500, 900}, free, {100, 0, 500, 744}},
        {"larger both ways: the area", {-5, -5, 2000, 2000}, free, free},
        {"on the second screen", {2200, 900, 200, 200}, right, {2104, 800, 200, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::keptInside(c.frame, c.area), c.expected) << c.what;
}
