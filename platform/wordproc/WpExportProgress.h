#pragma once
// The window a long export shows: what is being done, a progress bar and "Cancelar", in the look
// of the window a start shows while it converts a firm's file. It appears once the work has run
// half a second and looks set to take more than two in all (or has taken two), so that a short
// export shows nothing; while it is up, the rest of the program takes no keys or clicks (the
// document being written stays as it is), and the window is redrawn as the work goes on.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace wordproc {

class WpExportProgress {
public:
    // `parent`: the window the export was asked from, which the progress window stands over. With
    // `afterDelayAlone`, the window appears at the first report after the delay however long the
    // rest looks (work whose steps are too few to judge it by, such as opening a document).
    WpExportProgress(QWidget* parent, QString what, bool afterDelayAlone = false);
    ~WpExportProgress();
    WpExportProgress(const WpExportProgress&) = delete;
    WpExportProgress& operator=(const WpExportProgress&) = delete;

    // `done` of `total` steps: shows the window when the work will be long, brings it up to date
    // and lets the user press "Cancelar"; false once the user has.
    [[nodiscard]] bool report(int done, int total);
    [[nodiscard]] bool cancelled() const { return cancelled_; }
    // Whether the window is up.
    [[nodiscard]] bool shown() const { return window_ != nullptr; }
    // Shows the window now, for work known beforehand to take long, so that it stands over the
    // work's first step too.
    void showNow();

    // When the window appears: after `afterMs`, for work that looks set to take over `longerThanMs`.
    // Tests set them to nothing, so that any export shows it.
    static void setDelays(int afterMs, int longerThanMs);

private:
    void makeWindow();

    QPointer<QWidget> parent_;
    QString what_;
    bool afterDelayAlone_ = false;
    QElapsedTimer clock_;
    qint64 lastDrawn_ = -1;
    bool cancelled_ = false;
    std::unique_ptr<QDialog> window_;
    QPointer<QProgressBar> bar_;
};

} // namespace wordproc
