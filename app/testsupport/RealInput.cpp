/*
 * Drives the X server with synthetic mouse and key events and asks it where windows stand, what
 * the pointer is over and who holds the focus. All of it goes over one X connection, opened on
 * first use; without a server the input functions do nothing and the queries answer false, 0 or an
 * empty list. Input requests are flushed but not waited for, so a caller that needs them handled
 * calls sync() next. The queries mostly climb from a window to its top-level ancestor, or descend
 * from the root, and fill their result only on success.
 */
#include "RealInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace realinput {

namespace {

// A window asked about may have gone meanwhile: the question then fails, it ends nothing.
int ignoreError(Display*, XErrorEvent*) {
    // Xlib ignores the returned value; what counts is that the handler returns, since the default
    // one exits the process.
    return 0;
}

Display* display() {
    // Opened once: a failed attempt is remembered too, so later calls get null without trying
    // again.
    static Display* d = [] {
        Display* opened = XOpenDisplay(nullptr);
        // The handler belongs to the whole process, not to this connection, so it also replaces
        // the one used for other Xlib connections here.
        if (opened) XSetErrorHandler(ignoreError);
        return opened;
    }();
    return d;
}

void button(unsigned number) {
    Display* d = display();
    if (!d) return;
    XTestFakeButtonEvent(d, number, True, CurrentTime);
    XTestFakeButtonEvent(d, number, False, CurrentTime);
    // Xlib buffers requests; without the flush the click could stay in this process until a later
    // call.
    XFlush(d);
}

// Leaves the flush to the caller, so that a whole key combination goes out together. Code 0 means
// that the keyboard has no such key, and nothing is sent.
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
    // Shift is needed only when the symbol is missing from the plain level and present on the
    // shifted one. On a US layout "A" finds "a" at level 0 and "A" at level 1, so shift is true;
    // "a" matches level 0 and it stays false.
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
    // Screen -1 stands for the screen the pointer is on now.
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

void leftPress(bool down) {
    Display* d = display();
    if (!d) return;
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
}

void leftDoubleClick() {
    // No pause between the two clicks, so that they fall within a double-click interval.
    button(1);
    button(1);
}

void key(const char* keyName, bool control, bool shift, bool alt) {
    Display* d = display();
    if (!d) return;
    KeyCode code = 0;
    bool needsShift = false;
    // An unknown name leaves here before any modifier goes down, so none stays held.
    if (!keyFor(XStringToKeysym(keyName), code, needsShift)) return;
    const KeyCode controlKey = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode altKey = XKeysymToKeycode(d, XK_Alt_L);
    if (control) keyCode(controlKey, true);
    // The press and the release test the same condition, and the modifiers come up in reverse
    // order around the key. key("A") on a US layout thus sends Shift down, a down, a up, Shift up.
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
        // Letters and digits are their own X key names, so '7' is sent as "7"; punctuation and
        // blanks have to be spelled out below, as ':' is "colon".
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
        case '_':
            key("underscore");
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
    // False keeps the events already queued on the connection instead of discarding them.
    if (Display* d = display()) XSync(d, False);
}

namespace {

bool viewable(Display* d, Window w, XWindowAttributes& a) {
    // IsViewable also requires every ancestor to be mapped, so a window inside a hidden parent
    // does not count.
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The window's parent, or None at the root (or for a window that has gone).
Window parentOf(Display* d, Window w) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    // Stopping below the root lets callers climb until None and end on the top-level window.
    return parent == root ? None : parent;
}

} // namespace

bool placeOf(unsigned long window, Place& inside) {
    Display* d = display();
    XWindowAttributes a;
    if (!d || !viewable(d, window, a)) return false;
    int x = 0, y = 0;
    Window child = None;
    // Translates the window's own origin, so the result excludes its border and is right at any
    // nesting depth.
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
    inside = {x, y, a.width, a.height};
    return true;
}

bool frameOf(unsigned long window, Place& frame) {
    Display* d = display();
    XWindowAttributes a;
    if (!d || !viewable(d, window, a)) return false;
    Window outermost = window;
    for (Window up = parentOf(d, window); up != None; up = parentOf(d, up))
        outermost = up;
    if (!XGetWindowAttributes(d, outermost, &a)) return false;
    // Position is that of the border's outer corner, while width and height leave the border out:
    // 800 wide with a border of 1 gives 802.
    frame = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    return true;
}

namespace {

// The deepest window under the pointer, down from the root.
Window windowUnderPointer(Display* d) {
    Window at = DefaultRootWindow(d), under = None;
    for (;;) {
        Window root = None, child = None;
        int rx = 0, ry = 0, x = 0, y = 0;
        unsigned mask = 0;
        // Each query names the child of `at` holding the pointer; None means that `at` is the
        // deepest. Over the bare root the result stays None.
        if (!XQueryPointer(d, at, &root, &child, &rx, &ry, &x, &y, &mask) || child == None) break;
        under = at = child;
    }
    return under;
}

bool within(Display* d, Window w, Window outer) {
    // A window counts as within itself, and None is within nothing.
    for (; w != None; w = parentOf(d, w))
        if (w == outer) return true;
    return false;
}

} // namespace

bool pointerOver(unsigned long window) {
    Display* d = display();
    return d && within(d, windowUnderPointer(d), window);
}

bool pointerOverFrameOf(unsigned long window) {
    Display* d = display();
    if (!d) return false;
    Window frame = window;
    for (Window up = parentOf(d, window); up != None; up = parentOf(d, up))
        frame = up;
    const Window under = windowUnderPointer(d);
    // Without a frame the climb ends on the window itself, and the answer is false.
    return frame != window && within(d, under, frame) && !within(d, under, window);
}

bool holdsFocus(unsigned long window) {
    Display* d = display();
    if (!d) return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The focus can be None or PointerRoot, which are not windows to climb from.
    for (Window w = focus; w != None && w != PointerRoot; w = parentOf(d, w))
        if (w == window) return true;
    return false;
}

namespace {

// The process that made the window, as its _NET_WM_PID says; -1 where it says nothing.
long processOf(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<const long*>(data);
    if (data) XFree(data);
    return pid;
}

} // namespace

unsigned long focusedWindowOf(long pid) {
    Display* d = display();
    if (!d) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The focus often sits on an inner window without a process id, so the climb returns the
    // nearest ancestor that carries the wanted one.
    for (Window w = focus; w != None && w != PointerRoot; w = parentOf(d, w))
        if (processOf(d, w) == pid) return w;
    return 0;
}

namespace {

void collectShown(Display* d, Window w, long pid, int depth, std::vector<unsigned long>& into) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!viewable(d, children[i], a)) continue;
        if (processOf(d, children[i]) == pid)
            into.push_back(children[i]);
        else if (depth < 2)
            collectShown(d, children[i], pid, depth + 1, into);
    }
    if (children) XFree(children);
}

} // namespace

void bringToFront(unsigned long window) {
    Display* d = display();
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // asked by the user, through a pager or a task bar
    e.xclient.data.l[1] = CurrentTime;
    // Sent to the root with these masks, the message reaches the window manager, which decides
    // whether to act on it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

void minimise(unsigned long window) {
    Display* d = display();
    if (!d) return;
    XIconifyWindow(d, window, DefaultScreen(d));
    XFlush(d);
}

std::vector<unsigned long> shownWindowsOf(long pid) {
    std::vector<unsigned long> shown;
    if (Display* d = display()) collectShown(d, DefaultRootWindow(d), pid, 0, shown);
    return shown;
}

bool workArea(Place& area) {
    Display* d = display();
    if (!d) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads only the first four values, x, y, width and height of the first desktop; `area` is
    // untouched when the read fails.
    const bool read =
        XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4;
    if (read) {
        const auto* v = reinterpret_cast<const long*>(data);
        area = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data) XFree(data);
    return read;
}

} // namespace realinput
