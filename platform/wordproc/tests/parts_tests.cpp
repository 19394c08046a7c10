// The parts of a document besides its body text, edited in the control on the offscreen platform:
// typing in headers and footers, text frames, section breaks and pictures, and what of them
// survives a save and a load in each of the control's own formats.

#include "host/Services.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpTextControl.h"

#include "TestDocs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

class PartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        control.resize(900, 700);
    }
    WpTextControl control;
};

bool firstCharBold(const QTextDocument* doc) {
    const QTextBlock b = doc->begin();
    return b.isValid() && b.begin() != b.end() &&
           b.begin().fragment().charFormat().fontWeight() >= QFont::Bold;
}

// Typing that QTest's key tables do not cover (accented letters).
void type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

struct Format {
    int code;
    const char* name;
};
const Format kFormats[] = {{WpFormatRtf, "RTF"}, {WpFormatNative, "txm"}, {WpFormatDocx, "DOCX"}};

} // namespace

// A failure that compares page set-ups shows them as their values, not as the bytes of the object
// ("52-byte object <82-2E 00-00 ...>").
TEST(PageSetup, AFailureShowsItAsItsValues) {
    WpPageSetup legal;
    legal.width = 12240;
    legal.height = 20160;
    legal.landscape = true;
    legal.marginL = 1701;
    legal.titlePage = true;
    legal.columns = 2;
    legal.columnGap = 360;
    legal.pageStart = 5;
    legal.pageFormat = WpPageLowerRoman;
    EXPECT_EQ(::testing::PrintToString(legal),
              "paper 12240x20160 twips, landscape, margins left 1701, top 1440, right 1440, bottom 1440, "
              "header at 720, footer at 720, a first page of its own, 2 columns 360 apart, numbered from 5 "
              "as i, ii, iii");
    EXPECT_EQ(::testing::PrintToString(WpPageSetup{}),
              "paper 12240x15840 twips, portrait, margins left 1440, top 1440, right 1440, bottom 1440, "
              "header at 720, footer at 720, one header and footer for every page, 1 column 720 apart, "
              "numbered on as 1, 2, 3");
}

