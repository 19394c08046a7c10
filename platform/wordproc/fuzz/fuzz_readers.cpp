// libFuzzer entries for the document readers, one executable per reader (chosen when built):
//   native  the control's own format, read and written again as RTF and in its own format
//   txm     an editor's txm file: its 30-byte header, then the body loaded into the control
//   docx    a Word package, or the flat XML package when the bytes start like XML
//   html    an HTML page loaded into the control
//   rtf     an RTF document, read and written again
// and one per format that opens a document as the editor does (read, measured, laid out, its
// pages measured) and then saves it in every format and exports it as PDF:
//   layout_native, layout_docx, layout_html, layout_rtf
// and a DOCX opened from its file, as the editor opens one, so that its large JPEG pictures are
// held where they lie; its pages drawn, saved in every format and exported as they are read:
//   layout_docxfile
// Built only with -DTORVANE_FUZZ=ON and clang; see platform/wordproc/fuzz/README.

#include "wordproc/RtfReader.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpPageLines.h"
#include "wordproc/WpTextControl.h"

#include "host/Services.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>

#include <cstdint>
#include <vector>

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        host::MessageBoxes::setScripted(true);
        return true;
    }();
    (void)ready;
}

// Writing what was read again reaches the writers with whatever values the reader let through.
void writeBack(const wordproc::WpDocumentParts& parts) {
    const wordproc::WpDocumentRefs refs = wordproc::refsOf(parts);
    if (!refs.body) return;
    (void)wordproc::writeRtf(refs);
    (void)wordproc::writeNative(refs);
}

[[maybe_unused]] void loadIntoControl(const QByteArray& bytes, int format) {
    static wordproc::WpTextControl* control = new wordproc::WpTextControl;
    (void)control->loadFromBytes(bytes, format);
    host::MessageBoxes::clearShown();
}

// Opened as a user opens one file after another in the same window; what opens is saved in every
// format and exported. A document refused with a message is a finding only if refusing it crashed
// or took too long.
// A page's lines as the status bar finds them (from the layout's order) are those a walk over every
// block finds: anything else is a finding.
void checkPageLines(const QTextDocument* doc, int page) {
    const auto key = [](const std::vector<wordproc::WpPageLine>& lines) {
        std::vector<std::pair<int, double>> out;
        for (const wordproc::WpPageLine& line : lines)
            out.emplace_back(line.position, line.top);
        return out;
    };
    if (key(wordproc::linesOnPage(doc, page)) != key(wordproc::linesOnPageWalkingEveryBlock(doc, page)))
        __builtin_trap();
}

[[maybe_unused]] void openSaveAndExport(const QByteArray& bytes, int format) {
    static wordproc::WpTextControl* control = new wordproc::WpTextControl;
    if (control->loadFromBytes(bytes, format)) {
        // The caret's page, line and column, at the top and on the last page, as the status bar
        // reads them.
        (void)control->caretLocation();
        control->setCaretLocation({control->pageCount(), 2, 1});
        (void)control->caretLocation();
        const QTextDocument* body = control->document();
        for (int page = 1; page <= std::min(body->pageCount(), 3); ++page)
            checkPageLines(body, page);
        if (body->pageCount() > 3) checkPageLines(body, body->pageCount());
        for (const int saved : {wordproc::WpFormatRtf, wordproc::WpFormatNative, wordproc::WpFormatDocx,
                                wordproc::WpFormatHtml, wordproc::WpFormatPdf})
            (void)control->saveToBytes(saved);
    }
    host::MessageBoxes::clearShown();
}

// The bytes written to a file of their own, opened from there as the editor opens a DOCX: its
// pictures of 256 KB and more held in the file (a JPEG compresses well with nothing after its end,
// so a small input holds them), its first and last pages drawn, and then saved in every format
// and exported, each picture read from the file as it goes out.
[[maybe_unused]] void openFromItsFile(const QByteArray& bytes) {
    static QTemporaryDir dir;
    static wordproc::WpTextControl* control = new wordproc::WpTextControl;
    const QString path = dir.filePath(QStringLiteral("documento.docx"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
    }
    if (control->load(path, 0, wordproc::WpFormatDocx)) {
        (void)control->renderPageImage(1, 50);
        if (control->pageCount() > 1) (void)control->renderPageImage(control->pageCount(), 50);
        for (const int saved : {wordproc::WpFormatDocx, wordproc::WpFormatRtf, wordproc::WpFormatNative,
                                wordproc::WpFormatPdf}) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            (void)control->saveTo(&out, saved);
        }
    }
    host::MessageBoxes::clearShown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
#if defined(TORVANE_FUZZ_READER_native)
    const auto r = wordproc::readNative(bytes);
    if (r.ok) writeBack(r.parts);
#elif defined(TORVANE_FUZZ_READER_txm)
    constexpr int kTxmHeaderSize = 30; // as the editor's files
    if (bytes.size() < kTxmHeaderSize) return 0;
    loadIntoControl(bytes.mid(kTxmHeaderSize), wordproc::WpFormatNative);
#elif defined(TORVANE_FUZZ_READER_docx)
    const auto r = bytes.startsWith('<') ? wordproc::readFlatXml(bytes) : wordproc::readDocx(bytes);
    (void)r;
#elif defined(TORVANE_FUZZ_READER_html)
    loadIntoControl(bytes, wordproc::WpFormatHtml);
#elif defined(TORVANE_FUZZ_READER_rtf)
    const auto r = wordproc::readRtf(bytes);
    if (r.ok) writeBack(r.parts);
#elif defined(TORVANE_FUZZ_LAYOUT_native)
    openSaveAndExport(bytes, wordproc::WpFormatNative);
#elif defined(TORVANE_FUZZ_LAYOUT_docx)
    openSaveAndExport(bytes, bytes.startsWith('<') ? wordproc::WpFormatXml : wordproc::WpFormatDocx);
#elif defined(TORVANE_FUZZ_LAYOUT_html)
    openSaveAndExport(bytes, wordproc::WpFormatHtml);
#elif defined(TORVANE_FUZZ_LAYOUT_rtf)
    openSaveAndExport(bytes, wordproc::WpFormatRtf);
#elif defined(TORVANE_FUZZ_LAYOUT_docxfile)
    openFromItsFile(bytes);
#else
#error                                                                                                       \
    "pick a reader: TORVANE_FUZZ_READER_<native|txm|docx|html|rtf> or TORVANE_FUZZ_LAYOUT_<native|docx|html|rtf|docxfile>"
#endif
    return 0;
}
