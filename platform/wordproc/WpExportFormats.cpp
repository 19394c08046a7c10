#include "wordproc/WpExportFormats.h"

#include "host/RunProgram.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPngPicture.h"
#include "wordproc/WpSaveStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

// We hold no PointerHolder of our own: ask qpdf for its final API.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace wordproc {

namespace {

// What qpdf writes, handed on to a device as it comes.
class DevicePipeline : public Pipeline {
public:
    explicit DevicePipeline(QIODevice* out) : Pipeline("documento", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        if (ok_ && out_->write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len)) ok_ = false;
    }
    void finish() override {}
    [[nodiscard]] bool ok() const { return ok_; }

private:
    QIODevice* out_;
    bool ok_ = true;
};

// Sets the writer to encrypt with the passwords and permissions.
void encrypt(QPDFWriter& writer, const PdfSecurity& security) {
    writer.setStaticID(false);
    const int p = security.permissions;
    // Without a permissions password nothing is restricted: the open password guards all.
    const bool restrict = !security.ownerPassword.isEmpty();
    const std::string user = security.userPassword.toStdString();
    const std::string owner = restrict ? security.ownerPassword.toStdString() : user;
    qpdf_r3_print_e print = qpdf_r3p_full;
    if (restrict)
        print = (p & WpPdfPrintHigh) ? qpdf_r3p_full : (p & WpPdfPrintLow) ? qpdf_r3p_low : qpdf_r3p_none;
    auto allowed = [&](int bits) { return !restrict || (p & bits) != 0; };
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(),
                                     allowed(WpPdfAccessibility),            // accessibility
                                     allowed(WpPdfExtract),                  // extract
                                     allowed(WpPdfAssemble),                 // assemble
                                     allowed(WpPdfComment),                  // annotate and form
                                     allowed(WpPdfComment | WpPdfFillForms), // form filling
                                     allowed(WpPdfModifyOther),              // other changes
                                     print, true);
}

const QString kNotSecured = QStringLiteral("No se pudo proteger el documento PDF con contraseña.");

} // namespace

std::optional<QByteArray> securePdf(const QByteArray& pdf, const PdfSecurity& security, QString* error) {
    if (!security.active()) return pdf;
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processMemoryFile("documento.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFWriter writer(in);
        writer.setOutputMemory();
        encrypt(writer, security);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        // The library's own text may quote the document; the user gets ours.
        if (error) *error = kNotSecured;
        return std::nullopt;
    }
}

bool securePdfFile(const QString& path, QIODevice* out, const PdfSecurity& security, QString* error) {
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processFile(QFile::encodeName(path).constData());
        QPDFWriter writer(in);
        DevicePipeline pipeline(out);
        writer.setOutputPipeline(&pipeline);
        encrypt(writer, security);
        writer.write();
        if (pipeline.ok()) return true;
    } catch (const std::exception&) {
    }
    if (error) *error = kNotSecured;
    return false;
}

