#include "RealInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace realinput {

namespace {

Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

void button(unsigned number) {
    Display* d = display();
    if (!d) return;
    XTestFakeButtonEvent(d, number, True, CurrentTime);
    XTestFakeButtonEvent(d, number, False, CurrentTime);
    XFlush(d);
}

void keyCode(KeyCode code, bool down) {
    Display* d = display();
    if (!d || code == 0) return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

// The key that types a character, and whether Shift must be held for it.
bool keyFor(KeySym sym, KeyCode& code, bool& shift) {
    Display* d = display();
    code = XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
    return true;
}

} // namespace

bool available() {
    Display* d = display();
    int event = 0, error = 0, major = 0, minor = 0;
    return d && XTestQueryExtension(d, &event, &error, &major, &minor);
}

void moveTo(int x, int y) {
    Display* d = display();
    if (!d) return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
}

void wheelNotch(bool towardsUser) {
    button(towardsUser ? 5 : 4);
}

void leftClick() {
    button(1);
}

void rightClick() {
    button(3);
}

void leftDoubleClick() {
    button(1);
    button(1);
}

void key(const char* keyName, bool control, bool shift, bool alt) {
    Display* d = display();
    if (!d) return;
    KeyCode code = 0;
    bool needsShift = false;
    if (!keyFor(XStringToKeysym(keyName), code, needsShift)) return;
    const KeyCode controlKey = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode altKey = XKeysymToKeycode(d, XK_Alt_L);
    if (control) keyCode(controlKey, true);
    if (shift || needsShift) keyCode(shiftKey, true);
    if (alt) keyCode(altKey, true);
    keyCode(code, true);
    keyCode(code, false);
    if (alt) keyCode(altKey, false);
    if (shift || needsShift) keyCode(shiftKey, false);
    if (control) keyCode(controlKey, false);
    XFlush(d);
}

void type(const char* text) {
    for (const char* c = text; *c; ++c) {
        char name[2] = {*c, 0};
        switch (*c) {
        case ' ':
            key("space");
            break;
        case '/':
            key("slash");
            break;
        case '.':
            key("period");
            break;
        case ',':
            key("comma");
            break;
        case '-':
            key("minus");
            break;
        case ':':
            key("colon");
            break;
        case '\n':
            key("Return");
            break;
        case '\t':
            key("Tab");
            break;
        default:
            key(name);
            break;
        }
    }
}

void sync() {
    if (Display* d = display()) XSync(d, False);
}

} // namespace realinput
