// The word-processing control on the offscreen platform: content members, loading and saving
// with the document left alone on bad input, pages and their rendering, caret location, clipboard,
// undo, overwrite, find and replace, printing, and the linked bars.

#include "TestDocs.h"
#include "host/ControlHost.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "wordproc/Registration.h"
#include "wordproc/RtfReader.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPageLines.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Paragraphs of one fixed-height line each, so pages hold a known number of them whatever fonts the
// machine has: a letter page with 1-inch margins has 9 inches = 12960 twips of text, 36 lines of 360.
QByteArray fixedLinesRtf(int lines) {
    QByteArray r =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440"
        "\\margb1440\n";
    for (int i = 1; i <= lines; ++i)
        r += "\\pard\\sl-360\\slmult0\\plain\\f0\\fs20 Linea " + QByteArray::number(i) + "\\par\n";
    return r + "}";
}

int darkPixels(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        control.resize(900, 700);
    }
    WpTextControl control;
};

} // namespace

TEST_F(ControlTest, TextAndSelectedText) {
    control.setText(QStringLiteral("Primera\r\nSegunda\rTercera\nCuarta"));
    EXPECT_EQ(control.document()->blockCount(), 4);
    EXPECT_EQ(control.text(), QStringLiteral("Primera\r\nSegunda\r\nTercera\r\nCuarta"));
    EXPECT_EQ(control.value(), control.text());

    control.setSelStart(8);
    control.setSelLength(7);
    EXPECT_EQ(control.selectedText(), QStringLiteral("Segunda"));
    EXPECT_EQ(control.selStart(), 8);
    EXPECT_EQ(control.selLength(), 7);
    control.setSelectedText(QStringLiteral("Otra"));
    EXPECT_EQ(control.text(), QStringLiteral("Primera\r\nOtra\r\nTercera\r\nCuarta"));

    // -1 selects to the end.
    control.setSelStart(0);
    control.setSelLength(-1);
    EXPECT_EQ(control.selectedText(), control.text());

    // Form feed puts a page break in place of the selection; 11 a line break.
    EXPECT_EQ(control.pageCount(), 1);
    control.setSelStart(3);
    control.setSelectedText(QString(QChar(12)));
    EXPECT_EQ(control.pageCount(), 2);
    control.setSelectedText(QString(QChar(11)));
    EXPECT_TRUE(control.textCursor().block().text().contains(QChar::LineSeparator));

    // The default value empties the document.
    control.setValue(QString());
    EXPECT_TRUE(control.document()->isEmpty());
    EXPECT_EQ(control.pageCount(), 1);
}

TEST_F(ControlTest, HtmlCarriesEveryPictureInsideThePageWhereverItStands) {
    // Three pictures, the first of them twice: each place gets its own picture's bytes.
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (const int size : {4, 6, 8, 4})
        rtf += "{\\pict\\pngblip\\picw" + QByteArray::number(size) + "\\pich" + QByteArray::number(size) +
               " " + wptest::samplePng(size, size).toHex() + "}\\par\n";
    ASSERT_TRUE(control.loadFromBytes(rtf + "}", WpFormatRtf)) << control.lastError().toStdString();
    const QByteArray html = control.saveToBytes(WpFormatHtml);
    EXPECT_EQ(html.count("src=\"data:image/png;base64,"), 4);
    EXPECT_EQ(html.count("src=\""), 4);
    WpTextControl back;
    ASSERT_TRUE(back.loadFromBytes(html, WpFormatHtml)) << back.lastError().toStdString();
    QList<int> widths;
    for (QTextBlock b = back.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                widths.append(pictureSize(back.document(), f).width());
            }
    EXPECT_EQ(widths, QList<int>({4, 6, 8, 4}));
}