namespace {

// The colour space of an image: grey, RGB, or a palette over RGB. A PNG's rows that carry alpha
// after the colours are read through a DeviceN space of one component more, whose function drops
// the last (a PostScript calculator's "pop") on the way to grey or RGB: its colours go in as the
// file has them, its transparency apart as the /SMask.
QPDFObjectHandle colourSpaceOf(QPDF& pdf, const PdfImage& image) {
    const char* device = image.colours == 1 ? "/DeviceGray" : "/DeviceRGB";
    if (image.alphaInRows) {
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        QPDFObjectHandle domain = QPDFObjectHandle::newArray();
        QPDFObjectHandle range = QPDFObjectHandle::newArray();
        const std::vector<std::string> colourNames =
            image.colours == 1 ? std::vector<std::string>{"/PngGrey"}
                               : std::vector<std::string>{"/PngRed", "/PngGreen", "/PngBlue"};
        for (const std::string& name : colourNames) {
            names.appendItem(QPDFObjectHandle::newName(name));
            range.appendItem(QPDFObjectHandle::newInteger(0));
            range.appendItem(QPDFObjectHandle::newInteger(1));
        }
        names.appendItem(QPDFObjectHandle::newName("/None"));
        for (int i = 0; i <= image.colours; ++i) {
            domain.appendItem(QPDFObjectHandle::newInteger(0));
            domain.appendItem(QPDFObjectHandle::newInteger(1));
        }
        QPDFObjectHandle drop = QPDFObjectHandle::newStream(&pdf, "{pop}");
        drop.getDict().replaceKey("/FunctionType", QPDFObjectHandle::newInteger(4));
        drop.getDict().replaceKey("/Domain", domain);
        drop.getDict().replaceKey("/Range", range);
        QPDFObjectHandle space = QPDFObjectHandle::newArray();
        space.appendItem(QPDFObjectHandle::newName("/DeviceN"));
        space.appendItem(names);
        space.appendItem(QPDFObjectHandle::newName(device));
        space.appendItem(drop);
        return space;
    }
    if (image.palette.isEmpty()) return QPDFObjectHandle::newName(device);
    QPDFObjectHandle indexed = QPDFObjectHandle::newArray();
    indexed.appendItem(QPDFObjectHandle::newName("/Indexed"));
    indexed.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
    indexed.appendItem(QPDFObjectHandle::newInteger(image.palette.size() / 3 - 1));
    indexed.appendItem(
        QPDFObjectHandle::newString(std::string(image.palette.constData(), size_t(image.palette.size()))));
    return indexed;
}

// Puts a PNG's image in place of the marker `object`, whose transparency stream `mask` takes the
// picture's own, or goes.
// The picture's compressed rows as its file has them, written out as the PDF is written.
void pngRowsInto(Pipeline* pipeline, const QByteArray& png,
                 const QList<std::pair<qsizetype, qsizetype>>& data) {
    for (const auto& [offset, length] : data)
        pipeline->write(reinterpret_cast<const unsigned char*>(png.constData() + offset), size_t(length));
    pipeline->finish();
}

void placePng(QPDF& pdf, QPDFObjectHandle object, QPDFObjectHandle mask, const PdfImage& image,
              const QByteArray& png) {
    QPDFObjectHandle parameters = QPDFObjectHandle::newNull();
    if (image.pngRows) {
        parameters = QPDFObjectHandle::newDictionary();
        parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
        parameters.replaceKey("/Colors",
                              QPDFObjectHandle::newInteger(image.colours + (image.alphaInRows ? 1 : 0)));
        parameters.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
        parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
    }
    if (image.pngRows) {
        const QList<std::pair<qsizetype, qsizetype>> rows = readPngLayout(png).value_or(PngLayout()).data;
        object.replaceStreamData([png, rows](Pipeline* p) { pngRowsInto(p, png, rows); },
                                 QPDFObjectHandle::newName("/FlateDecode"), parameters);
    } else {
        object.replaceStreamData(std::string(image.data.constData(), size_t(image.data.size())),
                                 QPDFObjectHandle::newName("/FlateDecode"), parameters);
    }
    QPDFObjectHandle dict = object.getDict();
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", colourSpaceOf(pdf, image));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
    dict.removeKey("/Decode");
    dict.removeKey("/Mask");
    if (!image.colourKey.isEmpty()) {
        QPDFObjectHandle key = QPDFObjectHandle::newArray();
        for (const int v : image.colourKey)
            key.appendItem(QPDFObjectHandle::newInteger(v));
        dict.replaceKey("/Mask", key);
    }
    if (image.alpha.isEmpty()) {
        dict.removeKey("/SMask");
        return;
    }
    mask.replaceStreamData(std::string(image.alpha.constData(), size_t(image.alpha.size())),
                           QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle maskDict = mask.getDict();
    maskDict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    maskDict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    maskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    maskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
    maskDict.removeKey("/Decode");
    maskDict.removeKey("/DecodeParms");
}

} // namespace

namespace {
// Thrown from inside the writer when the user stops the export.
struct StoppedWriting {};
// Thrown from inside the writer when a held picture does not read whole or sound as it goes in.
struct DamagedPicture {};
} // namespace

PdfPictures embedPdfPictures(const QByteArray& pdf, const QList<WpPictureBytes>& pictures, QIODevice* out,
                             const std::function<bool(int, int)>& keepGoing, QSet<QString>* damaged) {
    bool writing = false;
    // The pictures' bytes, read as the PDF is written: a picture held where it lies is in memory
    // only while it is written (and a few read ahead of it), checked against its checksum as it is
    // read, and judged then only when the look before the export did not judge it.
    std::optional<WpPictureReads> reads;
    // The pictures in: a PNG once it is placed (its rows looked through), a JPEG once written.
    int done = 0;
    const auto take = [&](qsizetype i) {
        if (keepGoing && !keepGoing(done, int(pictures.size()))) throw StoppedWriting();
        ++done;
        WpPictureReads::Read read = reads->take(i);
        if (!read.sound) {
            if (damaged) *damaged += reads->damaged();
            throw DamagedPicture();
        }
        return std::move(read.bytes);
    };
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processMemoryFile("documento.pdf", pdf.constData(), size_t(pdf.size()));
        QList<bool> placed(pictures.size(), false);
        bool sixteenBits = false;
        for (QPDFObjectHandle object : in.getAllObjects()) {
            if (!object.isStream()) continue;
            QPDFObjectHandle dict = object.getDict();
            if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) continue;
            QPDFObjectHandle w = dict.getKey("/Width");
            QPDFObjectHandle h = dict.getKey("/Height");
            if (!w.isInteger() || !h.isInteger() || h.getIntValue() != WpPdfPictures::kMarkerRows) continue;
            const long long width = w.getIntValue();
            if (width < 1 || width > pictures.size()) continue;
            // A marker has rows of its transparencies, kept apart as a grey picture.
            QPDFObjectHandle mask = dict.getKey("/SMask");
            if (!mask.isStream()) continue;
            const std::shared_ptr<Buffer> data = mask.getStreamData(qpdf_dl_generalized);
            if (!data || qint64(data->getSize()) != width * WpPdfPictures::kMarkerRows) continue;
            const unsigned char* alphas = data->getBuffer();
            bool marker = true;
            for (int row = 0; row < WpPdfPictures::kMarkerRows && marker; ++row)
                for (long long x = 0; x < width && marker; ++x)
                    marker = alphas[row * width + x] == WpPdfPictures::kMarkerAlphas[row];
            if (!marker) continue;
            if (keepGoing && !keepGoing(done, int(pictures.size()))) return PdfPictures::Stopped;
            const WpPictureBytes& kept = pictures[width - 1];
            const qsizetype index = width - 1;
            if (kept.kind() == "png") {
                ++done;
                const QByteArray picture = kept.read();
                bool stopped = false;
                const std::optional<PdfImage> image = pdfImageOfPng(picture, [&] {
                    stopped = keepGoing && !keepGoing(done, int(pictures.size()));
                    return !stopped;
                });
                if (stopped) return PdfPictures::Stopped;
                if (!image) return PdfPictures::NotPlaced;
                placePng(in, object, mask, *image, picture);
                sixteenBits = sixteenBits || image->bitsPerComponent == 16;
                placed[width - 1] = true;
                continue;
            }
            // A JPEG goes as its bytes, read as the PDF is written.
            const QByteArray picture = kept.head();
            QBuffer buffer;
            buffer.setData(picture);
            buffer.open(QIODevice::ReadOnly);
            const QSize size = QImageReader(&buffer, "JPG").size();
            if (!size.isValid()) return PdfPictures::NotPlaced;
            object.replaceStreamData(
                [&take, &reads, index](Pipeline* p) {
                    QByteArray bytes = take(index);
                    p->write(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
                    reads->giveBack(std::move(bytes));
                    p->finish();
                },
                QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(size.width()));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(size.height()));
            const int components = jpegComponents(picture);
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                                     : components == 4 ? "/DeviceCMYK"
                                                                                       : "/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            dict.removeKey("/SMask");
            dict.removeKey("/Decode");
            dict.removeKey("/DecodeParms");
            // The inks of a CMYK JPEG written by Adobe's programs (which mark it) are stored
            // inverted, as the picture shows on the screen.
            if (components == 4 && jpegIsAdobe(picture)) {
                QPDFObjectHandle decode = QPDFObjectHandle::newArray();
                for (int i = 0; i < 4; ++i) {
                    decode.appendItem(QPDFObjectHandle::newInteger(1));
                    decode.appendItem(QPDFObjectHandle::newInteger(0));
                }
                dict.replaceKey("/Decode", decode);
            }
            placed[width - 1] = true;
        }
        if (placed.contains(false)) return PdfPictures::NotPlaced;
        // The budget of a look over a print's pictures (picturesLeftOutOfPrint()).
        reads.emplace(pictures, qint64(64) << 20);
        QPDFWriter writer(in);
        DevicePipeline pipeline(out);
        writer.setOutputPipeline(&pipeline);
        // The pictures' compressed data goes out as it came in.
        writer.setStreamDataMode(qpdf_s_preserve);
        // Sixteen bits a sample came with PDF 1.5.
        if (sixteenBits) writer.setMinimumPDFVersion("1.5");
        writing = true;
        writer.write();
        return pipeline.ok() ? PdfPictures::Written : PdfPictures::NotWritten;
    } catch (const StoppedWriting&) {
        return PdfPictures::Stopped;
    } catch (const DamagedPicture&) {
        return PdfPictures::Damaged;
    } catch (const std::exception&) {
        return writing ? PdfPictures::NotWritten : PdfPictures::NotPlaced;
    }
}