TEST_F(PartsTest, TypingInHeadersAndFootersAndReadingThemBack) {
    control.show();
    control.setText(QStringLiteral("Cuerpo"));
    control.setFocus();
    QSignalSpy entered(&control, &WpTextControl::headerFooterEntered);
    QSignalSpy left(&control, &WpTextControl::headerFooterLeft);
    QSignalSpy changed(&control, &WpTextControl::changed);

    // Entering a header the document does not have adds it and puts the caret there.
    ASSERT_TRUE(control.headerFooterActivate(1));
    EXPECT_EQ(control.headerFooterParts(), 1);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.last().at(0).toInt(), 1);
    EXPECT_EQ(control.headerFooterEditing(), 1);
    type(control.viewport(), QStringLiteral("Estudio Pérez"));
    EXPECT_EQ(control.headerFooter(1)->toPlainText(), QStringLiteral("Estudio Pérez"));
    EXPECT_EQ(control.text(), QStringLiteral("Cuerpo"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(control.caretLocation()[2], 13);

    // Formatting, undo and the clipboard act on the header.
    control.setSelStart(0);
    control.setSelLength(7);
    EXPECT_EQ(control.selectedText(), QStringLiteral("Estudio"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    control.mergeCharFormat(bold);
    EXPECT_TRUE(firstCharBold(control.headerFooter(1)));
    ASSERT_TRUE(control.canUndo());
    control.undo();
    EXPECT_FALSE(firstCharBold(control.headerFooter(1)));
    control.redo();
    EXPECT_TRUE(firstCharBold(control.headerFooter(1)));
    control.setSelStart(0);
    control.setSelLength(7);
    control.clip(WpClipCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Estudio"));
    control.setSelStart(100); // the end of the header
    QTest::keyClicks(control.viewport(), QStringLiteral(" - "));
    control.clip(WpClipPaste);
    EXPECT_EQ(control.headerFooter(1)->toPlainText(), QStringLiteral("Estudio Pérez - Estudio"));
    EXPECT_EQ(control.text(), QStringLiteral("Cuerpo"));

    // The switch to the footer keeps the page; Esc leaves for the body where the caret was.
    ASSERT_TRUE(control.headerFooterActivate(4));
    EXPECT_EQ(entered.last().at(0).toInt(), 4);
    EXPECT_EQ(left.count(), 0);
    QTest::keyClicks(control.viewport(), QStringLiteral("Pie"));
    EXPECT_EQ(control.headerFooter(4)->toPlainText(), QStringLiteral("Pie"));
    QTest::keyClick(control.viewport(), Qt::Key_Escape);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.last().at(0).toInt(), 4);
    EXPECT_EQ(control.headerFooterEditing(), 0);
    QTest::keyClicks(control.viewport(), QStringLiteral("!"));
    EXPECT_EQ(control.text(), QStringLiteral("!Cuerpo"));

    for (const Format& f : kFormats) {
        const QByteArray bytes = control.saveToBytes(f.code);
        WpTextControl other;
        ASSERT_TRUE(other.loadFromBytes(bytes, f.code)) << f.name;
        ASSERT_EQ(other.headerFooterParts(), 5) << f.name;
        EXPECT_EQ(other.headerFooter(1)->toPlainText(), QStringLiteral("Estudio Pérez - Estudio")) << f.name;
        EXPECT_TRUE(firstCharBold(other.headerFooter(1))) << f.name;
        EXPECT_EQ(other.headerFooter(4)->toPlainText(), QStringLiteral("Pie")) << f.name;
        EXPECT_EQ(other.text(), QStringLiteral("!Cuerpo")) << f.name;
    }
}

TEST_F(PartsTest, ClicksEnterAndLeaveHeadersAndFooters) {
    control.show();
    control.setText(QStringLiteral("Primera\fSegunda"));
    control.setHeaderFooterParts(1 | 2 | 4 | 8);
    control.setFocus();
    ASSERT_EQ(control.pageCount(), 2);
    const double h = control.pageHeight() / 15.0;
    QSignalSpy entered(&control, &WpTextControl::headerFooterEntered);
    auto at = [&](double x, double y) {
        control.centerOn(QPointF(x, y));
        QApplication::processEvents();
        return control.mapFromScene(QPointF(x, y));
    };
    // A double click in the top margin of page 2 enters the header every page but the first shows.
    QTest::mouseDClick(control.viewport(), Qt::LeftButton, {}, at(200, h + 40));
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(control.headerFooterEditing(), 1);
    EXPECT_EQ(control.headerFooterEditingPage(), 2);
    QTest::keyClicks(control.viewport(), QStringLiteral("Hoja"));
    EXPECT_EQ(control.headerFooter(1)->toPlainText(), QStringLiteral("Hoja"));
    // A click on the first page's bottom margin moves to the first-page footer.
    QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, at(200, h - 30));
    EXPECT_EQ(control.headerFooterEditing(), 8);
    QTest::keyClicks(control.viewport(), QStringLiteral("Uno"));
    EXPECT_EQ(control.headerFooter(8)->toPlainText(), QStringLiteral("Uno"));
    // A click on the body leaves, and the click places the caret in the body.
    QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, at(200, h + 110));
    EXPECT_EQ(control.headerFooterEditing(), 0);
    QTest::keyClicks(control.viewport(), QStringLiteral("#"));
    EXPECT_TRUE(control.text().contains(QLatin1Char('#')));
    EXPECT_EQ(control.headerFooter(8)->toPlainText(), QStringLiteral("Uno"));

    // The page draws what was typed in the header, also on pages where it is not being edited.
    const QImage page2 = control.renderPageImage(2, 100);
    int dark = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < page2.width(); ++x)
            if (qGray(page2.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(PartsTest, LoadingOrRemovingTheEditedPartEndsItsEditing) {
    control.setText(QStringLiteral("Texto"));
    ASSERT_TRUE(control.headerFooterActivate(2));
    EXPECT_EQ(control.headerFooterParts(), 2);
    EXPECT_EQ(control.headerFooterEditingPage(), 1);
    QSignalSpy left(&control, &WpTextControl::headerFooterLeft);
    control.setHeaderFooterParts(5);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(control.headerFooterEditing(), 0);
    ASSERT_TRUE(control.headerFooterActivate(4));
    ASSERT_TRUE(control.loadFromBytes(wptest::wordPadFixture(), WpFormatRtf));
    EXPECT_EQ(control.headerFooterEditing(), 0);
    EXPECT_EQ(control.editingDocument(), control.document());
    // A cursor of the body given to the control brings the caret back to the body.
    ASSERT_TRUE(control.headerFooterActivate(1));
    control.setTextCursor(QTextCursor(control.document()));
    EXPECT_EQ(control.headerFooterEditing(), 0);
    EXPECT_FALSE(control.headerFooterActivate(16)); // nothing to end
}

TEST_F(PartsTest, TextFramesAreTypedInAndKeptInEveryFormat) {
    control.show();
    control.setText(QStringLiteral("Antes"));
    control.setFocus();
    control.setSelStart(100);
    ASSERT_TRUE(control.textFrameInsert(-1, 1, 0, 0, 2000, 1000, 3, 100, 100, 100, 100));
    EXPECT_NE(control.selectedObject(WpObjectTextFrame), 0);
    EXPECT_EQ(control.selectedObject(WpObjectImage), 0);
    type(control.viewport(), QStringLiteral("Recuadro ñandú"));
    auto s = control.selectedObjectSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind, WpObjectTextFrame);
    EXPECT_EQ(s->width, 2000);
    EXPECT_EQ(s->height, 1000);
    EXPECT_EQ(s->placement, WpPlaceInline);
    // Floating at the right, 0.5 cm from the text round it, in one undo step.
    WpObjectSettings changed = *s;
    changed.placement = WpPlaceRight;
    changed.width = 2835;
    changed.distance = 284;
    ASSERT_TRUE(control.setSelectedObjectSettings(changed));
    s = control.selectedObjectSettings();
    EXPECT_EQ(s->placement, WpPlaceRight);
    EXPECT_EQ(s->width, 2835);
    // Leaving the frame: the caret after it is in no frame.
    QTextCursor after(control.document());
    after.movePosition(QTextCursor::End);
    control.setTextCursor(after);
    EXPECT_EQ(control.selectedObject(WpObjectTextFrame), 0);
    type(control.viewport(), QStringLiteral("Después"));

    for (const Format& f : kFormats) {
        WpTextControl other;
        ASSERT_TRUE(other.loadFromBytes(control.saveToBytes(f.code), f.code)) << f.name;
        const QList<QTextFrame*> frames = other.document()->rootFrame()->childFrames();
        ASSERT_EQ(frames.size(), 1) << f.name;
        ASSERT_TRUE(isTextFrame(frames.first())) << f.name;
        const QTextFrameFormat ff = frames.first()->frameFormat();
        EXPECT_EQ(ff.position(), QTextFrameFormat::FloatRight) << f.name;
        EXPECT_NEAR(ff.width().rawValue() * 15, 2835, 15) << f.name;
        EXPECT_NEAR(ff.height().rawValue() * 15, 1000, 15) << f.name;
        EXPECT_NEAR(ff.margin() * 15, 284, 15) << f.name;
        QTextCursor in(frames.first()->firstCursorPosition());
        in.setPosition(frames.first()->lastPosition(), QTextCursor::KeepAnchor);
        EXPECT_EQ(in.selectedText(), QStringLiteral("Recuadro ñandú")) << f.name;
        EXPECT_TRUE(other.text().startsWith(QStringLiteral("Antes"))) << f.name;
        EXPECT_TRUE(other.text().endsWith(QStringLiteral("Después"))) << f.name;
        // Written again, the frame stays one frame with the same text.
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(other.saveToBytes(f.code), f.code)) << f.name;
        EXPECT_EQ(again.document()->rootFrame()->childFrames().size(), 1) << f.name;
        EXPECT_EQ(again.text(), other.text()) << f.name;
    }
    // The marker lines are a screen aid only.
    control.setShowTextFrameLines(false);
    EXPECT_FALSE(control.showTextFrameLines());
}

TEST_F(PartsTest, SectionBreaksStartANewPageOrLineAndRoundTrip) {
    control.setText(QStringLiteral("Uno\r\nDos\r\nTres"));
    QTextCursor c(control.document());
    c.setPosition(3); // end of "Uno"
    control.setTextCursor(c);
    ASSERT_TRUE(control.addSectionBreak(512, -1));
    EXPECT_EQ(control.pageCount(), 2);
    const int dos = control.document()->toPlainText().indexOf(QStringLiteral("Dos"));
    ASSERT_TRUE(control.addSectionBreak(256, dos + 3));
    EXPECT_EQ(control.pageCount(), 2);
    auto sections = [](const QTextDocument* doc) {
        QList<int> out;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            out.append(b.blockFormat().intProperty(kSectionBreakProperty));
        return out;
    };
    const QList<int> expected = sections(control.document());
    EXPECT_EQ(expected, (QList<int>{0, 512, 0, 256, 0}));
    // One undo takes a break back.
    control.undo();
    EXPECT_EQ(sections(control.document()).count(256), 0);
    control.redo();
    for (const Format& f : kFormats) {
        WpTextControl other;
        ASSERT_TRUE(other.loadFromBytes(control.saveToBytes(f.code), f.code)) << f.name;
        EXPECT_EQ(sections(other.document()), expected) << f.name;
        EXPECT_EQ(other.pageCount(), 2) << f.name;
        EXPECT_EQ(other.text(), control.text()) << f.name;
    }
    // RTF sections as other word processors write them: \sect ends one, \sbknone starts the next
    // on the same page.
    WpTextControl word;
    ASSERT_TRUE(word.loadFromBytes("{\\rtf1\\ansi A\\par\\sect\\sectd\\sbknone B\\par\\sect\\sectd C\\par}",
                                   WpFormatRtf));
    EXPECT_EQ(sections(word.document()), (QList<int>{0, 256, 512}));
    EXPECT_EQ(word.pageCount(), 2);
    // Enter after a break's first paragraph makes no further break; one undo takes the paragraph.
    control.show();
    control.setFocus();
    QTextCursor second(control.document());
    second.setPosition(control.document()->toPlainText().indexOf(QStringLiteral("Dos")) + 3);
    control.setTextCursor(second);
    const int pages = control.pageCount();
    QTest::keyClick(control.viewport(), Qt::Key_Return);
    QTest::keyClicks(control.viewport(), QStringLiteral("x"));
    EXPECT_EQ(control.pageCount(), pages);
    EXPECT_EQ(sections(control.document()).count(512), 1);
    // No sections in headers and footers.
    ASSERT_TRUE(control.headerFooterActivate(1));
    EXPECT_FALSE(control.addSectionBreak(512, -1));
}

TEST_F(PartsTest, PicturesInsertedSelectedAndResized) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("sello.png"));
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wptest::samplePng(120, 60));
    }
    const QString notAPicture = dir.filePath(QStringLiteral("nota.png"));
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no soy una imagen");
    }
    control.show();
    control.setText(QStringLiteral("Firma: "));
    control.setSelStart(100);
    EXPECT_FALSE(control.imageInsert(notAPicture, -1, 1, 0, 0, 100, 100, 3, 100, 100, 100, 100));
    EXPECT_FALSE(control.lastError().isEmpty());
    EXPECT_EQ(control.text(), QStringLiteral("Firma: "));
    ASSERT_TRUE(control.imageInsert(png, -1, 1, 0, 0, 50, 50, 3, 100, 100, 100, 100));
    EXPECT_EQ(control.selectedObject(WpObjectImage), 0); // the caret stands after it

    // A click on the picture selects it.
    QApplication::processEvents();
    const QTextBlock b = control.document()->begin();
    const QTextLine line = b.layout()->lineAt(0);
    const QPointF origin = control.document()->documentLayout()->blockBoundingRect(b).topLeft();
    const QPointF middle(origin.x() + line.cursorToX(7) + 30, origin.y() + line.y() + line.ascent() - 15);
    control.centerOn(middle);
    QApplication::processEvents();
    QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, control.mapFromScene(middle));
    ASSERT_EQ(control.selectedObject(WpObjectImage), 8);
    auto s = control.selectedObjectSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind, WpObjectImage);
    EXPECT_EQ(s->naturalWidth, 1800);
    EXPECT_EQ(s->width, 900);
    EXPECT_EQ(s->height, 450);
    WpObjectSettings bigger = *s;
    bigger.width = 2700;
    bigger.height = 1350;
    ASSERT_TRUE(control.setSelectedObjectSettings(bigger));
    EXPECT_EQ(control.selectedObjectSettings()->width, 2700);
    auto selectPicture = [this] {
        QTextCursor pic(control.document());
        pic.setPosition(7);
        pic.setPosition(8, QTextCursor::KeepAnchor);
        control.setTextCursor(pic);
    };
    control.undo();
    selectPicture();
    ASSERT_TRUE(control.selectedObjectSettings().has_value());
    EXPECT_EQ(control.selectedObjectSettings()->width, 900);
    control.redo();
    for (const Format& f : kFormats) {
        WpTextControl other;
        ASSERT_TRUE(other.loadFromBytes(control.saveToBytes(f.code), f.code)) << f.name;
        QTextCursor pic(other.document());
        pic.setPosition(7);
        pic.setPosition(8, QTextCursor::KeepAnchor);
        other.setTextCursor(pic);
        ASSERT_NE(other.selectedObject(WpObjectImage), 0) << f.name;
        EXPECT_NEAR(other.selectedObjectSettings()->width, 2700, 15) << f.name;
        EXPECT_NEAR(other.selectedObjectSettings()->height, 1350, 15) << f.name;
    }
    // The object the user picks is a picture file; cancelling inserts nothing.
    host::FileDialogs::scriptAnswers({QString(), png});
    EXPECT_FALSE(control.objectInsert(1, 0, -1, 0, 0, 0, 100, 100, 3, 100, 100, 100, 100));
    EXPECT_TRUE(control.lastError().isEmpty());
    const int before = control.document()->characterCount();
    EXPECT_TRUE(control.objectInsert(1, 0, -1, 0, 0, 0, 100, 100, 3, 100, 100, 100, 100));
    EXPECT_EQ(control.document()->characterCount(), before + 1);
}

