// A letter's pages as the lawyer sees them on the screen, in the PDF the editor exports and on the
// printed sheets: the firm's letterhead above the text, and the sections of a document from
// another word processor, each on its own paper with the header and footer it takes from the
// sections before it, also once it is saved again.

#include "../../app/testsupport/TestFirm.h"
#include "../../platform/wordproc/tests/TestDocs.h"

#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"

#include "host/Services.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "EditorFrame.h"
#include "UserActions.h"

using app::testing::TestFirm;
using editor::DocumentWindow;

namespace {

struct Editor : edtest::EditorFrame {
    Editor() : EditorFrame(Options{.registerCommands = true}) {
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        text()->setFocus();
    }
    void type(const QString& letters) {
        ASSERT_TRUE(QApplication::focusWidget());
        edtest::typeKeys(QApplication::focusWidget(), letters);
        QApplication::processEvents();
    }
    void menu(std::initializer_list<const char*> path) {
        ASSERT_TRUE(edtest::clickMenu(
            frame->menuBar(), [this](const QString& n) { return doc()->item(n); }, path));
    }
    DocumentWindow* open(const QString& path) {
        host::FileDialogs::scriptAnswers({path});
        menu({"mnuFile", "mnuFile_Open"});
        return doc();
    }
    void exportPdf(const QString& path) {
        host::FileDialogs::scriptAnswers({path});
        menu({"mnuFile", "mnuFile_Export"});
    }
    void print(const QString& path) {
        wordproc::WpTextControl::setPrintToFile(path);
        editor::scriptPrinterAnswers({editor::PrintChoice{}});
        menu({"mnuFile", "mnuFile_Print"});
        wordproc::WpTextControl::setPrintToFile(QString());
        editor::scriptPrinterAnswers({});
    }
    void saveAs(const QString& path) {
        host::FileDialogs::scriptAnswers({path});
        menu({"mnuFile", "mnuFile_SaveAs"});
    }
};

using wptest::PdfPage;

std::vector<PdfPage> pagesOf(const QString& pdf) {
    return wptest::pdfPages(pdf);
}

using edtest::readFile;
using edtest::writeFile;

const QStringList kLetterhead = {QStringLiteral("Estudio Quarnel y Asociados"),
                                 QStringLiteral("Av. de Mayo 1234, piso 5, Buenos Aires"),
                                 QStringLiteral("Tel. 4342-1234"), QStringLiteral("Matricula T 12 F 345")};

// The letterhead's lowest word and the letter's first on the first page of a PDF: the letter
// begins below the letterhead.
void expectLetterBelowLetterhead(const QString& pdf, const char* what) {
    const std::vector<PdfPage> pages = pagesOf(pdf);
    ASSERT_FALSE(pages.empty()) << what << ": poppler read no page";
    const PdfPage& first = pages.front();
    const QRectF lastOfHead = first.boxOf(QStringLiteral("345"));
    const QRectF firstOfLetter = first.boxOf(QStringLiteral("Senor"));
    ASSERT_FALSE(lastOfHead.isNull()) << what;
    ASSERT_FALSE(firstOfLetter.isNull()) << what;
    EXPECT_GE(firstOfLetter.top(), lastOfHead.bottom()) << what;
}

const QStringList kFirmFooter = {QStringLiteral("Pie del estudio Quarnel"),
                                 QStringLiteral("Honorarios segun arancel"),
                                 QStringLiteral("CUIT 30-12345678-9"), QStringLiteral("Hoja de la carta")};

// The letter's lowest line on the first page of a PDF and the footer's first word: the letter ends
// above the footer, and goes on to a second page.
void expectLetterAboveFooter(const QString& pdf, const char* what) {
    const std::vector<PdfPage> pages = pagesOf(pdf);
    ASSERT_GE(pages.size(), 2u) << what;
    const PdfPage& first = pages.front();
    const QRectF footerTop = first.boxOf(QStringLiteral("Pie"));
    ASSERT_FALSE(footerTop.isNull()) << what;
    double letterBottom = 0;
    for (const wptest::PdfWord& word : first.words)
        if (word.text == QStringLiteral("Renglon")) letterBottom = std::max(letterBottom, word.box.bottom());
    ASSERT_GT(letterBottom, 0) << what;
    EXPECT_LE(letterBottom, footerTop.top()) << what;
    EXPECT_TRUE(pages[1].has(QStringLiteral("Renglon"))) << what;
}

// The sheets of the three sections: portrait, landscape, portrait; the firm's header and footer
// on every one; each section's text on its own sheet.
void expectThreeSections(const QString& pdf, const char* what) {
    const std::vector<PdfPage> pages = pagesOf(pdf);
    ASSERT_EQ(pages.size(), 3u) << what;
    const QSizeF portrait(612, 792), landscape(792, 612);
    const QSizeF sizes[] = {portrait, landscape, portrait};
    const char* words[] = {"PRIMERA", "SEGUNDA", "TERCERA"};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].size.toSize(), sizes[i].toSize()) << what << ", page " << i + 1;
        EXPECT_TRUE(pages[i].has(QStringLiteral("Quarnel"))) << what << ", page " << i + 1 << ": no header";
        EXPECT_TRUE(pages[i].has(QStringLiteral("Pie"))) << what << ", page " << i + 1 << ": no footer";
        EXPECT_TRUE(pages[i].has(QString::fromLatin1(words[i]))) << what << ", page " << i + 1;
    }
}