TEST_F(ControlTest, LoadAndSaveInEveryFormat) {
    ASSERT_TRUE(control.loadFromBytes(wptest::wordFixture(), WpFormatRtf));
    EXPECT_EQ(control.pageWidth(), 11906); // the document's own page
    EXPECT_TRUE(control.headerFooter(HfHeader));
    const QString text = control.text();

    // Plain text, HTML, RTF and the own format read back to the same text.
    for (int format : {WpFormatText, WpFormatHtml, WpFormatRtf, WpFormatNative}) {
        const QByteArray bytes = control.saveToBytes(format);
        ASSERT_FALSE(bytes.isEmpty()) << format;
        WpTextControl other;
        ASSERT_TRUE(other.loadFromBytes(bytes, format)) << format;
        QString back = other.text();
        EXPECT_EQ(back.remove(QChar(0x00A0)).simplified(), QString(text).remove(QChar(0x00A0)).simplified())
            << format;
    }
    // HTML carries its pictures inside the page.
    EXPECT_TRUE(control.saveToBytes(WpFormatHtml).contains("src=\"data:image/png;base64,"));
    const QByteArray pdf = control.saveToBytes(WpFormatPdf);
    EXPECT_TRUE(pdf.startsWith("%PDF"));

    // Formats this control does not write fail with a message.
    bool cancel = false;
    QSignalSpy errors(&control, &WpTextControl::error);
    EXPECT_TRUE(control.saveToBytes(2).isEmpty());
    EXPECT_FALSE(control.lastError().isEmpty());
    EXPECT_EQ(errors.count(), 1);
    (void)cancel;

    // Insert mode puts the loaded text at the selection and keeps the rest.
    control.setText(QStringLiteral("AB"));
    control.setSelStart(1);
    ASSERT_TRUE(control.loadFromBytes("{\\rtf1 {\\b x}}", WpFormatRtf, true));
    EXPECT_EQ(control.text(), QStringLiteral("AxB"));
}

TEST_F(ControlTest, BadInputLeavesTheDocumentAsItWas) {
    ASSERT_TRUE(control.loadFromBytes(wptest::wordPadFixture(), WpFormatRtf));
    const QString before = control.text();
    const QString dumpBefore = wptest::dump(control.document());
    bool sawCancel = false;
    QObject::connect(
        &control, &WpTextControl::error,
        [&](int, const QString& description, int, const QString&, const QString&, int, bool* cancel) {
            EXPECT_FALSE(description.isEmpty());
            *cancel = true; // the window shows its own message
            sawCancel = true;
        });
    const QByteArray good = wptest::wordFixture();
    for (const QByteArray& bad : {good.left(good.size() / 2), QByteArray("no es rtf"), QByteArray()}) {
        EXPECT_FALSE(control.loadFromBytes(bad, WpFormatRtf));
        EXPECT_EQ(control.text(), before);
    }
    EXPECT_FALSE(control.loadFromBytes(QByteArray("TVWPDOC1garbage"), WpFormatNative));
    EXPECT_FALSE(control.loadFromBytes(good, WpFormatDoc));
    EXPECT_EQ(wptest::dump(control.document()), dumpBefore);
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // Without a handler that cancels, the control shows the message itself.
    WpTextControl plain;
    EXPECT_FALSE(plain.loadFromBytes("{\\rtf1 {", WpFormatRtf));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("El documento RTF está incompleto o dañado: faltan cierres de grupo."));

    // A missing file fails the same way.
    EXPECT_FALSE(control.load(QStringLiteral("/nonexistent/x.rtf"), 0, WpFormatRtf));
    EXPECT_EQ(control.text(), before);
}

TEST_F(ControlTest, SaveBehindAHeaderKeepsTheHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carta.txm"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(30, 'H') + QByteArray(5000, 'x')); // an older, longer file
    }
    control.setText(QStringLiteral("Contenido"));
    ASSERT_TRUE(control.save(path, 30, WpFormatNative));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_EQ(all.left(30), QByteArray(30, 'H'));
    EXPECT_TRUE(all.mid(30).startsWith("TVWPDOC1"));
    EXPECT_EQ(all.mid(30), control.saveToBytes(WpFormatNative)); // nothing of the old file is left behind
    WpTextControl other;
    ASSERT_TRUE(other.load(path, 30, WpFormatNative));
    EXPECT_EQ(other.text(), QStringLiteral("Contenido"));
}

