#pragma once
// A virtual display with a window manager and a tray, as the window benchmarks need: an Xvfb of
// its own (1280x1024, 24 bits) on a free display number, openbox managing it and trayer holding
// the tray, all ended with this object (and with the benchmark, should it die first). With
// TORVANE_BENCH_DISPLAY set (":5"), that display is used as it is instead.
// Call before the application object is made: it sets DISPLAY and QT_QPA_PLATFORM=xcb.

#include <QString>

#include <vector>

namespace windowbench {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] bool ok() const { return error_.isEmpty(); }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] const QString& name() const { return name_; } // ":5"

private:
    bool start();
    void stop();
    int spawn(const std::vector<const char*>& argv, int keepFd = -1);
    std::vector<int> children_;
    QString name_;
    QString error_;
};

} // namespace windowbench
