// Lines pasted into a one-line box on a desktop with a window manager: another program owns the
// clipboard (a letter's lines copied there), and the user clicks into each kind of one-line box of
// the program and presses Ctrl+V on the real keyboard. Each box shows and holds the lines as one
// line, each line break between them a space and the one after the last none, as every window has
// it. Skipped on any other platform.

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

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kOwnTheClipboard) == 0) return ownTheClipboard(argc, argv);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