TEST_F(ControlTest, PagesOfAKnownPageSize) {
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(100), WpFormatRtf));
    EXPECT_EQ(control.pageCount(), 3); // 36 + 36 + 28
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(72), WpFormatRtf));
    EXPECT_EQ(control.pageCount(), 2);
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(73), WpFormatRtf));
    EXPECT_EQ(control.pageCount(), 3);

    // Landscape: 6.5 inches of text height hold 26 lines.
    control.setPageLandscape(true);
    EXPECT_EQ(control.pageWidth(), 15840);
    EXPECT_EQ(control.pageHeight(), 12240);
    EXPECT_EQ(control.pageCount(), 3); // 26 + 26 + 21
    control.setPageLandscape(false);
    control.setPageMarginT(720);
    control.setPageMarginB(720);
    EXPECT_EQ(control.pageCount(), 2); // 10 inches: 40 lines a page

    // One page drawn at 50 %: the page's size, text inside the margins only.
    control.setPageMarginT(1440);
    control.setPageMarginB(1440);
    const QImage page = control.renderPageImage(2, 50);
    ASSERT_EQ(page.size(), QSize(408, 528));
    EXPECT_GT(darkPixels(page, QRect(48, 48, 312, 432)), 200);
    EXPECT_EQ(darkPixels(page, QRect(0, 0, 408, 44)), 0);   // top margin
    EXPECT_EQ(darkPixels(page, QRect(0, 0, 44, 528)), 0);   // left margin
    EXPECT_EQ(darkPixels(page, QRect(0, 484, 408, 44)), 0); // bottom margin
    EXPECT_EQ(control.renderPageImage(1, 100).size(), QSize(816, 1056));

    // Drawing into a target at the render zoom.
    QImage target(408, 528, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    control.setRenderTarget(&target);
    control.setRenderZoomPercent(50);
    EXPECT_TRUE(control.renderPage(2));
    EXPECT_EQ(target, page);
    EXPECT_FALSE(control.renderPage(9));

    // A page-number field in the footer shows each page's own number.
    QByteArray withFooter = fixedLinesRtf(100);
    withFooter.insert(withFooter.indexOf("\\pard"),
                      "{\\footer\\pard\\qc {\\field{\\*\\fldinst PAGE }{\\fldrslt 1}}\\par}");
    ASSERT_TRUE(control.loadFromBytes(withFooter, WpFormatRtf));
    const QRect footer(0, 960, 816, 96);
    const QImage p1 = control.renderPageImage(1, 100).copy(footer);
    const QImage p2 = control.renderPageImage(2, 100).copy(footer);
    EXPECT_GT(darkPixels(p1, p1.rect()), 10);
    EXPECT_GT(darkPixels(p2, p2.rect()), 10);
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(control.saveToBytes(WpFormatRtf).contains("{\\field{\\*\\fldinst PAGE }"));
}

TEST_F(ControlTest, CaretLocationByPageLineAndColumn) {
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(100), WpFormatRtf));
    EXPECT_EQ(control.caretLocation(), (std::array<int, 3>{1, 1, 0}));
    control.setCaretLocation({2, 1, 0});
    EXPECT_EQ(control.textCursor().block().text(), QStringLiteral("Linea 37"));
    EXPECT_EQ(control.caretLocation(), (std::array<int, 3>{2, 1, 0}));
    control.setCaretLocation({3, 5, 3});
    EXPECT_EQ(control.textCursor().block().text(), QStringLiteral("Linea 77"));
    EXPECT_EQ(control.textCursor().positionInBlock(), 3);
    EXPECT_EQ(control.caretLocation(), (std::array<int, 3>{3, 5, 3}));
    // Out of range values are brought in range.
    control.setCaretLocation({9, 99, 99});
    EXPECT_EQ(control.textCursor().block().text(), QStringLiteral("Linea 100"));
    // Line metrics of a fixed-height line.
    EXPECT_EQ(control.lineMetrics(1)[0], 360);
    EXPECT_EQ(control.lineMetrics(0), (std::array<int, 3>{0, 0, 0}));

    // The editor scrolls a line to a known place: the line's top (relative to the visible area)
    // plus the scroll position is where the line stands, so writing that less the top margin and
    // a centimetre leaves the line that far below the top of the visible area.
    control.show();
    control.setCaretLocation({2, 5, 0});
    const int line = control.caretLocation()[1];
    ASSERT_EQ(line, 5);
    const int y = control.lineMetrics(line)[1];
    const int s = control.verticalScroll();
    control.setVerticalScroll(y + s - control.pageMarginT() - 567);
    EXPECT_NE(control.verticalScroll(), s);
    EXPECT_NEAR(control.lineMetrics(line)[1], control.pageMarginT() + 567, 30);
    EXPECT_NEAR(control.lineMetrics(line)[1] + control.verticalScroll(), y + s, 30);
}

