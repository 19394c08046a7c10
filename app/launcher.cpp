// torvane: reads the arguments; --help and --check are answered here, by a small program that
// loads neither the windows nor their libraries (a check of an existing folder is the database's
// own, whose time grows with the file), and everything else runs the program's windows,
// torvane-gui, installed beside it.

#include "startup/Startup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// torvane-gui in this program's own folder, whatever the current folder or PATH.
std::string windowsProgram() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "torvane-gui";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "torvane-gui";
}

} // namespace

int main(int argc, char** argv) {
    app::StartOptions options;
    if (const auto answered = app::answerCommandLine(argc, argv, &options)) return *answered;

    const std::string program = windowsProgram();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Torvane: no se pudo iniciar %s: %s\n", program.c_str(), std::strerror(errno));
    return app::StartBadArguments;
}
