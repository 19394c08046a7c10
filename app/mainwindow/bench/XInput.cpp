/*
 * Talks to the X server over one Xlib connection, opened in the constructor and closed in the
 * destructor. The input methods send XTest requests and end in XSync, so the server has handled
 * them before the caller goes on or takes a time. The lookups give areas in root coordinates, the
 * same ones moveTo takes, and the ids from windowsOf serve areaOf and closeWindow. ok() must have
 * been true before the rest is called, as the other methods use the connection unchecked.
 */
#include "XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>

namespace windowbench {

namespace {

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

// A window that goes away while it is looked at is no fault of the hand's.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

XInput::XInput() : display_(XOpenDisplay(nullptr)) {
    // Xlib's default handler ends the process on an error such as BadWindow. The replacement holds
    // for the whole process, not just this connection; calls on a vanished window then simply
    // report failure.
    XSetErrorHandler(ignoreErrors);
}

XInput::~XInput() {
    if (display_) XCloseDisplay(dpy(display_));
}

bool XInput::ok() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(dpy(display_), &event, &error, &major, &minor);
}

void XInput::moveTo(QPoint p) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(dpy(display_), -1, p.x(), p.y(), CurrentTime);
    XSync(dpy(display_), False);
}

void XInput::pressLeft() {
    XTestFakeButtonEvent(dpy(display_), 1, True, CurrentTime);
    XSync(dpy(display_), False);
}

void XInput::releaseLeft() {
    XTestFakeButtonEvent(dpy(display_), 1, False, CurrentTime);
    XSync(dpy(display_), False);
}

void XInput::key(const char* keysymName) {
    Display* d = dpy(display_);
    // Only the key itself is pressed, without Shift, so on a usual layout "A" and "a" send the
    // same press. Zero means no key bears the symbol.
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
    if (!code) return;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

void XInput::typeText(const QString& text) {
    // Works for letters and digits, whose X names are the characters themselves; a space, for one,
    // is named "space".
    for (const QChar ch : text) {
        const QByteArray name = QString(ch).toLatin1();
        key(name.constData());
    }
}

QImage XInput::screen() {
    Display* d = dpy(display_);
    XWindowAttributes a;
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    // The inner QImage only borrows the pixels, so the deep copy has to come before XDestroyImage
    // frees them.
    QImage copy = QImage(reinterpret_cast<const uchar*>(image->data), a.width, a.height,
                         image->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    XDestroyImage(image);
    return copy;
}

std::optional<QRect> XInput::areaOf(unsigned long id) {
    Display* d = dpy(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, id, &a) || a.map_state != IsViewable) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes' x and y are relative to the parent, often a frame: a client at (1, 20) in a
    // frame at (100, 50) is at (101, 70) on the root.
    XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

void XInput::closeWindow(unsigned long id) {
    Display* d = dpy(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which may
    // still decline to close.
    XSendEvent(d, id, False, NoEventMask, &e);
    XSync(d, False);
}

std::vector<XInput::Window> XInput::windowsOf(long pid) {
    Display* d = dpy(display_);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    std::vector<Window> found;
    const ::Window root = DefaultRootWindow(d);
    std::function<void(::Window, int)> visit = [&](::Window w, int depth) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            // Xlib hands 32-bit properties over as longs, 8 bytes each on 64-bit Linux, hence the
            // unsigned long.
            const long owner = items == 1 ? long(*reinterpret_cast<unsigned long*>(data)) : -1;
            XFree(data);
            XWindowAttributes a;
            if (owner == pid && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
                a.width >= 48 && a.height >= 48) {
                int x = 0, y = 0;
                ::Window child = 0;
                XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
                QString title;
                if (char* name = nullptr; XFetchName(d, w, &name) && name) {
                    title = QString::fromLocal8Bit(name);
                    XFree(name);
                }
                found.push_back({w, QRect(x, y, a.width, a.height), title});
                // A match ends its branch, so child windows are not listed again; a window that
                // fails the tests is still searched below.
                return;
            }
        }
        // The root is depth 0, so windows down to depth 4 are tested but those at 4 are not opened
        // further.
        if (depth > 3) return; // clients sit at most in a frame or two of the window manager
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return;
        for (unsigned i = 0; i < n; ++i)
            visit(children[i], depth + 1);
        if (children) XFree(children);
    };
    visit(root, 0);
    std::sort(found.begin(), found.end(), [](const Window& a, const Window& b) {
        return qint64(a.area.width()) * a.area.height() > qint64(b.area.width()) * b.area.height();
    });
    return found;
}

} // namespace windowbench
