#pragma once
// The editor's frame opened for a test with a new document, and closed afterwards without its
// questions (every document marked unchanged), its deferred deletions run and the reports reset.

#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "report/Reports.h"
#include "wordproc/WpTextControl.h"
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

namespace app {
void registerEditor();
}

namespace edtest {

// A file the test writes whole (a document as another program left it), and reads back.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct EditorFrame {
    struct Options {
        bool registerCommands = false; // the editor's module commands, before the frame opens
        bool expectFrameGone = false;  // closing the frame must delete it
    };
    EditorFrame() : EditorFrame(Options{}) {}
    explicit EditorFrame(Options options) : expectFrameGone_(options.expectFrameGone) {
        if (options.registerCommands) app::registerEditor();
        editor::EditorWindow::setCommandLine(QString());
        frame = new editor::EditorWindow;
        frame->show();
        QApplication::processEvents();
    }
    ~EditorFrame() {
        if (frame) {
            for (editor::DocumentWindow* c : frame->documents())
                c->DirtyFlag = false;
            frame->close();
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the frame goes away
        if (expectFrameGone_) {
            EXPECT_TRUE(frame.isNull());
        }
        report::Reports::reset();
    }
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    editor::DocumentWindow* doc() const { return frame->ActiveForm(); }
    wordproc::WpTextControl* text() const { return doc()->WpTextControl1(); }

    QPointer<editor::EditorWindow> frame;

private:
    bool expectFrameGone_;
};

} // namespace edtest
