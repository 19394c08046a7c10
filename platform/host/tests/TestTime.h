#pragma once
// How long a test waits for an event, and the guard that ends a modal step that lost its event:
// one bound for every test, offscreen or on a desktop. Only a fault waits this long, so it is
// generous: a window manager, or a program's loop, on a machine busy with builds can take many
// seconds over what a quiet one does at once.

#include "CheckedBuild.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <source_location>

namespace testtime {

constexpr int kServerTime = 30000;

// Armed as a modal window comes up, before the step that answers it presses the key that may open
// another over it: once `ms` have passed, whatever still stands modal over `dialog`, and `dialog`,
// are closed and the test fails where the guard was armed, instead of hanging until ctest's limit.
inline void guardModal(QWidget* dialog, int ms = kServerTime,
                       std::source_location where = std::source_location::current()) {
    QTimer::singleShot(ms, dialog, [dialog, ms, where] {
        if (!dialog->isVisible()) return;
        for (int i = 0; i < 10; ++i) {
            QWidget* over = QApplication::activeModalWidget();
            if (!over || over == dialog) break;
            if (auto* question = qobject_cast<QDialog*>(over))
                question->reject();
            else
                over->close();
        }
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "a modal " << dialog->metaObject()->className() << " still stood after " << ms << " ms";
    });
}

// Armed before a step whose key may open modal windows (a dialog, a question over it or one that
// follows it): should any modal window still stand once `ms` have passed, every one is closed and
// the test fails where the guard was armed, instead of hanging until ctest's limit. The guard goes
// with its scope.
class ModalGuard {
public:
    explicit ModalGuard(int ms = kServerTime, std::source_location where = std::source_location::current()) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [ms, where] {
            QString stood;
            for (int i = 0; i < 10; ++i) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) break;
                stood += QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ');
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            if (!stood.isEmpty())
                ADD_FAILURE_AT(where.file_name(), int(where.line()))
                    << "modal windows still stood after " << ms << " ms: " << stood.toStdString();
        });
        timer_.start(ms);
    }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

private:
    QTimer timer_;
};

} // namespace testtime