QString documentStylesheet(const WpDocumentRefs& doc) {
    const QFont font = doc.body ? doc.body->defaultFont() : QFont();
    const WpPageSetup& page = doc.page;
    auto cm = [](int twips) { return QString::number(twips / 1440.0 * 2.54, 'f', 2) + QStringLiteral("cm"); };
    QString css;
    css += QStringLiteral("@page { size: %1 %2; margin: %3 %4 %5 %6; }\n")
               .arg(cm(page.width), cm(page.height), cm(page.marginT), cm(page.marginR), cm(page.marginB),
                    cm(page.marginL));
    css += QStringLiteral("body { font-family: '%1'; font-size: %2pt; }\n")
               .arg(font.family(), QString::number(font.pointSizeF() > 0 ? font.pointSizeF() : 12));
    css += QStringLiteral("p, li { margin-top: 0; margin-bottom: 0; white-space: pre-wrap; }\n");
    css += QStringLiteral("table { border-collapse: collapse; }\n");
    css += QStringLiteral("td, th { padding: 0.1cm; vertical-align: top; }\n");
    return css;
}

QByteArray htmlWithStylesheet(const QString& html, const QString& css, int mode,
                              const QString& stylesheetHref) {
    QString out = html;
    // The writer's own style block gives way to the document's stylesheet.
    static const QRegularExpression styleBlock(QStringLiteral("<style[^>]*>.*?</style>"),
                                               QRegularExpression::DotMatchesEverythingOption |
                                                   QRegularExpression::CaseInsensitiveOption);
    out.remove(styleBlock);
    QString head;
    if (mode == 1)
        head = QStringLiteral("<style type=\"text/css\">\n%1</style>").arg(css);
    else if ((mode == 2 || mode == 3) && !stylesheetHref.isEmpty())
        head = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\" />")
                   .arg(stylesheetHref.toHtmlEscaped());
    if (!head.isEmpty()) {
        const int at = out.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            out.insert(at, head);
        else
            out.prepend(head);
    }
    return out.toUtf8();
}

