// "Cancelar" on the progress of a long open, clicked with the real pointer (and Escape pressed on
// the real keyboard) through the X server and a window manager, at several moments of the open of
// each kind of document the editor reads: a court's listing saved as a web page, a long judgment
// as Word, as RTF and in the editor's own format. The open stops: nothing opens, nothing is said,
// the letter in front stays there, and the reading done after the click (the processor time of
// the open's own thread) is a small part of the whole open. Skipped on any other platform.
//
// The pointer and the keys are sent from a thread of the test's own, so that the program's thread
// does nothing the user's program would not: a test that waited for its click on the program's
// thread would hand the program's events over itself, and could not see an open that holds them.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../app/testsupport/TestFirm.h"
#include "../../../platform/wordproc/tests/CostlyDocs.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "host/Services.h"
#include "host/tests/CheckedBuild.h"
#include "report/Reports.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using app::testing::TestFirm;

namespace {

constexpr int kFramed = desktop::kServerTime;

// A long judgment: `paragraphs` paragraphs of a line and a half each, and its last one.
QString judgmentLine(int i) {
    return QStringLiteral(
               "Considerando %1: que la demandada no acreditó el pago de las sumas reclamadas en autos, "
               "ni ofreció prueba alguna de sus dichos.")
        .arg(i);
}
QByteArray judgmentDocx(int paragraphs) {
    QByteArray body;
    for (int i = 1; i <= paragraphs; ++i)
        body += "<w:p><w:r><w:t>" + judgmentLine(i).toUtf8() + "</w:t></w:r></w:p>";
    return wptest::docxOfBody(body + "<w:p><w:r><w:t>Fin de la sentencia.</w:t></w:r></w:p>");
}
// As a program that writes RTF line by line does: each paragraph a line ending in \par, with no
// group of its own.
QByteArray judgmentRtf(int paragraphs) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += judgmentLine(i).toLatin1().replace("\xf3", "\\'f3") + "\\par\n";
    return rtf + "Fin de la sentencia.\\par}";
}
QByteArray judgmentNative(int paragraphs) {
    QString text;
    for (int i = 1; i <= paragraphs; ++i)
        text += judgmentLine(i) + QLatin1Char('\n');
    wordproc::WpTextControl control;
    control.setText(text + QStringLiteral("Fin de la sentencia."));
    // As the editor writes a txm file: its header, then the document.
    return editor::txmHeader(wordproc::WpPageSetup{}) + control.saveToBytes(wordproc::WpFormatNative);
}

// The progress window as the program shows it: its native window and where its "Cancelar" stands
// in it, written by the program's thread as the window is shown, read by the hand's thread; and
// whether its "Cancelar" has been drawn, for a user clicks a button once it is there to see.
struct ShownProgress : QObject {
    std::atomic<unsigned long> window{0};
    std::atomic<int> buttonX{0}, buttonY{0};
    std::atomic<bool> drawn{false};
    bool hidden = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->objectName() == QLatin1String("frmExportando"))
            hidden = true;
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("cmdCancelar") &&
            static_cast<QWidget*>(watched)->window()->objectName() == QLatin1String("frmExportando"))
            drawn = true;
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("frmExportando")) {
            auto* w = static_cast<QWidget*>(watched);
            if (auto* button = w->findChild<QPushButton*>(QStringLiteral("cmdCancelar"))) {
                const QPoint centre = button->mapTo(w, button->rect().center());
                buttonX = centre.x();
                buttonY = centre.y();
            }
            window = w->winId();
        }
        return false;
    }
};

enum class Stop { None, Click, Escape };

// The user's hand on its own thread: once the X server shows the progress window and the open has
// done `share` of the work of a whole open, it clicks "Cancelar" (or presses Escape once the window
// has the keys), and notes the open's work at that moment.
struct Hand {
    Stop stop = Stop::None;
    double share = 0;      // of the whole open's work
    double wholeMs = 0;    // the whole open's work
    double workBefore = 0; // the opens' work before this one
    int endedBefore = 0;   // the opens ended before this one
    const ShownProgress* shown = nullptr;

    std::atomic<bool> done{false};
    double workAtStop = -1;
    bool endedBeforeTheMoment = false; // the open was whole before the hand's moment came
    std::string failure;

