// libFuzzer entry for the document readers: the first byte picks the reader (DOCX, the flat XML
// package, the control's own format of a txm body, HTML through the control), the rest is the file.
// Built only with -DTORVANE_FUZZ=ON and clang; see platform/wordproc/fuzz/README.

#include "wordproc/WpDocx.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpTextControl.h"

#include "host/Services.h"

#include <QApplication>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: {
        auto r = wordproc::readDocx(bytes);
        (void)r;
        break;
    }
    case 1: {
        auto r = wordproc::readFlatXml(bytes);
        (void)r;
        break;
    }
    case 2: {
        auto r = wordproc::readNative(bytes);
        (void)r;
        break;
    }
    default: {
        static wordproc::WpTextControl* control = new wordproc::WpTextControl;
        (void)control->loadFromBytes(bytes, wordproc::WpFormatHtml);
        host::MessageBoxes::clearShown();
        break;
    }
    }
    return 0;
}
