// Lines pasted into a one-line box on a desktop with a window manager: another program owns the
// clipboard (a letter's lines copied there), and the user clicks into each kind of one-line box of
// the program and presses Ctrl+V on the real keyboard. Each box shows and holds the lines as one
// line, each line break between them a space and the one after the last none, as every window has
// it. And a box the program fills never asks the clipboard: another program that owns it and never
// answers (busy, or waiting on this one) is asked nothing while a window fills its boxes. Skipped
// on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "XPText.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/OneLineBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QString kCopied = QStringLiteral("Pérez\nGarcía de la Peña\n");
const char kOwnTheClipboard[] = "--own-the-clipboard";

// The program that copied the lines: this test program started again, owning the clipboard until
// its input closes.
int ownTheClipboard(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QGuiApplication::clipboard()->setText(kCopied);
    std::puts("copied");
    std::fflush(stdout);
    QSocketNotifier closed(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
    return application.exec();
}

const char kOwnItSilently[] = "--own-the-clipboard-silently";

// A program that owns the clipboard and the selection and never answers a question about them: it
// leaves each asker waiting, and tells how many questions it got ("told N") whenever its input
// asks ("?"), until its input closes.
int ownTheClipboardSilently() {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char clipboardName[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* clipboard =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof clipboardName - 1, clipboardName), nullptr);
    if (!clipboard) return 2;
    for (const xcb_atom_t selection : {clipboard->atom, xcb_atom_t(XCB_ATOM_PRIMARY)})
        xcb_set_selection_owner(x, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, clipboard->atom), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    std::free(clipboard);
    if (!owns) return 2;
    std::puts("owned");
    std::fflush(stdout);
    int asked = 0;
    pollfd watched[2] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {fileno(stdin), POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST) ++asked;
            std::free(event);
        }
        if (xcb_connection_has_error(x)) return 3;
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents) {
            char question[64];
            const ssize_t n = read(fileno(stdin), question, sizeof question);
            if (n <= 0) break;
            // The questions the server sent before this one came are in hand by now.
            while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
                if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST) ++asked;
                std::free(event);
            }
            std::printf("told %d\n", asked);
            std::fflush(stdout);
        }
    }
    xcb_disconnect(x);
    return 0;
}

// Counts the button releases a widget has seen: keys are typed only once the program has had the
// user's click, as a window manager may hold a press while keys go straight through.
struct Releases : QObject {
    int seen = 0;
    explicit Releases(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) ++seen;
        return false;
    }
};

struct BoxKind {
    const char* name;
    std::function<QLineEdit*(QWidget*)> make; // the line the user types into
};

const BoxKind kBoxKinds[] = {
    {"themed text box",
     [](QWidget* w) {
         auto* box = new qkxp::XPText(w);
         box->setText(QString());
         return box->innerEdit();
     }},
    {"text box", [](QWidget* w) { return static_cast<QLineEdit*>(new widgets::TextBox(w)); }},
    {"data list", [](QWidget* w) { return (new widgets::DataCombo(w))->lineEdit(); }},
    {"plain line", [](QWidget* w) { return new QLineEdit(w); }},
};

} // namespace

TEST(OneLinePasteOnTheDesktop, LinesPastedFromAnotherProgramComeInAsOneLine) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    widgets::keepBoxesOnOneLine(); // as the program's windows have it
    QProcess copier;
    copier.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOwnTheClipboard)});
    ASSERT_TRUE(copier.waitForReadyRead(desktop::kServerTime)) << "the program that copies never started";
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::clipboard()->text() == kCopied; }, desktop::kServerTime))
        << "the clipboard never held the lines copied";

    QWidget window;
    window.setObjectName(QStringLiteral("boxes"));
    auto* layout = new QVBoxLayout(&window);
    std::vector<std::pair<const char*, QLineEdit*>> boxes;
    for (const BoxKind& kind : kBoxKinds) {
        QLineEdit* line = kind.make(&window);
        line->setObjectName(QString::fromLatin1(kind.name));
        QWidget* outer = line;
        while (outer->parentWidget() != &window)
            outer = outer->parentWidget();
        outer->setMinimumSize(360, 28);
        layout->addWidget(outer);
        boxes.emplace_back(kind.name, line);
    }
    window.show();
    ASSERT_TRUE(desktop::shownWhereQtHasIt(&window));
    for (const auto& [name, line] : boxes) {
        SCOPED_TRACE(name);
        Releases releases(line);
        ASSERT_TRUE(desktop::click(line));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return releases.seen > 0 && line->hasFocus(); }, desktop::kServerTime))
            << "the click never reached the box";
        ASSERT_TRUE(desktop::holdsTheKeys(&window));
        realinput::key("v", true);
        realinput::sync();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !line->text().isEmpty(); }, desktop::kServerTime))
            << "nothing was pasted";
        // The break after the last line copied leaves no blank at the end.
        EXPECT_EQ(line->text().toStdString(), "Pérez García de la Peña");
    }
    copier.closeWriteChannel();
    EXPECT_TRUE(copier.waitForFinished(desktop::kServerTime));
}

