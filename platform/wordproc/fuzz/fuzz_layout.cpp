// libFuzzer entries that open a document as the editor does (read, measured, laid out, its pages
// measured), and then save it in every format and export it as PDF, one executable per format:
//   native  the control's own format
//   docx    a Word package, or the flat XML package when the bytes start like XML
//   html    an HTML page
//   rtf     an RTF document
// A document refused with a message is a finding only if it crashed or took too long to refuse.
// Built only with -DTORVANE_FUZZ=ON and clang; see platform/wordproc/fuzz/README.

#include "wordproc/WpTextControl.h"

#include "host/Services.h"

#include <QApplication>

#include <cstdint>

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

int formatOf(const QByteArray& bytes) {
#if defined(TORVANE_FUZZ_LAYOUT_native)
    (void)bytes;
    return wordproc::WpFormatNative;
#elif defined(TORVANE_FUZZ_LAYOUT_docx)
    return bytes.startsWith('<') ? wordproc::WpFormatXml : wordproc::WpFormatDocx;
#elif defined(TORVANE_FUZZ_LAYOUT_html)
    (void)bytes;
    return wordproc::WpFormatHtml;
#elif defined(TORVANE_FUZZ_LAYOUT_rtf)
    (void)bytes;
    return wordproc::WpFormatRtf;
#else
#error "pick a format: TORVANE_FUZZ_LAYOUT_<native|docx|html|rtf>"
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // One control for the whole run, as a user opens one file after another in the same window.
    static wordproc::WpTextControl* control = new wordproc::WpTextControl;
    if (control->loadFromBytes(bytes, formatOf(bytes))) {
        for (const int format : {wordproc::WpFormatRtf, wordproc::WpFormatNative, wordproc::WpFormatDocx,
                                 wordproc::WpFormatHtml, wordproc::WpFormatPdf})
            (void)control->saveToBytes(format);
    }
    host::MessageBoxes::clearShown();
    return 0;
}