    void run() {
        struct Stopped {
            std::atomic<bool>& done;
            ~Stopped() { done = true; }
        } stopped{done};
        if (stop == Stop::None) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFramed);
        const auto openEnded = [&] { return wordproc::openWorksEnded() > endedBefore; };
        // Waits for `ready`; false, with what never came, when the open ends first or the wait
        // passes the server's time.
        const auto until = [&](auto&& ready, const char* what) {
            while (!ready()) {
                if (openEnded() || std::chrono::steady_clock::now() > deadline) {
                    endedBeforeTheMoment = openEnded();
                    failure = std::string(openEnded() ? "the open ended before " : "never: ") + what;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
        realinput::Place inside;
        if (!until([&] { return shown->window != 0; }, "the progress window came up")) return;
        const unsigned long window = shown->window;
        // The window comes up on the X server before the program draws it: under load its first
        // drawing may take a good part of a second, while the open goes on, and no user clicks a
        // button before it is there.
        if (!until([&] { return realinput::placeOf(window, inside); },
                   "the X server showed the progress window") ||
            !until([&] { return shown->drawn.load(); }, "the program drew the progress window") ||
            !until([&] { return wordproc::openWorkMs() - workBefore >= share * wholeMs; }, "its moment"))
            return;
        if (stop == Stop::Click) {
            // Aimed again should the window manager move the window meanwhile.
            for (realinput::Place now{};
                 realinput::placeOf(window, now) && (now.x != inside.x || now.y != inside.y);)
                inside = now;
            realinput::moveTo(inside.x + shown->buttonX, inside.y + shown->buttonY);
            if (!until([&] { return realinput::pointerOver(window); },
                       "the pointer came over the progress window"))
                return;
            realinput::leftClick();
        } else {
            if (!until([&] { return realinput::holdsFocus(window); }, "the progress window had the keys"))
                return;
            realinput::key("Escape");
        }
        realinput::sync();
        workAtStop = wordproc::openWorkMs();
    }
};

struct Kind {
    // Moments of the click, as shares of the whole open's work, and the most of that work the
    // open may do after the click.
    std::vector<double> moments;
    double afterAtMost;
    // Most of the open is one step that cannot be stopped once begun (Qt's import of a web page).
    // In the build with memory checks the program's own steps are checked and slowed, Qt's are
    // not, and the share of that step, and so of what may be read after a click, is not the
    // normal build's: there only that nothing opens is checked.
    bool mostlyUnstoppable = false;
};

class OpenCancel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop::onX11())
            GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        editor::EditorWindow::setCommandLine(QString());
        frame = new editor::EditorWindow;
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, kFramed));
        letter = frame->ActiveForm();
        ASSERT_TRUE(letter);
        letter->WpTextControl1()->setText(QStringLiteral("Intimo a usted"));
        qApp->installEventFilter(&shown);
        // Every open shows its progress at once.
        wordproc::WpExportProgress::setDelays(0, 0);
    }
    void TearDown() override {
        wordproc::WpExportProgress::setDelays(500, 2000);
        qApp->removeEventFilter(&shown);
        if (frame) {
            for (editor::DocumentWindow* d : frame->documents())
                d->DirtyFlag = false;
            frame->close();
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        report::Reports::reset();
    }

    // Opens `path` as the user does, with Ctrl+O in the editor (the file dialog answers with it),
    // the hand stopping it as asked; returns the open's work after the stop (the whole open's work
    // when it is not stopped), -1 when the open could not be followed. An open that ended whole
    // before the hand's moment came returns -2, its work in `wholeSeen`.
    double open(const QString& path, Stop stop, double share, double wholeMs, std::string* failure,
                double* wholeSeen = nullptr) {
        if (!desktop::holdsTheKeys(frame)) {
            *failure = "the editor never had the keys";
            return -1;
        }
        shown.window = 0;
        shown.drawn = false;
        shown.hidden = false;
        Hand hand;
        hand.stop = stop;
        hand.share = share;
        hand.wholeMs = wholeMs;
        hand.shown = &shown;
        hand.workBefore = wordproc::openWorkMs();
        hand.endedBefore = wordproc::openWorksEnded();
        host::FileDialogs::scriptAnswers({path});
        realinput::key("o", true);
        std::thread thread(&Hand::run, &hand);
        // The open runs inside the key's handling, called from this wait: the wait looks again once
        // the open has returned.
        const bool over =
            QTest::qWaitFor([&] { return hand.done && shown.window != 0 && shown.hidden; }, kFramed);
        thread.join();
        if (over && hand.endedBeforeTheMoment && wholeSeen &&
            QTest::qWaitFor([&] { return wordproc::openWorksEnded() > hand.endedBefore; }, kFramed)) {
            *wholeSeen = wordproc::openWorkMs() - hand.workBefore;
            *failure = hand.failure;
            return -2;
        }
        if (!over || !hand.failure.empty()) {
            *failure = hand.failure.empty()
                           ? (shown.window ? "the open never ended" : "no progress window came up")
                           : hand.failure;
            for (const auto& said : host::MessageBoxes::shown())
                *failure += "; said: " + said.text.toStdString();
            return -1;
        }
        // The reading left behind ends on its own, at its next step.
        if (!QTest::qWaitFor([&] { return wordproc::openWorksEnded() > hand.endedBefore; }, kFramed)) {
            *failure = "the open's reading never ended";
            return -1;
        }
        return wordproc::openWorkMs() - (stop == Stop::None ? hand.workBefore : hand.workAtStop);
    }

    // Closes, unsaved, whatever opened beside the letter, and forgets what was said; false when
    // something stays open.
    bool closeAllButTheLetter() {
        for (editor::DocumentWindow* d : frame->documents())
            if (d != letter) {
                d->DirtyFlag = false;
                d->parentWidget()->close();
            }
        const bool closed = QTest::qWaitFor([&] { return frame->documents().size() == 1; }, kFramed);
        host::MessageBoxes::clearShown();
        return closed;
    }

    void cancelsAtEveryMoment(const QString& name, const QByteArray& bytes, const Kind& kind) {
        const QString path = QDir(firm.dir.path()).filePath(name);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // The whole open, to its end, twice: the document is there. One core of a shared machine
        // may run the same work half as slow again as the others; the whole is the least of the two.
        std::string failure;
        double whole = 0;
        for (int run = 0; run < 2; ++run) {
            const double ms = open(path, Stop::None, 0, 0, &failure);
            ASSERT_GE(ms, 0) << failure;
            whole = run == 0 ? ms : std::min(whole, ms);
            ASSERT_EQ(frame->documents().size(), 2) << "the document did not open";
            editor::DocumentWindow* opened = frame->ActiveForm();
            ASSERT_NE(opened, letter);
            ASSERT_TRUE(opened->WpTextControl1()->text().contains(QStringLiteral("Fin de")));
            opened->DirtyFlag = false;
            opened->parentWidget()->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return frame->documents().size() == 1; }, kFramed));
        }
        host::MessageBoxes::clearShown();
        // In the build with memory checks, beside other such tests, the screen's thread may take a
        // tenth of a second or two to be given the processor and take the click, while the reading
        // goes on: up to a third of a whole open there. An open that went on past the click reads
        // what was left, all of it at the first moment.
        const double afterAtMost = testtime::kChecked ? std::max(kind.afterAtMost, 0.4) : kind.afterAtMost;
        std::vector<std::pair<Stop, double>> stops;
        for (double moment : kind.moments)
            stops.emplace_back(Stop::Click, moment);
        stops.emplace_back(Stop::Escape, kind.moments.front());
        for (const auto& [stop, moment] : stops) {
            const std::string how = std::string(stop == Stop::Click ? "Cancelar clicked" : "Escape pressed") +
                                    " at " + std::to_string(int(moment * 100)) + "% of the open of " +
                                    name.toStdString();
            // The same open's work varies from one open to the next (a build with memory checks
            // pays for fresh pages in its first opens and reuses them later, its work down to 40 %
            // of the first): an open that came to its end before the hand's moment was a whole
            // open that took less, and the least whole open seen is the whole the moment is
            // taken of; the stop is then tried again.
            double after = -1;
            for (int attempt = 0; attempt < 4; ++attempt) {
                double wholeSeen = 0;
                after = open(path, stop, moment, whole, &failure, &wholeSeen);
                if (after != -2) break;
                ASSERT_LT(wholeSeen, whole) << how << ": " << failure;
                whole = wholeSeen;
                ASSERT_TRUE(closeAllButTheLetter()) << how;
            }
            ASSERT_GE(after, 0) << how << ": " << failure;
            EXPECT_EQ(frame->documents().size(), 1) << how << ": the document opened all the same";
            EXPECT_EQ(frame->ActiveForm(), letter) << how << ": the letter is no longer in front";
            EXPECT_EQ(letter->WpTextControl1()->text(), QStringLiteral("Intimo a usted")) << how;
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
                << how << ": " << host::MessageBoxes::shown().value(0).text.toStdString();
            if (!(testtime::kChecked && kind.mostlyUnstoppable)) {
                EXPECT_LE(after, afterAtMost * whole)
                    << how << ": the open read on for " << int(after) << " ms of the processor after it, of "
                    << int(whole) << " ms that the whole open takes";
            }
            ASSERT_TRUE(closeAllButTheLetter()) << how;
        }
    }

    TestFirm firm;
    QPointer<editor::EditorWindow> frame;
    editor::DocumentWindow* letter = nullptr;
    ShownProgress shown;
};

