/*
 * Drives a progress window from inside the work itself: the worker calls report() between steps,
 * and that call decides whether the window is due, redraws it and runs the event loop so that a
 * click can arrive. Cancelling just sets a flag, which report() hands back as false, so the worker
 * has to stop by itself. The clock starts in the constructor, so the object belongs at the start
 * of the work.
 */
#include "wordproc/WpExportProgress.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wordproc {

namespace {
int showAfterMs = 500;
int longerThanMs = 2000;
} // namespace

void WpExportProgress::setDelays(int afterMs, int longerThan) {
    showAfterMs = afterMs;
    longerThanMs = longerThan;
}

WpExportProgress::WpExportProgress(QWidget* parent, QString what, bool afterDelayAlone)
    : parent_(parent), what_(std::move(what)), afterDelayAlone_(afterDelayAlone) {
    clock_.start();
}

WpExportProgress::~WpExportProgress() {
    if (window_) window_->hide();
}

bool WpExportProgress::report(int done, int total) {
    if (cancelled_) return false;
    const qint64 elapsed = clock_.elapsed();
    if (!window_) {
        // No window system (a test without a screen, a tool): nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
        // The total time is projected from the share done: at 600 ms, 1 of 10 steps gives 6000 ms
        // and shows the window, while 5 of 10 gives 1200 ms and does not. Testing done > 0 first
        // avoids a division by zero.
        const bool looksLong = elapsed >= longerThanMs ||
                               (elapsed >= showAfterMs &&
                                (afterDelayAlone_ || (done > 0 && elapsed * total / done > longerThanMs)));
        if (!looksLong) return true;
        makeWindow();
    }
    // Redrawn and open to the click some twenty times a second: more would cost the work itself.
    if (lastDrawn_ >= 0 && elapsed - lastDrawn_ < 50 && done < total) return !cancelled_;
    lastDrawn_ = elapsed;
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so the maximum is at least 1.
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
    // The click on the button is delivered in here, so cancelled_ must be read after this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !cancelled_;
}

void WpExportProgress::showNow() {
    if (window_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    makeWindow();
    bar_->setRange(0, 1);
    bar_->setValue(0);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WpExportProgress::makeWindow() {
    window_ = std::make_unique<QDialog>(parent_ ? parent_->window() : nullptr,
                                        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window_->setObjectName(QStringLiteral("frmExportando"));
    window_->setWindowTitle(QStringLiteral("Torvane"));
    window_->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window_.get());
    auto* label = new QLabel(what_, window_.get());
    label->setObjectName(QStringLiteral("lblQueHace"));
    label->setWordWrap(true);
    label->setMinimumWidth(420);
    bar_ = new QProgressBar(window_.get());
    bar_->setObjectName(QStringLiteral("barProgreso"));
    bar_->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), window_.get());
    cancel->setObjectName(QStringLiteral("cmdCancelar"));
    // Otherwise Enter in the dialog could press this button and cancel the work.
    cancel->setAutoDefault(false);
    layout->addWidget(label);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    QObject::connect(cancel, &QPushButton::clicked, window_.get(), [this] { cancelled_ = true; });
    // Esc, or the window's own close, is "Cancelar" too.
    QObject::connect(window_.get(), &QDialog::rejected, window_.get(), [this] { cancelled_ = true; });
    // show() returns at once, unlike exec(), so the work goes on in the caller.
    window_->show();
}

} // namespace wordproc
