// Renders the word-processing control and pages of sample documents to PNG files, to look at.
// Usage: wordproc_gallery [output folder]

#include "TestDocs.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

using namespace wordproc;

namespace {

// An editor-like window: formatting bar on top, rulers, the control, status bar.
struct EditorWindow {
    // Declared first because members are built in order: the five widgets below take its address
    // as their parent. Being their parent, it also deletes them, so nothing here frees them by
    // hand.
    QWidget window;
    WpButtonBar* bar = new WpButtonBar(&window);
    WpRuler* ruler = new WpRuler(Qt::Horizontal, &window);
    WpRuler* vruler = new WpRuler(Qt::Vertical, &window);
    WpTextControl* control = new WpTextControl(&window);
    WpStatusBar* status = new WpStatusBar(&window);

    // The horizontal ruler shares column 1 with the control and the vertical ruler shares its row,
    // so both line up with its edges, while the two bars span both columns.
    EditorWindow() {
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->addWidget(bar, 0, 0, 1, 2);
        grid->addWidget(ruler, 1, 1);
        grid->addWidget(vruler, 2, 0);
        grid->addWidget(control, 2, 1);
        grid->addWidget(status, 3, 0, 1, 2);
        // The layout only places the widgets; these four calls tell the control which ones
        // surround it.
        control->setRulerWindow(ruler);
        control->setVerticalRulerWindow(vruler);
        control->setButtonBarWindow(bar);
        control->setStatusBarWindow(status);
        window.resize(980, 760);
    }
};

// Prints one line per picture and hands the result back, so the caller can go on after a failure
// and still report it at the end.
bool save(const QImage& img, const QString& path) {
    const bool ok = img.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the first widget, and outlives them all because it is declared first.
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("wordproc-gallery");
    // Missing parent folders are created too. If this fails, the run goes on and each save prints
    // FAILED.
    QDir().mkpath(out);

    WpDocumentParts parts;
    parts.body = wptest::formattedDocument();
    parts.header = newWpDocument();
    QTextCursor(parts.header.get()).insertText(QStringLiteral("Estudio Jurídico — Escrito de demanda"));
    // The sample goes out as RTF and is loaded back below, so the pictures show what survives both
    // the writer and the reader.
    const QByteArray rtf = writeRtf(refsOf(parts));

    EditorWindow editor;
    if (!editor.control->loadFromBytes(rtf, WpFormatRtf)) return 1;
    editor.window.show();
    // This cursor is a copy, so moving it changes nothing on screen until setTextCursor. It
    // selects the first word of the second paragraph.
    QTextCursor c = editor.control->textCursor();
    c.movePosition(QTextCursor::NextBlock);
    c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    editor.control->setTextCursor(c);
    // Lets the pending show, layout and paint events run before the window is grabbed.
    app.processEvents();
    bool ok = save(editor.window.grab().toImage(), out + QStringLiteral("/editor_page_view.png"));

    // Where one page ends and the next begins.
    editor.control->setVerticalScroll(15840 - 4000);
    app.processEvents();
    // Unlike &&, the &= still calls save after an earlier failure, and one false keeps ok false.
    ok &= save(editor.window.grab().toImage(), out + QStringLiteral("/editor_page_boundary.png"));
    editor.control->setVerticalScroll(0);

    editor.control->setZoomPercent(75);
    app.processEvents();
    ok &= save(editor.window.grab().toImage(), out + QStringLiteral("/editor_zoom75.png"));

    editor.control->setZoomPercent(100);
    editor.control->setViewLayout(WpViewDraft);
    editor.control->setShowControlChars(true);
    app.processEvents();
    ok &= save(editor.window.grab().toImage(), out + QStringLiteral("/editor_draft_controlchars.png"));

    ok &= save(editor.control->renderPageImage(1, 100), out + QStringLiteral("/formatted_page1.png"));
    // Needs a document of at least two pages; a null image would fail to save and turn the exit
    // code to 1.
    ok &= save(editor.control->renderPageImage(2, 100), out + QStringLiteral("/formatted_page2.png"));

    // A typed header, a text frame floating at the right and a picture made smaller.
    {
        EditorWindow framed;
        framed.window.show();
        WpTextControl* t = framed.control;
        QString body;
        for (int i = 0; i < 6; ++i)
            body += QStringLiteral("Que vengo a promover demanda por despido contra la firma demandada, "
                                   "conforme a los hechos y el derecho que paso a exponer. ");
        t->setText(body + QStringLiteral("\r\n") + body);
        t->setSelStart(0);
        (void)t->textFrameInsert(-1, 1, 0, 0, 3000, 1400, 3, 100, 100, 100, 100);
        t->setSelectedText(QStringLiteral("Expte. 1234/2026\r\nJuzgado Laboral 3"));
        // The settings are changed in a local object and take effect only when handed back. With
        // nothing selected the frame stays as inserted.
        auto s = t->selectedObjectSettings();
        if (s) {
            s->placement = WpPlaceRight;
            s->distance = 120;
            (void)t->setSelectedObjectSettings(*s);
        }
        QTextCursor end(t->document());
        end.movePosition(QTextCursor::End);
        t->setTextCursor(end);
        t->setSelectedText(QStringLiteral("\r\nFirma: "));
        const QString png = QDir(out).filePath(QStringLiteral("sample_picture.png"));
        // The picture is inserted by path, so it is first written to the output folder, where it
        // remains.
        QImage::fromData(wptest::samplePng(240, 120)).save(png);
        (void)t->imageInsert(png, -1, 1, 0, 0, 100, 100, 3, 100, 100, 100, 100);
        QTextCursor pic(t->document());
        pic.movePosition(QTextCursor::End);
        // An inline picture takes one character, so stepping back one from the end with the anchor
        // kept selects it.
        pic.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        t->setTextCursor(pic);
        if (auto p = t->selectedObjectSettings()) {
            // Multiplying first matters: 1000 * 6 / 10 gives 600, whereas (6 / 10) would be
            // integer 0. Height uses the same ratio, which keeps the proportions.
            p->width = p->naturalWidth * 6 / 10;
            p->height = p->naturalHeight * 6 / 10;
            (void)t->setSelectedObjectSettings(*p);
        }
        (void)t->headerFooterActivate(1);
        t->setSelectedText(QStringLiteral("Estudio Jurídico Pérez & Asociados — Tel. 221 555-0101"));
        app.processEvents();
        // Grabbed before the next headerFooterActivate call, while the header is still being
        // edited.
        ok &= save(framed.window.grab().toImage(), out + QStringLiteral("/editor_header_editing.png"));
        (void)t->headerFooterActivate(16);
        app.processEvents();
        ok &= save(framed.window.grab().toImage(), out + QStringLiteral("/editor_frame_picture.png"));
        ok &= save(t->renderPageImage(1, 100), out + QStringLiteral("/parts_page1.png"));
    }

    // Never shown: renderPageImage draws the page without a visible window.
    WpTextControl word;
    word.resize(900, 700);
    if (!word.loadFromBytes(wptest::wordFixture(), WpFormatRtf)) return 1;
    ok &= save(word.renderPageImage(1, 100), out + QStringLiteral("/word_fixture_page1.png"));
    WpTextControl writer;
    if (!writer.loadFromBytes(wptest::writerFixture(), WpFormatRtf)) return 1;
    ok &= save(writer.renderPageImage(1, 75), out + QStringLiteral("/writer_fixture_page1.png"));
    // Zero only if every save counted in ok succeeded, so a script can rely on the exit code.
    return ok ? 0 : 1;
}
