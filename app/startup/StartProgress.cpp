#include "StartProgress.h"

#include "data/Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace app {

namespace {

// The window's bar counts in its own pixels. Qt draws a progress bar again only once its value has
// moved by about a chunk's width (some twenty thousandths of this bar), and between the parts it
// reports the work's value creeps by a thousandth, less than half a pixel: the bar on the screen
// stood still for seconds while the value moved. This one is drawn again at every pixel it gains;
// and while the work goes on without a part to report (one long statement, the commit), it gains a
// pixel each time it has stood for kStepMs, short of its end, so that the user sees the work go on.
// It never goes back.
class PixelBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    void showDone(int done, int total) {
        const int width = std::max(1, fillWidth());
        if (minimum() != 0 || maximum() != width) setRange(0, width);
        const bool over = done >= total;
        shown_ = std::max(shown_, over ? 1.0 : double(std::max(done, 0)) / total);
        int at = int(std::floor(shown_ * width + 1e-9));
        if (!over && at <= value() && still_.isValid() && still_.elapsed() >= kStepMs &&
            value() + 1 < width - 1)
            at = value() + 1;
        if (still_.isValid() && at <= value()) return;
        shown_ = std::max(shown_, double(at) / width);
        setValue(at);
        update();
        still_.start();
    }

private:
    static constexpr int kStepMs = 250;

    // The width of the fill when the bar is full.
    int fillWidth() const {
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this).width();
    }

    double shown_ = 0; // the share of the bar shown, from 0 to 1
    QElapsedTimer still_;
};

} // namespace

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
        // It never takes the keyboard: what the user types while it stands (the rest of a title
        // searched, whose first letter began the work) stays with the window typed in, and reaches
        // its box once the work is done, instead of going to this window and being lost.
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        auto* layout = new QVBoxLayout(window_.get());
        what_ = new QLabel(window_.get());
        what_->setObjectName(QStringLiteral("lblQueHace"));
        what_->setWordWrap(true);
        // The step's text takes two lines whatever it says, so that the bar stays where it is as
        // the steps go by.
        what_->setMinimumHeight(2 * what_->fontMetrics().lineSpacing());
        bar_ = new PixelBar(window_.get());
        bar_->setObjectName(QStringLiteral("barProgreso"));
        bar_->setTextVisible(false);
        // A conversion comes once; keys prepared at a start come back after each day another program
        // writes to the file.
        const QString note = !note_.isEmpty() ? note_
                             : data::Connection::openConverts()
                                 ? QStringLiteral("Esto puede tardar unos minutos y se hace una "
                                                  "sola vez. No cierre el programa ni apague el "
                                                  "equipo.")
                                 : QStringLiteral("Otro programa agregó o cambió registros en la "
                                                  "base de datos desde la última vez: el programa "
                                                  "los prepara para las búsquedas y los listados "
                                                  "antes de abrir. No cierre el programa.");
        auto* wait = new QLabel(note, window_.get());
        wait->setObjectName(QStringLiteral("lblEspere"));
        wait->setWordWrap(true);
        layout->addWidget(what_);
        layout->addWidget(bar_);
        layout->addWidget(wait);
        window_->setFixedWidth(kWidth);
        what_->setText(what);
        fitTexts();
        window_->show();
    }
    if (!what.isEmpty() && what != what_->text()) {
        what_->setText(what);
        fitTexts();
    }
    // A step of unknown length moves the bar back and forth.
    if (total > 0)
        static_cast<PixelBar*>(bar_.data())->showDone(done, total);
    else
        bar_->setRange(0, 0);
    // The window draws, the user's clicks wait: nothing else of the program runs yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The window as high as its texts need at its width: a text of more lines than the window had room
// for is laid out whole, never cut at its top or pressed onto the bar.
void StartProgress::fitTexts() {
    if (QLayout* layout = window_->layout()) layout->activate();
    const int needed = window_->heightForWidth(kWidth);
    if (needed > 0 && needed != window_->height()) window_->setFixedHeight(needed);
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
