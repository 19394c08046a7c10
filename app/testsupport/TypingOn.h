#pragma once
// A user who types on without looking up: clicks and keys are made one at a time from the event
// loop, each key going to whatever has the keyboard at that moment, so that a box that comes up
// meanwhile, and runs its own loop, gets what the user does there, as it would at the desk. Each
// step is set going before the one before it runs: a box's loop does not hold the hands up.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace app::testing {

class TypingOn {
public:
    // A left click at `at` in `w` (its middle when no point is given), as the window system hands
    // it: a window that a box blocks does not get it.
    void click(QWidget* w, std::optional<QPoint> at = std::nullopt) {
        steps_ << [w = QPointer<QWidget>(w), at] {
            if (w) QTest::mouseClick(w, Qt::LeftButton, {}, at.value_or(w->rect().center()));
        };
    }
    // A key, to whatever has the keyboard.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        steps_ << [k, mods] {
            if (QWidget* w = QApplication::focusWidget()) QTest::keyClick(w, k, mods);
        };
    }
    // Each character a key of its own (ASCII), to whatever has the keyboard then.
    void keys(const QString& text) {
        for (const QChar c : text)
            steps_ << [c] {
                if (QWidget* w = QApplication::focusWidget()) QTest::keyClick(w, char(c.unicode()));
            };
    }
    // A look at the screen between two steps.
    void then(std::function<void()> look) { steps_ << std::move(look); }

    // Makes every step; true when all were made within `timeoutMs`. A box still waiting for an
    // answer once the last step is made (or the time is up) is put away, so that the test goes on
    // to say what it saw; steps not made by then are dropped.
    [[nodiscard]] bool run(QObject* context, int timeoutMs = 20000) {
        struct Hands {
            QList<std::function<void()>> steps;
            qsizetype made = 0;
            int making = 0; // steps under way: one that brought a box up runs until it goes
            std::function<void(const std::shared_ptr<Hands>&, qsizetype)> act;
        };
        auto hands = std::make_shared<Hands>();
        hands->steps = std::exchange(steps_, {});
        hands->act = [context](const std::shared_ptr<Hands>& h, qsizetype step) {
            if (step >= h->steps.size()) return;
            const bool last = step + 1 == h->steps.size();
            if (!last) QTimer::singleShot(5, context, [h, step] { h->act(h, step + 1); });
            const auto make = h->steps[step];
            ++h->making;
            make();
            --h->making;
            h->made = std::max(h->made, step + 1);
            if (last) QTimer::singleShot(0, context, &TypingOn::putAwayWaitingBoxes);
        };
        QTimer timeUp;
        timeUp.setSingleShot(true);
        QObject::connect(&timeUp, &QTimer::timeout, [&hands] {
            hands->steps.clear();
            putAwayWaitingBoxes();
        });
        timeUp.start(timeoutMs);
        const qsizetype all = hands->steps.size();
        hands->act(hands, 0);
        const bool finished = QTest::qWaitFor(
            [&hands, all] { return hands->made == all && hands->making == 0; }, timeoutMs + 5000);
        timeUp.stop();
        hands->steps.clear();
        putAwayWaitingBoxes();
        return finished && all > 0;
    }

private:
    static void putAwayWaitingBoxes() {
        for (int i = 0; i < 10; ++i)
            if (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
    }

    QList<std::function<void()>> steps_;
};

} // namespace app::testing