// The document exported to PDF and printed (to a PDF file, through the print path), each PDF held
// to what `expect` says.
void exportedAndPrinted(Editor& e, const QTemporaryDir& dir, void (*expect)(const QString&, const char*)) {
    const QString pdf = dir.filePath(QStringLiteral("exportado.pdf"));
    e.exportPdf(pdf);
    expect(pdf, "exported");
    const QString printed = dir.filePath(QStringLiteral("impreso.pdf"));
    e.print(printed);
    expect(printed, "printed");
}

// The width in pixels of the sheet the caret stands on, as the screen shows it: the row of the
// caret from one edge of the sheet to the other, up to the workspace around the sheets (or the
// sheet's shadow), three pixels of it (a letter's grey edge may have the workspace's colour).
int sheetWidthAtCaret(wordproc::WpTextControl* t) {
    QApplication::processEvents();
    const QRect caret = t->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QImage shot = t->viewport()->grab().toImage();
    const int y = std::clamp(caret.center().y(), 0, shot.height() - 1);
    const QRgb workspace = shot.pixel(0, y);
    const auto outside = [&](int x) {
        return x < 0 || x >= shot.width() || shot.pixel(x, y) == workspace ||
               shot.pixel(x, y) == qRgb(64, 64, 64);
    };
    const auto edge = [&](int x, int step) {
        while (!(outside(x + step) && outside(x + 2 * step) && outside(x + 3 * step)))
            x += step;
        return x;
    };
    const int from = std::clamp(caret.left(), 0, shot.width() - 1);
    return edge(from, 1) - edge(from, -1) + 1;
}

} // namespace

// A letter on the firm's letterhead of four lines, typed in the header: on the screen, in the PDF
// and on the printed sheet the letter begins below the letterhead, which the top margin of an inch
// does not hold (the letter was drawn over its last lines).
TEST(LetterPages, TheLetterBeginsBelowALetterheadOfFourLines) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TestFirm firm;
    Editor e;
    e.menu({"mnuView", "mnuView_HeadersAndFooters"});
    ASSERT_EQ(e.text()->headerFooterEditing(), 1);
    e.type(kLetterhead.join(QLatin1Char('\n')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(e.text()->headerFooterEditing(), 0);
    e.type(QStringLiteral("Senor Juez: Juan Perez, por derecho propio, dice."));
    wordproc::WpTextControl* t = e.text();
    ASSERT_EQ(t->headerFooter(1)->toPlainText(), kLetterhead.join(QLatin1Char('\n')));

    // On the screen: the letter's first line lies below the letterhead's last one.
    const QTextDocument* head = t->headerFooter(1);
    const double headBottom =
        wordproc::twipsToLayout(t->headerFooterOffset(1)) + head->documentLayout()->documentSize().height();
    const QTextBlock first = t->document()->begin();
    const double letterTop =
        t->document()->documentLayout()->blockBoundingRect(first).top() + first.layout()->lineAt(0).y();
    EXPECT_GE(letterTop, headBottom);

    exportedAndPrinted(e, firm.dir, expectLetterBelowLetterhead);
}

// A letter of more than a page with the firm's footer of four lines, which the bottom margin of an
// inch does not hold: on the screen, in the PDF and on the printed sheet the first page's text ends
// above the footer (its last lines were drawn under the footer's first ones).
TEST(LetterPages, TheLetterEndsAboveAFooterOfFourLines) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TestFirm firm;
    Editor e;
    e.menu({"mnuView", "mnuView_HeadersAndFooters"});
    wordproc::WpTextControl* t = e.text();
    ASSERT_TRUE(t->headerFooterActivate(wordproc::HfFooter));
    e.type(kFirmFooter.join(QLatin1Char('\n')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(t->headerFooterEditing(), 0);
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines << QStringLiteral("Renglon %1 de la carta al cliente.").arg(i);
    e.type(lines.join(QLatin1Char('\n')));
    ASSERT_EQ(t->headerFooter(wordproc::HfFooter)->toPlainText(), kFirmFooter.join(QLatin1Char('\n')));

    // On the screen: every line of the first page ends above the footer's first line.
    const wordproc::WpPageSetup& paper = t->pageSetup();
    const double pageHeight = wordproc::twipsToLayout(paper.height);
    const double footerTop = pageHeight - wordproc::twipsToLayout(t->headerFooterOffset(wordproc::HfFooter)) -
                             t->headerFooter(wordproc::HfFooter)->documentLayout()->documentSize().height();
    double letterBottom = 0;
    for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next()) {
        const double top = t->document()->documentLayout()->blockBoundingRect(b).top();
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            if (top + line.y() < pageHeight)
                letterBottom = std::max(letterBottom, top + line.y() + line.height());
        }
    }
    EXPECT_GT(letterBottom, pageHeight / 2);
    EXPECT_LE(letterBottom, footerTop);

    exportedAndPrinted(e, firm.dir, expectLetterAboveFooter);
}