// A page's lines are found from the layout's order, not by walking the whole document: found so,
// they are every page's lines as a walk over every block finds them, in tables whose rows cross a
// page's foot, whose cells span rows or stand lower in their row, and with a table in a cell.
TEST_F(ControlTest, APagesLinesAreThoseAWalkOfTheWholeDocumentFinds) {
    const auto walked = [](const QTextDocument* doc, int page) {
        std::vector<std::pair<int, double>> out;
        for (const WpPageLine& line : linesOnPageWalkingEveryBlock(doc, page))
            out.emplace_back(line.position, line.top);
        return out;
    };
    QString longCell;
    for (int i = 0; i < 60; ++i)
        longCell += QStringLiteral("Fojas %1 del expediente principal y sus agregados. ").arg(i);
    QString page = QStringLiteral("<p>Listado de causas</p><table border=1>");
    for (int r = 0; r < 400; ++r) {
        page += QStringLiteral("<tr><td>%1</td>").arg(r);
        if (r % 37 == 5)
            page += QStringLiteral("<td rowspan=3>%1</td>").arg(longCell);
        else if (r % 37 != 6 && r % 37 != 7)
            page += QStringLiteral("<td style=\"vertical-align: middle\">Autos %1</td>").arg(r);
        page += r % 53 == 9
                    ? QStringLiteral("<td><table border=1><tr><td>a</td><td>%1</td></tr></table></td>")
                          .arg(longCell)
                    : QStringLiteral("<td>Juzgado %1</td>").arg(r % 7);
        page += QStringLiteral("</tr>");
    }
    page += QStringLiteral("</table><p>Fin del listado.</p>");
    for (int i = 0; i < 80; ++i)
        page += QStringLiteral("<p>Nota %1</p>").arg(i);
    ASSERT_TRUE(control.loadFromBytes(page.toUtf8(), WpFormatHtml)) << control.lastError().toStdString();
    const QTextDocument* doc = control.document();
    ASSERT_GT(doc->pageCount(), 10);
    int lines = 0;
    for (int p = 1; p <= doc->pageCount(); ++p) {
        std::vector<std::pair<int, double>> found;
        for (const WpPageLine& line : linesOnPage(doc, p))
            found.emplace_back(line.position, line.top);
        EXPECT_EQ(found, walked(doc, p)) << "page " << p;
        lines += int(found.size());
    }
    int all = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        all += b.layout() ? b.layout()->lineCount() : 0;
    EXPECT_EQ(lines, all);
}

TEST_F(ControlTest, ClipboardUndoAndRedo) {
    ASSERT_TRUE(control.loadFromBytes("{\\rtf1 {\\f0 uno }{\\b dos}{ tres}}", WpFormatRtf));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(control.canCopy());
    EXPECT_FALSE(control.canUndo());
    control.setSelStart(4);
    control.setSelLength(3);
    EXPECT_TRUE(control.canCopy());
    control.clip(WpClipCopy);
    EXPECT_TRUE(control.canPaste());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("dos"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));

    // Pasting at the end keeps the bold.
    QTextCursor end = control.textCursor();
    end.movePosition(QTextCursor::End);
    control.setTextCursor(end);
    control.clip(WpClipPaste);
    EXPECT_EQ(control.text(), QStringLiteral("uno dos tresdos"));
    QTextCursor probe(control.document());
    probe.setPosition(14);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);

    // Cut, delete, undo and redo.
    control.setSelStart(0);
    control.setSelLength(4);
    control.clip(WpClipCut);
    EXPECT_EQ(control.text(), QStringLiteral("dos tresdos"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("uno "));
    control.clip(WpClipDelete); // no selection: the next character
    EXPECT_EQ(control.text(), QStringLiteral("os tresdos"));
    ASSERT_TRUE(control.canUndo());
    control.undo();
    control.undo();
    EXPECT_EQ(control.text(), QStringLiteral("uno dos tresdos"));
    EXPECT_TRUE(control.canRedo());
    control.redo();
    EXPECT_EQ(control.text(), QStringLiteral("dos tresdos"));

    // Plain text from another program pastes as text.
    QApplication::clipboard()->setText(QStringLiteral("X\r\nY"));
    control.setSelStart(0);
    control.clip(WpClipPaste);
    EXPECT_EQ(control.text(), QStringLiteral("X\r\nYdos tresdos"));
}

