#include "StartProgress.h"

#include "data/Connection.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace app {

StartProgress::StartProgress(QString note) : note_(std::move(note)) {}

StartProgress::~StartProgress() {
    finish();
}

QWidget* StartProgress::window() const {
    return window_.get();
}

void StartProgress::report(const QString& what, int done, int total) {
    if (!window_) {
        // No window system (--check, a test without a screen): nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        window_ =
            std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window_->setObjectName(QStringLiteral("frmPreparando"));
        window_->setWindowTitle(QStringLiteral("Torvane"));
        auto* layout = new QVBoxLayout(window_.get());
        what_ = new QLabel(window_.get());
        what_->setObjectName(QStringLiteral("lblQueHace"));
        what_->setWordWrap(true);
        what_->setMinimumWidth(420);
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName(QStringLiteral("barProgreso"));
        bar_->setTextVisible(false);
        auto* wait =
            new QLabel(note_.isEmpty() ? QStringLiteral("Esto puede tardar unos minutos y se hace una sola "
                                                        "vez. No cierre el programa ni apague el equipo.")
                                       : note_,
                       window_.get());
        wait->setObjectName(QStringLiteral("lblEspere"));
        wait->setWordWrap(true);
        layout->addWidget(what_);
        layout->addWidget(bar_);
        layout->addWidget(wait);
        window_->show();
    }
    if (!what.isEmpty()) what_->setText(what);
    // A step of unknown length moves the bar back and forth.
    bar_->setRange(0, total > 0 ? total * 100 : 0);
    if (total > 0) bar_->setValue(std::min(done, total) * 100);
    // The window draws, the user's clicks wait: nothing else of the program runs yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void StartProgress::finish() {
    if (!window_) return;
    window_->close();
    window_.reset();
}

} // namespace app

namespace app {

void showLongWorkOfTheRun() {
    static std::unique_ptr<StartProgress> window;
    data::Connection::setWorkProgress([](const QString& what, int done, int total) {
        if (what.isEmpty() && done >= total) {
            window.reset();
            return;
        }
        if (!window)
            window = std::make_unique<StartProgress>(QStringLiteral(
                "Otro programa agregó o cambió registros en la base de datos: el programa los prepara "
                "para los listados y las búsquedas. Espere un momento."));
        window->report(what, done, total);
    });
}

} // namespace app