// A document of three sections from Word (portrait, landscape in two columns, portrait; the
// letterhead and footer given once, for the first section, and taken by the others): each
// section has its own paper on the screen, in the PDF and on the printed sheets, with the
// letterhead and the footer on every one; saved as Word or RTF and opened again, it is the same,
// and the landscape section keeps its two columns in the file.
TEST(LetterPages, EachSectionOfAWordDocumentKeepsItsPaperAndTheHeadersItTakes) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TestFirm firm;
    const QString word = firm.dir.filePath(QStringLiteral("Secciones.docx"));
    writeFile(word, wptest::threeSectionDocx());
    Editor e;
    DocumentWindow* opened = e.open(word);
    ASSERT_TRUE(opened);
    wordproc::WpTextControl* t = e.text();
    t->setZoomPercent(50);

    // On the screen: the sheet under each section's words is of that section's paper.
    const double scale = t->viewScale();
    const int portrait = int(std::lround(wordproc::twipsToLayout(12240) * scale));
    const int landscape = int(std::lround(wordproc::twipsToLayout(15840) * scale));
    const struct {
        const char* word;
        int width;
    } sheets[] = {{"SEGUNDA", landscape}, {"TERCERA", portrait}, {"PRIMERA", portrait}};
    for (const auto& sheet : sheets) {
        ASSERT_TRUE(t->find(QString::fromLatin1(sheet.word), true, true)) << sheet.word;
        EXPECT_NEAR(sheetWidthAtCaret(t), sheet.width, 3) << sheet.word;
    }

    exportedAndPrinted(e, firm.dir, expectThreeSections);

    const struct {
        const char* name;
        const char* part; // the part of the package that holds the sections
        QByteArray landscapeSays;
        QByteArray columnsSay;
    } saves[] = {
        {"Secciones copia.docx", "word/document.xml", "w:orient=\"landscape\"", "<w:cols w:num=\"2\""},
        {"Secciones.rtf", nullptr, "\\lndscpsxn", "\\cols2"},
    };
    for (const auto& save : saves) {
        const QString path = firm.dir.filePath(QString::fromLatin1(save.name));
        e.frame->bringToFront(opened);
        e.saveAs(path);
        QByteArray bytes = readFile(path);
        ASSERT_FALSE(bytes.isEmpty()) << save.name;
        if (save.part) bytes = wordproc::readZip(bytes).entries.value(QString::fromLatin1(save.part));
        EXPECT_EQ(bytes.count(save.landscapeSays), 1) << save.name;
        EXPECT_EQ(bytes.count(save.columnsSay), 1) << save.name;
        DocumentWindow* again = e.frame->FileOpen(path);
        ASSERT_TRUE(again) << save.name;
        const QString reread = firm.dir.filePath(QString::fromLatin1(save.name) + QStringLiteral(".pdf"));
        e.exportPdf(reread);
        expectThreeSections(reread, save.name);
        again->parentWidget()->close();
        QApplication::processEvents();
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