TEST_F(ControlTest, TypingOverwriteKeysAndNotifications) {
    control.show();
    control.setText(QStringLiteral("abc"));
    control.setFocus();
    control.setSelStart(0);
    QSignalSpy changed(&control, &WpTextControl::changed);
    QSignalSpy keys(&control, &WpTextControl::keyDown);
    QSignalSpy moved(&control, &WpTextControl::positionChanged);
    QTest::keyClicks(control.viewport(), QStringLiteral("X"));
    EXPECT_EQ(control.text(), QStringLiteral("Xabc"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_GE(moved.count(), 1);
    control.setOverwriteMode(true);
    QTest::keyClicks(control.viewport(), QStringLiteral("YZ"));
    EXPECT_EQ(control.text(), QStringLiteral("XYZc"));
    QTest::keyClick(control.viewport(), Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.last().at(0).toInt(), 45);
    EXPECT_EQ(keys.last().at(1).toInt(), 1);
    // A click on the workspace beside the page keeps the caret in the text.
    QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(control.viewport(), QStringLiteral("W"));
    EXPECT_TRUE(control.text().contains(QLatin1Char('W')));
    // Loading content does not count as a change.
    changed.clear();
    ASSERT_TRUE(control.loadFromBytes(wptest::wordPadFixture(), WpFormatRtf));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ControlTest, ClicksFindTheTextAtEveryZoom) {
    control.show();
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(10), WpFormatRtf));
    for (int zoom : {50, 100, 200}) {
        control.setZoomPercent(zoom);
        QApplication::processEvents();
        // The middle of the fifth line, in layout pixels, mapped to the screen.
        const QTextBlock fifth = control.document()->findBlockByNumber(4);
        const QRectF r = control.document()->documentLayout()->blockBoundingRect(fifth);
        const QTextLine line = fifth.layout()->lineAt(0);
        const QPointF layoutPoint(r.left() + 20, r.top() + line.y() + line.height() / 2);
        control.centerOn(layoutPoint);
        QApplication::processEvents();
        const QPoint at = control.mapFromScene(layoutPoint);
        QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(control.textCursor().block().blockNumber(), 4) << zoom;
        EXPECT_EQ(control.caretLocation()[1], 5) << zoom;
    }
}

TEST_F(ControlTest, ClicksInTheMarginsPutTheCaretAtTheNearestText) {
    // As in word processors, a click beside, above or below the text goes to the text nearest to
    // it: the line at that height, or the nearest line of the page where none is at that height.
    control.show();
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(50), WpFormatRtf));
    QApplication::processEvents();
    const double pageW = twipsToLayout(12240);
    const double pageH = twipsToLayout(15840);
    const double margin = twipsToLayout(1440);
    const double lineH = twipsToLayout(360);
    auto lineMiddle = [&](int line) { return margin + (line - 1) * lineH + lineH / 2; };
    QTextDocument* doc = control.document();
    struct Case {
        const char* what;
        QPointF at; // layout pixels
        int block;
        bool atEnd;
    };
    const Case cases[] = {
        {"left margin beside line 5", {margin / 4, lineMiddle(5)}, 4, false},
        {"right margin beside line 7", {pageW - margin / 4, lineMiddle(7)}, 6, true},
        {"top margin, right of the first line", {pageW - margin, margin / 4}, 0, true},
        {"left margin beside line 12", {margin / 2, lineMiddle(12)}, 11, false},
        {"bottom margin of the first page", {margin / 4, pageH - margin / 4}, 35, false},
        {"top margin of the second page", {pageW - margin / 4, pageH + margin / 4}, 36, true},
        {"workspace left of the page beside line 3", {-10, lineMiddle(3)}, 2, false},
        {"workspace right of the page beside line 9", {pageW + 10, lineMiddle(9)}, 8, true},
    };
    for (const Case& c : cases) {
        // The caret starts elsewhere, so a click that does not move it is seen.
        QTextCursor away(doc);
        away.setPosition(doc->findBlockByNumber(20).position() + 3);
        control.setTextCursor(away);
        control.centerOn(c.at);
        QApplication::processEvents();
        QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, control.mapFromScene(c.at));
        const QTextCursor caret = control.textCursor();
        EXPECT_FALSE(caret.hasSelection()) << c.what;
        EXPECT_EQ(caret.blockNumber(), c.block) << c.what;
        EXPECT_EQ(caret.positionInBlock(), c.atEnd ? caret.block().length() - 1 : 0) << c.what;
        // Typing goes where the caret went.
        QTest::keyClicks(control.viewport(), QStringLiteral("#"));
        EXPECT_EQ(doc->findBlockByNumber(c.block).text().indexOf(QLatin1Char('#')),
                  c.atEnd ? doc->findBlockByNumber(c.block).length() - 2 : 0)
            << c.what;
        control.undo();
    }
}