// A window fills its one-line boxes (built, shown, and as its user moves to another row) while
// another program owns the clipboard and never answers: nothing asks that program anything, so the
// window neither waits on it nor hangs (a second program started from the first hung building its
// main window, each box waiting seconds for the clipboard). The user's own paste does ask it.
TEST(OneLinePasteOnTheDesktop, ABoxTheProgramFillsNeverAsksTheClipboard) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server";
    widgets::keepBoxesOnOneLine();
    QProcess owner;
    owner.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOwnItSilently)});
    ASSERT_TRUE(owner.waitForReadyRead(desktop::kServerTime))
        << "the program that owns the clipboard never started";
    ASSERT_EQ(owner.readLine().trimmed(), "owned") << owner.readAllStandardError().toStdString();
    // The questions the owner got so far.
    const auto asked = [&owner]() -> int {
        owner.write("?\n");
        while (owner.waitForReadyRead(desktop::kServerTime))
            if (owner.canReadLine()) {
                const QByteArray told = owner.readLine().trimmed();
                if (told.startsWith("told ")) return told.mid(5).toInt();
            }
        return -1;
    };

    // Texts the program writes that look like a paste (blanks at their ends, several lines).
    const QStringList filled = {QStringLiteral(" Pérez García "), QStringLiteral("Calle 7\nN.º 1234 "),
                                QStringLiteral("  "), QStringLiteral("Juzgado Civil 2\n")};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<std::pair<const char*, QLineEdit*>> boxes;
    for (const BoxKind& kind : kBoxKinds) {
        QLineEdit* line = kind.make(&window);
        QWidget* outer = line;
        while (outer->parentWidget() != &window)
            outer = outer->parentWidget();
        layout->addWidget(outer);
        boxes.emplace_back(kind.name, line);
    }
    // Another box holds the user: the window's boxes are filled by the program.
    auto* grid = new QLineEdit(&window);
    layout->addWidget(grid);
    // Each way of filling is followed by a look at the owner's count: a box that asks waits on the
    // owner for as long as the toolkit waits for an answer, and the test stops at the first one
    // instead of waiting through every box.
    const auto fillEvery = [&](const char* when) -> ::testing::AssertionResult {
        for (const auto& [name, line] : boxes)
            for (const QString& text : filled) {
                for (const auto& [how, fill] :
                     std::initializer_list<std::pair<const char*, std::function<void()>>>{
                         {"set", [&, line = line] { line->setText(text); }},
                         {"emptied", [&, line = line] { line->setText(QString()); }},
                         {"inserted", [&, line = line] { line->insert(text); }}}) {
                    fill();
                    if (const int n = asked(); n != 0)
                        return ::testing::AssertionFailure()
                               << "the " << name << ", its text " << how << " by the program " << when
                               << ", asked the clipboard's owner (" << n << " questions)";
                }
            }
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(fillEvery("as its window was built"));
    window.show();
    ASSERT_TRUE(desktop::shownWhereQtHasIt(&window));
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, desktop::kServerTime));
    ASSERT_TRUE(fillEvery("as the user moved to another row"));
    for (const auto& [name, line] : boxes)
        EXPECT_EQ(line->text(), QStringLiteral("Juzgado Civil 2 ")) << name;
    QApplication::processEvents();
    EXPECT_EQ(asked(), 0) << "a box the program filled asked the clipboard's owner";

    // The measure sees a question: asked as a paste asks, the owner is asked (and never answers).
    (void)QApplication::clipboard()->text();
    EXPECT_GT(asked(), 0) << "the owner of the clipboard was never asked, even for a paste";
    owner.closeWriteChannel();
    EXPECT_TRUE(owner.waitForFinished(desktop::kServerTime));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kOwnTheClipboard) == 0) return ownTheClipboard(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kOwnItSilently) == 0) return ownTheClipboardSilently();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
