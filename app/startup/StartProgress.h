#pragma once
// The window a start shows while it converts a firm's file of an earlier version or makes its key
// tables again: what is being done, in Spanish, and a progress bar. It appears at the first report
// of a long step (the database layer reports nothing when an open has nothing long to do) and goes
// when the start is over.

#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace app {

class StartProgress {
public:
    // `note`: what the window says under its bar (by default, for the open: that a conversion is done
    // once, or that keys are prepared for what another program wrote).
    explicit StartProgress(QString note = {});
    ~StartProgress();
    StartProgress(const StartProgress&) = delete;
    StartProgress& operator=(const StartProgress&) = delete;

    // Shows (the first time) and brings up to date the window, and lets it draw.
    void report(const QString& what, int done, int total);
    // Closes the window, if it was shown.
    void finish();

    [[nodiscard]] QWidget* window() const;

private:
    // The window's width, in pixels: its texts wrap to it.
    static constexpr int kWidth = 460;
    void fitTexts();

    QString note_;
    std::unique_ptr<QWidget> window_;
    QPointer<QLabel> what_;
    QPointer<QProgressBar> bar_;
};

// For the whole run after the start: long work of the database (rows another program wrote, keyed
// before a listing or a search reads them) shows this window while it lasts.
void showLongWorkOfTheRun();

} // namespace app
