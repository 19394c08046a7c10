// Text is text: a name, a path or a line that came from the firm's file, a claim or the settings is
// drawn as the characters it is wherever the program shows it (a label, a box, a note, a tip, an
// input box), whatever markup it holds; a picture that markup names is never read to be drawn.
// Markup is drawn only where the program set a label to rich text itself.

#include "host/PlainLabels.h"
#include "host/Services.h"
#include "host/tests/MarkupBait.h"
#include "host/tests/TestTime.h"

#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

namespace {

int argc = 1;

using markupbait::expectShownAsText;

TEST(PlainText, EveryLabelBoxNoteAndTipShowsWhatItHoldsAsTheCharactersItIs) {
    QApplication app(argc, nullptr);
    markupbait::Bait bait;
    ASSERT_TRUE(bait.ready());
    const QString text = bait.text();
    QWidget window;
    window.resize(600, 400);
    window.show();
    const markupbait::BoxLooker boxes(text);
    host::MessageBoxes::setScripted(false);
    struct Case {
        const char* what;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"a label made with the text",
         [&] {
             auto* label = new QLabel(text, &window);
             label->show();
             QApplication::processEvents();
             expectShownAsText(label, text);
         }},
        {"a label measured before it shows",
         [&] {
             auto* label = new QLabel(&window);
             label->setText(text);
             label->adjustSize();
             label->show();
             expectShownAsText(label, text);
         }},
        {"a label asked its size before it shows (a layout)",
         [&] {
             auto* label = new QLabel(text, &window);
             (void)label->sizeHint();
             (void)label->heightForWidth(200);
             expectShownAsText(label, text);
         }},
        {"a label given the text while it shows",
         [&] {
             auto* label = new QLabel(QStringLiteral("antes"), &window);
             label->show();
             QApplication::processEvents();
             label->setText(text);
             QApplication::processEvents();
             expectShownAsText(label, text);
         }},
        {"a tip",
         [&] {
             QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), text, &window);
             QApplication::processEvents();
             QWidget* tip = nullptr;
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
             ASSERT_NE(tip, nullptr) << "no tip showed";
             expectShownAsText(tip, text);
             QToolTip::hideText();
         }},
        {"a message", [&] { (void)host::MessageBoxes::show(text, host::vbExclamation, QString(), &window); }},
        {"a message titled with the text",
         [&] { (void)host::MessageBoxes::show(text, host::vbInformation, text, &window); }},
        {"an input box's prompt", [&] { (void)host::InputBoxes::ask(text, QString(), QString(), &window); }},
        {"a note beside a box",
         [&] {
             auto* box = new QWidget(&window);
             box->setGeometry(10, 10, 100, 20);
             box->show();
             host::MessageBoxes::showBeside(box, text, host::vbExclamation, text);
             QApplication::processEvents();
             QWidget* note = host::MessageBoxes::shownBeside(box);
             ASSERT_NE(note, nullptr);
             // The note draws its own markup (a title in bold, lines broken), every value escaped.
             bool holds = false;
             for (const QLabel* label : note->findChildren<const QLabel*>())
                 holds = holds || label->text().contains(text.toHtmlEscaped());
             EXPECT_TRUE(holds) << "the note does not show the text as it is";
             host::MessageBoxes::hideBeside(box);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testtime::ModalGuard guard;
        c.show();
        QApplication::processEvents();
        EXPECT_FALSE(bait.pictureRead()) << "the picture the text names was read to draw it: the text was "
                                            "taken for markup";
    }
    EXPECT_EQ(boxes.looked(), 3) << "a box did not come up";
    host::MessageBoxes::setScripted(true);

    // A label the program sets to rich text itself draws its markup.
    QLabel own(&window);
    own.setTextFormat(Qt::RichText);
    own.setText(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
    own.show();
    QApplication::processEvents();
    EXPECT_EQ(own.textFormat(), Qt::RichText);
}

// A label whose text is set and measured before it is first polished is made plain by the program
// where it does so (host::keepPlain); one set to rich text stays so.
TEST(PlainText, KeepPlainLeavesTheProgramsOwnRichText) {
    QApplication app(argc, nullptr);
    QLabel guessing;
    host::keepPlain(&guessing);
    EXPECT_EQ(guessing.textFormat(), Qt::PlainText);
    QLabel rich;
    rich.setTextFormat(Qt::RichText);
    host::keepPlain(&rich);
    EXPECT_EQ(rich.textFormat(), Qt::RichText);
}

} // namespace
