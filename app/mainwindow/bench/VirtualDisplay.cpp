/*
 * Gives the benchmarks a display: one named by the environment is taken as it is, otherwise a
 * virtual X server, a window manager and a tray are started in that order as child processes.
 * DISPLAY is set as soon as the server has told its number, because the later helpers find the
 * server through the environment they inherit. The child pids are kept so that stop() can end
 * them, between attempts and on destruction.
 */
#include "VirtualDisplay.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace windowbench {

namespace {

bool hasWindowManager(const QString& display) {
    Display* d = XOpenDisplay(display.toLocal8Bit().constData());
    if (!d) return false;
    // True asks only for an existing atom, so None means nobody has named this property on the
    // server yet.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success) {
            found = items == 1;
            if (data) XFree(data);
        }
    }
    XCloseDisplay(d);
    return found;
}

} // namespace

int VirtualDisplay::spawn(const std::vector<const char*>& argv, int keepFd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The helper ends with the benchmark, however the benchmark ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    if (keepFd < 0) dup2(devNull, STDERR_FILENO);
    std::vector<char*> args;
    for (const char* a : argv)
        args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit leaves the parent's exit handlers and copied output
    // buffers alone.
    _exit(127);
}

VirtualDisplay::VirtualDisplay() {
    const QString given = qEnvironmentVariable("TORVANE_BENCH_DISPLAY");
    if (!given.isEmpty()) {
        name_ = given;
        qputenv("DISPLAY", name_.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    // A server that has just ended may still answer on its number for a moment, and a window
    // manager started then goes with it: a second try takes another number.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        error_.clear();
        if (start()) break;
        stop();
    }
}

bool VirtualDisplay::start() {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = QStringLiteral("no pipe");
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    children_.push_back(spawn(
        {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, fds[1]));
    // With the parent's write end closed, a server that dies early gives end of file, and the read
    // below stops instead of waiting out its ten seconds.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char ch = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty()) {
        error_ = QStringLiteral("Xvfb did not start (is it installed?)");
        return false;
    }
    name_ = QStringLiteral(":") + QString::fromStdString(number);
    qputenv("DISPLAY", name_.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    children_.push_back(spawn({"openbox", "--sm-disable"}));
    // Up to 1000 looks 10 ms apart, about ten seconds in all.
    for (int i = 0; i < 1000 && !hasWindowManager(name_); ++i)
        usleep(10000);
    if (!hasWindowManager(name_)) {
        error_ = QStringLiteral("openbox did not start on %1 (is it installed?)").arg(name_);
        return false;
    }
    // The agenda lives in the tray, as on the user's desktop.
    children_.push_back(spawn({"trayer", "--edge", "bottom", "--align", "right", "--height", "24"}));
    usleep(200000);
    return true;
}

void VirtualDisplay::stop() {
    // Last started, first ended: the tray and window manager go before the server they are
    // connected to, and waitpid leaves no zombie behind.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    children_.clear();
}

VirtualDisplay::~VirtualDisplay() {
    stop();
}

} // namespace windowbench
