/*
 * Sends button presses over one X connection, opened on first use and kept; with no display,
 * presses do nothing and availability is false.
 */
#include "RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace severance_test {

namespace {

Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

void press(unsigned button) {
    Display* d = display();
    if (!d) return;
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    // Xlib buffers its requests, so without the flush the press might stay unsent.
    XFlush(d);
}

} // namespace

bool realInputAvailable() {
    Display* d = display();
    int event = 0, error = 0, major = 0, minor = 0;
    return d && XTestQueryExtension(d, &event, &error, &major, &minor);
}

void wheelNotch(bool towardsUser) {
    press(towardsUser ? 5 : 4);
}

void leftClick() {
    press(1);
}

} // namespace severance_test
