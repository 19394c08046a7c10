// The desktop session that the X tests run in (scripts/x-session): a virtual display with a
// window manager (openbox) and, when asked, a tray. The session hands over to its command only
// once the window manager takes windows: a window shown at that very moment comes up framed. The
// tray keeps its strip of the screen, as a desktop's panel does.
//
// Each check starts sessions of its own, with this program as their command (--show-window,
// --free-area): they run beside the other tests, not inside a session.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After gtest, whose names Xlib's macros would clash with.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string self;

// Starts a program with its arguments (no shell); -1 when it could not be started.
pid_t start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of a program started, once it has ended.
int finish(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Inside a session: a window shown at once, as the session starts its command, comes up mapped
// and framed by the window manager within ten seconds.
int showWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    const Window root = DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, root, 200, 150, 400, 300, 0, 0, 0xFFFFFF);
    XSelectInput(d, w, StructureNotifyMask);
    XStoreName(d, w, "Ventana de prueba");
    XMapWindow(d, w);
    XFlush(d);
    bool mapped = false, framed = false;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(mapped && framed) && std::chrono::steady_clock::now() < until) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify) mapped = true;
            if (e.type == ReparentNotify) framed = e.xreparent.parent != root;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!mapped || !framed) std::fprintf(stderr, "mapped %d, framed %d\n", int(mapped), int(framed));
    XCloseDisplay(d);
    return mapped && framed ? 0 : 1;
}

// Inside a session: the part of the screen left free for windows (the window manager's work area)
// is the whole width and all but the given height at the bottom.
int freeArea(int strip) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    const Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long area[4] = {-1, -1, -1, -1};
    if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4)
        std::memcpy(area, data, sizeof area);
    if (data) XFree(data);
    XCloseDisplay(d);
    const bool ok = area[0] == 0 && area[1] == 0 && area[2] == width && area[3] == height - strip;
    if (!ok)
        std::fprintf(stderr, "screen %dx%d, free area %ld,%ld %ldx%ld\n", width, height, area[0], area[1],
                     area[2], area[3]);
    return ok ? 0 : 1;
}

// Inside a session: the command's home folder is its own, not the caller's `callers`: a folder of
// this user's alone, empty, with the XDG folders inside it. Its path is written to `told`. The exit
// says what was wrong (0: nothing).
int ownHome(const char* callers, const char* told) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return 10;
    if (FILE* f = std::fopen(told, "w")) {
        std::fputs(home, f);
        std::fclose(f);
    }
    if (std::strcmp(home, callers) == 0) return 11;
    struct stat st {};
    if (::lstat(home, &st) != 0 || !S_ISDIR(st.st_mode)) return 12;
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return 13;
    if (DIR* d = ::opendir(home)) {
        int entries = 0;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
        ::closedir(d);
        if (entries != 0) return 14;
    }
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* v = std::getenv(xdg);
        if (!v || std::strncmp(v, home, std::strlen(home)) != 0) return 15;
    }
    return 0;
}

} // namespace

// A desktop test and the programs it starts run with a home folder of their own, whoever's home the
// caller has: made for the session's command, the user's alone and empty, with every XDG folder of
// the user in it, and gone when the command ends.
TEST(DesktopSession, TheCommandHasAHomeOfItsOwn) {
    char told[] = "/tmp/session-home-XXXXXX";
    const int fd = ::mkstemp(told);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const char* callers = std::getenv("HOME");
    const std::string caller = callers ? callers : "";
    const int status = finish(start({X_SESSION, "--size", "800x600", "--", self, "--own-home", caller, told}));
    std::string home;
    if (FILE* f = std::fopen(told, "r")) {
        char line[4096] = {};
        if (std::fgets(line, sizeof line, f)) home = line;
        std::fclose(f);
    }
    ::unlink(told);
    const char* const why[] = {"no home", "the caller's home", "no folder", "not the user's alone",
                               "not empty", "an XDG folder outside it"};
    EXPECT_EQ(status, 0) << "the command's home " << home << ": "
                         << (status >= 10 && status <= 15 ? why[status - 10] : "the session failed");
    ASSERT_FALSE(home.empty());
    if (home == caller) return;
    struct stat st {};
    EXPECT_NE(::lstat(home.c_str(), &st), 0) << "the command's home " << home << " was left behind";
}

// The window manager announces itself before it takes windows, and one shown in between never
// appears: started many times, the session's command finds it taking windows every time.
// The sessions start four at a time, each on a display of its own, as the desktop tests run
// beside each other: most of a session's time is its X server starting.
TEST(DesktopSession, AWindowShownAsTheSessionStartsComesUp) {
    constexpr int kSessions = 20, kAtOnce = 4;
    int failed = 0;
    for (int started = 0; started < kSessions; started += kAtOnce) {
        std::vector<pid_t> batch;
        for (int i = 0; i < kAtOnce; ++i)
            batch.push_back(start({X_SESSION, "--size", "800x600", "--", self, "--show-window"}));
        for (pid_t pid : batch)
            if (finish(pid) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "of " << kSessions << " sessions";
}

TEST(DesktopSession, TheTrayKeepsItsStripOfTheScreen) {
    const pid_t withTray = start({X_SESSION, "--size", "800x600", "--tray", "--", self, "--free-area", "24"});
    const pid_t without = start({X_SESSION, "--size", "800x600", "--", self, "--free-area", "0"});
    EXPECT_EQ(finish(withTray), 0);
    EXPECT_EQ(finish(without), 0);
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--show-window") == 0) return showWindow();
    if (argc >= 3 && std::strcmp(argv[1], "--free-area") == 0) return freeArea(std::atoi(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--own-home") == 0) return ownHome(argv[2], argv[3]);
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    self = n > 0 ? std::string(path, std::size_t(n)) : std::string(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