namespace {
QString& converterOverride() {
    static QString program;
    return program;
}
} // namespace

QString officeConverter() {
    if (!converterOverride().isNull()) return converterOverride();
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return {};
}

void setOfficeConverter(const QString& program) {
    converterOverride() = program;
}

std::optional<QByteArray> convertWithOffice(const QByteArray& bytes, const QString& fromSuffix,
                                            const QString& toFilter, const QString& toSuffix,
                                            QString* error) {
    const QString program = officeConverter();
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("Los documentos de Word 97-2003 (.doc) se abren y se guardan con "
                                    "LibreOffice, que no está instalado en este equipo. Guarde el documento "
                                    "como .docx o instale LibreOffice.");
        return std::nullopt;
    }
    QTemporaryDir dir;
    const QString failed = QStringLiteral("LibreOffice no pudo convertir el documento.");
    if (!dir.isValid()) {
        if (error) *error = failed;
        return std::nullopt;
    }
    const QString input = dir.filePath(QStringLiteral("documento.") + fromSuffix);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(bytes) != bytes.size()) {
        if (error) *error = failed;
        return std::nullopt;
    }
    in.close();
    const QString outDir = dir.filePath(QStringLiteral("salida"));
    QDir().mkpath(outDir);
    // A profile of its own, so that a LibreOffice the user has open is neither used nor disturbed.
    const QStringList args = {QStringLiteral("-env:UserInstallation=") +
                                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("perfil"))).toString(),
                              QStringLiteral("--headless"),
                              QStringLiteral("--norestore"),
                              QStringLiteral("--convert-to"),
                              toFilter,
                              QStringLiteral("--outdir"),
                              outDir,
                              input};
    const int code = host::runProgram(program, args, 120000, dir.path());
    QFile out(QDir(outDir).filePath(QStringLiteral("documento.") + toSuffix));
    if (code != 0 || !out.open(QIODevice::ReadOnly)) {
        if (error) *error = failed;
        return std::nullopt;
    }
    return out.readAll();
}

} // namespace wordproc
