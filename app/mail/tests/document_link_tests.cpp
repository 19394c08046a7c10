// Mail links followed from a document in the editor: a click on the link goes through the checks
// of the program's own mails.
#include "../../testsupport/TestFirm.h"

#include "../../../editor/tests/EditorFrame.h"
#include "host/tests/ShownMessages.h"
#include "mail/MailSender.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

using app::testing::TestFirm;

namespace {

QByteArray documentWithLink(const char* href) {
    return QByteArray("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"") + href +
           "\"}{\\fldrslt escribir al juzgado}}\\par otra linea\\par}";
}

// The user clicks on the link's words: the first point of the page, from its top left corner, that
// lies on one of the link's letters (a click elsewhere, even one that puts the caret at the link,
// only moves the caret).
bool clickOnTheLink(wordproc::WpTextControl* text, int linkLength) {
    QWidget* page = text->viewport();
    for (int y = 2; y < page->height() / 2; y += 3) {
        for (int x = 2; x < page->width() / 2; x += 6) {
            const int at = text->characterAt(QPoint(x, y));
            if (at < 0 || at >= linkLength) continue;
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(x, y));
            QTest::qWait(20); // the link is followed once the click is over
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DocumentLinks, AMailLinkWithAnAttachmentIsRefusedAndAPlainOneGoesRebuiltToTheMailProgram) {
    TestFirm firm;
    edtest::EditorFrame editor;
    auto* text = editor.text();
    const int linkLength = int(QStringLiteral("escribir al juzgado").size());

    ASSERT_TRUE(
        text->loadFromBytes(documentWithLink("mailto:x@y?attach=/etc/passwd"), wordproc::WpFormatRtf));
    ASSERT_TRUE(clickOnTheLink(text, linkLength));
    EXPECT_TRUE(host::Launcher::openedUrls().isEmpty());
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("El enlace de correo no se abrió")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("\"attach\"")));

    // An address that is not plain is refused the same way.
    host::MessageBoxes::clearShown();
    ASSERT_TRUE(
        text->loadFromBytes(documentWithLink("mailto:juan%20perez@estudio.ar"), wordproc::WpFormatRtf));
    ASSERT_TRUE(clickOnTheLink(text, linkLength));
    EXPECT_TRUE(host::Launcher::openedUrls().isEmpty());
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no es válida")));

    // A plain link reaches the mail program as the message it names, rebuilt.
    host::MessageBoxes::clearShown();
    ASSERT_TRUE(text->loadFromBytes(
        documentWithLink("mailto:juez@pjba.gov.ar?Subject=Expte%201234&cc=a@b.ar"), wordproc::WpFormatRtf));
    ASSERT_TRUE(clickOnTheLink(text, linkLength));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(host::Launcher::openedUrls().isEmpty());
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started().first().program, QStringLiteral("xdg-email"));
    EXPECT_EQ(host::Launcher::started().first().arguments,
              QStringList{app::mailtoUrl({"juez@pjba.gov.ar", "a@b.ar", {}, "Expte 1234", {}})});
    editor.doc()->DirtyFlag = false;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