TEST_F(ControlTest, StartUpSettingsAreNotChanges) {
    // What a new document window does at load must not mark its document as changed.
    QSignalSpy changed(&control, &WpTextControl::changed);
    control.setViewLayout(WpViewPage);
    control.setPageWidth(12240);
    control.setPageHeight(15840);
    control.setSetting(14, 3);
    control.setZoomPercent(100);
    control.setShowControlChars(false);
    control.setText(QString());
    changed.clear();
    control.setShowControlChars(true);
    control.refresh();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(control.canUndo());
    // A real change of the page is a change of the document.
    control.setPageMarginL(720);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(control.canUndo());
}

// A click below the last line of a page that a page or section break ends goes to that line, as a
// click beside it does: not to the paragraph the break put on the next page (nor, for a section
// of other paper, to that section's page).
TEST_F(ControlTest, AClickBelowThePagesLastLineStaysOnThatPage) {
    control.show();
    const QByteArray head =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440\\margr1440"
        "\\margt1440\\margb1440\n\\pard\\plain\\f0\\fs20 Linea 1\\par\\pard Linea 2\\par"
        "\\pard Linea 3";
    const struct {
        const char* what;
        QByteArray rtf;
    } cases[] = {
        {"a page break", head + "\\page\\pard Segunda hoja\\par}"},
        {"a section of landscape paper",
         head + "\\sect\\sectd\\sbkpage\\pgwsxn15840\\pghsxn12240\\lndscpsxn\\pard Segunda hoja\\par}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(control.loadFromBytes(c.rtf, WpFormatRtf)) << c.what;
        QApplication::processEvents();
        // Half way down the first page and across its text, far below its three lines.
        const QPointF at(twipsToLayout(12240) / 2, twipsToLayout(15840) / 2);
        control.centerOn(at);
        QApplication::processEvents();
        QTest::mouseClick(control.viewport(), Qt::LeftButton, {}, control.mapFromScene(at));
        EXPECT_EQ(control.textCursor().blockNumber(), 2) << c.what;
        QTest::keyClicks(control.viewport(), QStringLiteral("#"));
        EXPECT_EQ(control.document()->findBlockByNumber(2).text(), QStringLiteral("Linea 3#")) << c.what;
        EXPECT_EQ(control.caretLocation()[0], 1) << c.what;
    }
}

TEST_F(ControlTest, FindReplaceColoursAndSettings) {
    control.setText(QStringLiteral("El actor y la actora. ACTOR."));
    EXPECT_TRUE(control.find(QStringLiteral("actor"), false, true));
    EXPECT_EQ(control.selStart(), 3);
    EXPECT_TRUE(control.find(QStringLiteral("actor"), false, true));
    EXPECT_EQ(control.selStart(), 22); // whole words, any case
    EXPECT_FALSE(control.find(QStringLiteral("demandado")));
    EXPECT_EQ(control.replaceAll(QStringLiteral("actor"), QStringLiteral("demandado"), true), 2);
    EXPECT_EQ(control.text(), QStringLiteral("El demandado y la demandadoa. ACTOR."));
    int mode = 2;
    control.findReplace(mode);
    auto* dialog = control.findChild<QDialog*>(QStringLiteral("WpFindDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reemplazar"));
    dialog->hide();

    // Colours: one colour, none, mixed.
    control.setSelStart(0);
    control.setSelLength(2);
    EXPECT_EQ(control.foreColor(), 0);
    EXPECT_EQ(control.textBkColor(), 0xFFFFFF);
    control.setForeColor(0x0000FF); // red in OLE order
    EXPECT_EQ(control.foreColor(), 0x0000FF);
    EXPECT_EQ(control.textCursor().charFormat().foreground().color(), QColor(255, 0, 0));
    control.setSelLength(5);
    EXPECT_EQ(control.foreColor(), -1);

    control.setShowControlChars(true);
    EXPECT_TRUE(control.document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    control.setSetting(14, 3);
    control.setExportSetting(37, true);
    EXPECT_EQ(control.setting(14).toInt(), 3);
    EXPECT_TRUE(control.exportSetting(37).toBool());
    control.setMousePointer(11);
    EXPECT_EQ(control.viewport()->cursor().shape(), Qt::WaitCursor);
    control.setZoomPercent(150);
    EXPECT_EQ(control.zoomPercent(), 150);
    control.setViewLayout(WpViewDraft);
    EXPECT_EQ(control.viewLayout(), WpViewDraft);
}

TEST_F(ControlTest, PrintPagesWithoutADialog) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("impreso.pdf"));
    WpTextControl::setPrintToFile(pdf);
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(100), WpFormatRtf));
    ASSERT_TRUE(control.printPages(QStringLiteral("Escritos "), 2, 3, 2));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 4);
    const QByteArray title = QByteArray::fromHex("004500730063007200690074006f0073"); // UTF-16 in the PDF
    EXPECT_TRUE(bytes.contains("Escritos") || bytes.toHex().contains(title.toHex()));
    // An empty range prints nothing and says why.
    EXPECT_FALSE(control.printPages(QStringLiteral("x"), 5, 4, 1));
    EXPECT_FALSE(control.lastError().isEmpty());
    WpTextControl::setPrintToFile(QString());
}