// Readers that ask at each paragraph whether to go on: stopped anywhere, they read a small part
// more; one that went on would read what was left, half the whole at the latest click.
const Kind kParagraphs{{0.0, 0.25, 0.5}, 0.15};
const int kJudgment = testtime::kChecked ? 8000 : 30000;

} // namespace

TEST_F(OpenCancel, AWordJudgment) {
    cancelsAtEveryMoment(QStringLiteral("Sentencia.docx"), judgmentDocx(kJudgment), kParagraphs);
}

TEST_F(OpenCancel, AnRtfJudgment) {
    cancelsAtEveryMoment(QStringLiteral("Sentencia.rtf"), judgmentRtf(kJudgment), kParagraphs);
}

TEST_F(OpenCancel, AJudgmentOfTheEditorsOwn) {
    cancelsAtEveryMoment(QStringLiteral("Sentencia.txm"), judgmentNative(kJudgment), kParagraphs);
}

// Qt's importer of web pages, and its layout of one long table, cannot be stopped once begun: the
// open stops as the one it is in ends, each up to half the whole open of a court's listing. One
// that went on would read nine tenths of the whole or more after these clicks.
TEST_F(OpenCancel, ACourtsListingSavedAsAWebPage) {
    cancelsAtEveryMoment(QStringLiteral("Listado.htm"),
                         wptest::courtListing(testtime::kChecked ? 400 : 1500, wptest::CourtRows::Ids),
                         Kind{{0.0, 0.1}, 0.75, true});
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