// The sections of a document from Word through each of the control's formats: a portrait page with
// the firm's header, a landscape page that takes that header, a portrait page with a header of its
// own. Opened, and saved and opened again in each format, its PDF has each page on its paper with
// its header.
TEST_F(PartsTest, SectionsKeepTheirPaperAndHeadersInEveryFormat) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const auto expectPages = [&dir](WpTextControl& c, const char* what) {
        const QString pdf = dir.filePath(QString::fromLatin1(what) + QStringLiteral(".pdf"));
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.saveToBytes(WpFormatPdf));
        file.close();
        const std::vector<wptest::PdfPage> pages = wptest::pdfPages(pdf);
        ASSERT_EQ(pages.size(), 3u) << what;
        const struct {
            QSize points;
            const char* headerWord;
            const char* text;
        } expected[] = {{{612, 792}, "Quarnel", "PRIMERA"},
                        {{792, 612}, "Quarnel", "SEGUNDA"},
                        {{612, 792}, "Anexo", "TERCERA"}};
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].size.toSize(), expected[i].points) << what << ", page " << i + 1;
            EXPECT_TRUE(pages[i].has(QString::fromLatin1(expected[i].headerWord)))
                << what << ", page " << i + 1;
            EXPECT_TRUE(pages[i].has(QString::fromLatin1(expected[i].text))) << what << ", page " << i + 1;
            EXPECT_TRUE(pages[i].has(QStringLiteral("Pie"))) << what << ", page " << i + 1;
        }
        EXPECT_FALSE(pages[2].has(QStringLiteral("Quarnel"))) << what;
    };
    ASSERT_TRUE(control.loadFromBytes(wptest::threeSectionDocx(true), WpFormatDocx));
    expectPages(control, "opened");
    for (const Format& f : kFormats) {
        const QByteArray saved = control.saveToBytes(f.code);
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(saved, f.code)) << f.name << ": " << again.lastError().toStdString();
        expectPages(again, f.name);
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