TEST_F(ControlTest, LinkedBarsFollowTheControl) {
    WpRuler ruler(Qt::Horizontal);
    WpRuler vruler(Qt::Vertical);
    WpButtonBar bar;
    WpStatusBar status;
    control.setRulerWindow(&ruler);
    control.setVerticalRulerWindow(&vruler);
    control.setButtonBarWindow(&bar);
    control.setStatusBarWindow(&status);
    EXPECT_EQ(ruler.control(), &control);
    EXPECT_EQ(control.statusBarWindow(), &status);
    ASSERT_TRUE(control.loadFromBytes(fixedLinesRtf(100), WpFormatRtf));
    control.setCaretLocation({2, 3, 1});
    EXPECT_EQ(status.texts().value(0), QStringLiteral("Página 2 de 3"));
    EXPECT_EQ(status.texts().value(1), QStringLiteral("Línea 3"));
    EXPECT_EQ(status.texts().value(2), QStringLiteral("Col 2"));
    control.setOverwriteMode(true);
    EXPECT_EQ(status.texts().value(3), QStringLiteral("SOB"));

    // The bar's bold button makes the selection bold.
    control.setSelStart(0);
    control.setSelLength(5);
    auto* bold = bar.findChild<QToolButton*>(QStringLiteral("bold"));
    ASSERT_NE(bold, nullptr);
    bold->click();
    QTextCursor probe(control.document());
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(bold->isChecked());
    auto* center = bar.findChild<QToolButton*>(QStringLiteral("alignCenter"));
    center->click();
    EXPECT_EQ(control.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST(WordprocRegistration, DesignsPlaceTheControlsByClassName) {
    registerControls();
    QWidget form;
    const QByteArray design = R"({"name": "frmMDIChild", "caption": "Untitled", "width": 9000, "height": 6000,
        "controls": [
          {"class": "WpRuler", "name": "WpRuler1", "left": 0, "top": 0, "width": 9000, "height": 375},
          {"class": "WpRuler", "name": "WpRuler2", "left": 0, "top": 375, "width": 375, "height": 5000,
           "properties": {"Vertical": true}},
          {"class": "WpTextControl", "name": "WpTextControl1", "left": 375, "top": 375, "width": 8000, "height": 5000}
        ]})";
    const host::FormLoadResult r = host::FormLoader::loadFromJson(&form, design);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.unknownClasses.isEmpty());
    auto* control = form.findChild<WpTextControl*>(QStringLiteral("WpTextControl1"));
    ASSERT_NE(control, nullptr);
    auto* vertical = form.findChild<WpRuler*>(QStringLiteral("WpRuler2"));
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->orientation(), Qt::Vertical);
    EXPECT_EQ(form.findChild<WpRuler*>(QStringLiteral("WpRuler1"))->orientation(), Qt::Horizontal);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
