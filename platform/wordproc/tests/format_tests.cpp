// The document formats beyond RTF: DOCX and its flat XML form, HTML with its stylesheet, PDF with
// passwords, Word 97-2003 through the office converter; damaged and hostile files.

#include "TestDocs.h"
#include "host/Services.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

WpDocumentParts sampleParts() {
    WpDocumentParts parts;
    parts.body = wptest::formattedDocument();
    parts.page.width = 11906;
    parts.page.height = 16838;
    parts.page.marginL = 1701;
    parts.page.titlePage = true;
    parts.hasPageSetup = true;
    parts.header = newWpDocument();
    QTextCursor(parts.header.get()).insertText(QStringLiteral("Estudio — encabezado"));
    parts.firstFooter = newWpDocument();
    QTextCursor footer(parts.firstFooter.get());
    footer.insertText(QStringLiteral("Página "));
    QTextCharFormat page;
    page.setProperty(kFieldProperty, int(WpFieldPage));
    footer.insertText(QStringLiteral("1"), page);
    return parts;
}

QByteArray xmlPackage(const QMap<QString, QByteArray>& parts) {
    QList<ZipEntry> entries;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        entries.append({it.key(), it.value(), true});
    return writeZip(entries);
}

const QByteArray kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

QByteArray documentXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + kWordNs + "><w:body>" + body +
           "</w:body></w:document>";
}

} // namespace

TEST(Docx, RoundTripKeepsTheDocument) {
    const WpDocumentParts parts = sampleParts();
    for (const bool flat : {false, true}) {
        const QByteArray bytes = flat ? writeFlatXml(refsOf(parts)) : writeDocx(refsOf(parts));
        ASSERT_FALSE(bytes.isEmpty());
        const DocxReadResult back = flat ? readFlatXml(bytes) : readDocx(bytes);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(),
                  wptest::dump(parts.body.get()).toStdString());
        EXPECT_EQ(back.parts.page, parts.page);
        EXPECT_EQ(wptest::dump(back.parts.header.get()), wptest::dump(parts.header.get()));
        EXPECT_EQ(wptest::dump(back.parts.firstFooter.get()), wptest::dump(parts.firstFooter.get()));
        EXPECT_FALSE(back.parts.footer);
        // What was read saves and reads back the same again.
        const QByteArray again = flat ? writeFlatXml(refsOf(back.parts)) : writeDocx(refsOf(back.parts));
        const DocxReadResult third = flat ? readFlatXml(again) : readDocx(again);
        ASSERT_TRUE(third.ok);
        EXPECT_EQ(wptest::dump(third.parts.body.get()), wptest::dump(back.parts.body.get()));
    }
}

TEST(Docx, ReadsWhatLibreOfficeWrites) {
    // In the manner of LibreOffice Writer: styles with inheritance, list numbering through an
    // abstract definition, run properties in styles, a table with a span and a merge, a header,
    // a bookmark and an internal link, a page break inside a run.
    QMap<QString, QByteArray> p;
    p.insert(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    p.insert(QStringLiteral("word/_rels/document.xml.rels"),
             "<?xml version=\"1.0\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId2\" Type=\"http://x/header\" Target=\"header1.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://x/hyperlink\" Target=\"https://www.pjn.gov.ar/\" "
             "TargetMode=\"External\"/>"
             "<Relationship Id=\"rId4\" Type=\"http://x/image\" Target=\"file:///etc/passwd\" "
             "TargetMode=\"External\"/></Relationships>");
    p.insert(QStringLiteral("word/styles.xml"),
             "<?xml version=\"1.0\"?><w:styles " + kWordNs +
                 "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Serif\"/><w:sz "
                 "w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                 "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Heading\"/>"
                 "<w:rPr><w:b/></w:rPr></w:style></w:styles>");
    p.insert(QStringLiteral("word/numbering.xml"),
             "<?xml version=\"1.0\"?><w:numbering " + kWordNs +
                 "><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/>"
                 "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"7\"><w:abstractNumId "
                 "w:val=\"1\"/></w:num></w:numbering>");
    p.insert(QStringLiteral("word/header1.xml"), "<?xml version=\"1.0\"?><w:hdr " + kWordNs +
                                                     "><w:p><w:r><w:t>Membrete</w:t></w:r></w:p></w:hdr>");
    p.insert(
        QStringLiteral("word/document.xml"),
        documentXml(
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>OFICIO</w:t></w:r></w:p>"
            "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
            "<w:r><w:t>Hechos</w:t></w:r></w:p>"
            "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
            "<w:r><w:t>Derecho</w:t></w:r></w:p>"
            "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
            "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Unida</w:t></w:r></w:p>"
            "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge "
            "w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>Alta</w:t>"
            "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>"
            "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p>"
            "</w:tc></w:tr></w:tbl>"
            "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"fin\"/><w:r><w:t>Fin</w:t></w:r>"
            "<w:bookmarkEnd w:id=\"0\"/><w:hyperlink w:anchor=\"fin\"><w:r><w:t> ir</w:t></w:r></w:hyperlink>"
            "<w:hyperlink r:id=\"rId3\"><w:r><w:t> web</w:t></w:r></w:hyperlink>"
            "<w:r><w:br w:type=\"page\"/><w:t>Otra hoja</w:t></w:r>"
            "<w:r><w:drawing><wp:inline xmlns:wp=\"x\"><a:blip xmlns:a=\"y\" r:embed=\"rId4\"/></wp:inline>"
            "</w:drawing></w:r></w:p>"
            "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"11906\" "
            "w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1134\" w:bottom=\"1417\" w:left=\"1701\" "
            "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"));
    const DocxReadResult r = readDocx(xmlPackage(p));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    const QTextBlock title = doc->begin();
    EXPECT_EQ(title.text(), QStringLiteral("OFICIO"));
    EXPECT_TRUE(title.blockFormat().alignment() & Qt::AlignHCenter);
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().fontPointSize(), 14);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Liberation Serif"));
    const QTextBlock second = title.next();
    ASSERT_TRUE(second.textList());
    EXPECT_EQ(second.textList()->format().style(), QTextListFormat::ListUpperRoman);
    EXPECT_EQ(second.next().textList(), second.textList());
    QTextTable* table = nullptr;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(f);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);
    const QString text = doc->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Fin ir web")));
    const int web = text.indexOf(QStringLiteral("web"));
    c.setPosition(web + 1);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("https://www.pjn.gov.ar/"));
    c.setPosition(text.indexOf(QStringLiteral(" ir")) + 2);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("#fin"));
    c.setPosition(text.indexOf(QStringLiteral("Fin")) + 1);
    EXPECT_TRUE(c.charFormat().anchorNames().contains(QStringLiteral("fin")));
    const QTextBlock last = doc->lastBlock();
    EXPECT_EQ(last.text(), QStringLiteral("Otra hoja")); // the outside picture is never fetched
    EXPECT_TRUE(last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    ASSERT_TRUE(r.parts.header);
    EXPECT_EQ(r.parts.header->toPlainText(), QStringLiteral("Membrete"));
    EXPECT_EQ(r.parts.page.marginL, 1701);
    EXPECT_EQ(r.parts.page.height, 16838);
}

// LibreOffice, where it is installed, opens the DOCX we write and finds its text, table and link.
TEST(Docx, LibreOfficeOpensWhatWeWrite) {
    setOfficeConverter(QString());
    if (officeConverter().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\brdrt\\brdrs\\brdrw20 Se\\'f1or Juez: "
        "{\\field{\\*\\fldinst HYPERLINK \"https://www.pjn.gov.ar\"}{\\fldrslt ver sitio}}\\par"
        "\\trowd\\cellx3000\\cellx6000\\intbl Expediente\\cell 1234/2025\\cell\\row\\pard fin\\par}",
        WpFormatRtf));
    QString error;
    const std::optional<QByteArray> text =
        convertWithOffice(control.saveToBytes(WpFormatDocx), QStringLiteral("docx"),
                          QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    const QString plain = QString::fromUtf8(*text);
    for (const char* expected : {"Señor Juez:", "ver sitio", "Expediente", "1234/2025", "fin"})
        EXPECT_TRUE(plain.contains(QString::fromUtf8(expected))) << expected << "\n" << plain.toStdString();
}

TEST(Docx, DamagedAndHostilePackagesAreRefusedWithAMessage) {
    const QByteArray good = writeDocx(refsOf(sampleParts()));
    // Every cut of the package fails cleanly or reads; none crashes.
    for (int cut = 0; cut < good.size(); cut += std::max<qsizetype>(1, good.size() / 97)) {
        const DocxReadResult r = readDocx(good.left(cut));
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    const QByteArray zeros(8 << 20, '\0');
    QString nested;
    for (int i = 0; i < 60; ++i)
        nested += QStringLiteral("<w:tbl><w:tr><w:tc>");
    nested += QStringLiteral("<w:p/>");
    for (int i = 0; i < 60; ++i)
        nested += QStringLiteral("</w:tc></w:tr></w:tbl><w:p/>");
    const QList<Case> cases = {
        {"not a zip", QByteArray("PK\x03\x04 nothing more"), "no es un documento"},
        {"zip bomb", writeZip({{QStringLiteral("word/document.xml"), zeros, true}}), "demasiado grande"},
        {"no document part", xmlPackage({{QStringLiteral("word/styles.xml"), "<x/>"}}), "no es un documento"},
        {"entities",
         xmlPackage({{QStringLiteral("word/document.xml"),
                      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b "
                      "\"&a;&a;&a;&a;\">]><w:document " +
                          kWordNs + "><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>"}}),
         "no es un documento"},
        {"deep tables", xmlPackage({{QStringLiteral("word/document.xml"), documentXml(nested.toUtf8())}}),
         "anidadas"},
        {"broken xml",
         xmlPackage({{QStringLiteral("word/document.xml"), documentXml("<w:p><w:r><w:t>x</w:r>")}}),
         "no es un documento"},
    };
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        const DocxReadResult r = readDocx(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << r.error.toStdString();
        EXPECT_LT(t.elapsed(), wptest::kRefusedQuicklyMs) << c.what;
    }
}

TEST(Docx, AFailedLoadLeavesTheOpenDocument) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito abierto"));
    control.document()->setModified(false);
    int errors = 0;
    QObject::connect(&control, &WpTextControl::error,
                     [&](int, const QString&, int, const QString&, const QString&, int, bool*) { ++errors; });
    for (int format : {WpFormatDocx, WpFormatXml, WpFormatNative, WpFormatRtf}) {
        EXPECT_FALSE(control.loadFromBytes(QByteArray("PK\x03\x04 roto <w:document>"), format)) << format;
        EXPECT_FALSE(control.lastError().isEmpty());
    }
    EXPECT_EQ(errors, 4);
    EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto"));
    ASSERT_GE(host::MessageBoxes::shown().size(), 4);
    EXPECT_TRUE(host::MessageBoxes::shown().first().text.contains(QStringLiteral("no es un documento")));
}

TEST(Html, StylesheetGoesWhereTheOptionsSay) {
    QTemporaryDir dir;
    WpTextControl control;
    control.setText(QStringLiteral("Señor Juez"));
    const QString page = dir.filePath(QStringLiteral("escrito.htm"));
    struct Case {
        int mode;
        QString file;
        bool inlineStyle;
        QString link;
        QString cssWritten;
    };
    const QList<Case> cases = {
        {0, QString(), false, QString(), QString()},
        {1, QString(), true, QString(), QString()},
        {3, QStringLiteral("estudio.css"), false, QStringLiteral("estudio.css"),
         QStringLiteral("estudio.css")},
        {3, QString(), false, QStringLiteral("estilos.css"), QStringLiteral("estilos.css")},
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        control.setExportSetting(WpExportStylesheetMode, c.mode);
        control.setExportSetting(WpExportStylesheetFile, c.file);
        ASSERT_TRUE(control.save(page, 0, WpFormatHtml)) << control.lastError().toStdString();
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("Señor Juez"))) << c.mode;
        EXPECT_EQ(html.contains(QStringLiteral("@page")), c.inlineStyle) << c.mode;
        EXPECT_EQ(html.contains(QStringLiteral("rel=\"stylesheet\"")), !c.link.isEmpty()) << c.mode;
        if (!c.link.isEmpty()) {
            EXPECT_TRUE(html.contains(c.link));
        }
        if (!c.cssWritten.isEmpty()) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.cssWritten))) << c.mode;
        }
    }
    // Mode 2 keeps a stylesheet that is already there.
    QFile existing(dir.filePath(QStringLiteral("propio.css")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("body { color: red; }");
    existing.close();
    control.setExportSetting(WpExportStylesheetMode, 2);
    control.setExportSetting(WpExportStylesheetFile, QStringLiteral("propio.css"));
    ASSERT_TRUE(control.save(page, 0, WpFormatHtml));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("body { color: red; }"));
    // The CSS format is the stylesheet alone.
    const QByteArray css = control.saveToBytes(WpFormatCss);
    EXPECT_TRUE(css.contains("@page") && css.contains("font-family"));
}

TEST(Html, PagesNeverReachOutOfTheDocument) {
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secreto.png"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wptest::samplePng(8, 8));
    f.close();
    WpTextControl control;
    const QByteArray html = "<html><body><p>texto</p><img src=\"" + secret.toUtf8() +
                            "\"><img src=\"file://" + secret.toUtf8() +
                            "\"><img src=\"http://127.0.0.1:9/x.png\"></body></html>";
    ASSERT_TRUE(control.loadFromBytes(html, WpFormatHtml));
    const QTextDocument* doc = control.document();
    (void)control.renderPageImage(1, 50); // the layout asks for every picture
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                EXPECT_FALSE(const_cast<QTextDocument*>(doc)
                                 ->resource(QTextDocument::ImageResource, QUrl(name))
                                 .isValid())
                    << name.toStdString();
                ADD_FAILURE() << "a picture from outside stayed: " << name.toStdString();
            }
    EXPECT_EQ(control.text(), QStringLiteral("texto"));
}

TEST(Pdf, PasswordsAndPermissionsAreApplied) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir dir;
    WpTextControl control;
    control.setText(QStringLiteral("Carta documento confidencial"));
    control.setExportSetting(WpExportPdfUserPassword, QStringLiteral("abrir-1"));
    control.setExportSetting(WpExportPdfOwnerPassword, QStringLiteral("Permisos-2"));
    control.setExportSetting(WpExportPdfPermissions, WpPdfPrintLow | WpPdfAccessibility);
    const QString path = dir.filePath(QStringLiteral("carta.pdf"));
    ASSERT_TRUE(control.save(path, 0, WpFormatPdf)) << control.lastError().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("confidencial"));
    EXPECT_FALSE(bytes.contains("abrir-1"));
    EXPECT_FALSE(bytes.contains("Permisos-2"));

    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(qpdf, args);
        p.waitForFinished(30000);
        return std::make_pair(p.exitCode(),
                              QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto locked = run({QStringLiteral("--check"), path});
    EXPECT_NE(locked.first, 0);
    EXPECT_TRUE(locked.second.contains(QStringLiteral("password"), Qt::CaseInsensitive))
        << locked.second.toStdString();
    const auto opened = run({QStringLiteral("--password=abrir-1"), QStringLiteral("--check"), path});
    EXPECT_EQ(opened.first, 0) << opened.second.toStdString();
    const auto shown = run({QStringLiteral("--password=abrir-1"), QStringLiteral("--show-encryption"), path});
    EXPECT_TRUE(shown.second.contains(QStringLiteral("print low resolution: allowed")))
        << shown.second.toStdString();
    EXPECT_TRUE(shown.second.contains(QStringLiteral("print high resolution: not allowed")));
    EXPECT_TRUE(shown.second.contains(QStringLiteral("extract for accessibility: allowed")));
    EXPECT_TRUE(shown.second.contains(QStringLiteral("extract for any purpose: not allowed")));

    // Without passwords the PDF is left as Qt wrote it.
    control.setExportSetting(WpExportPdfUserPassword, QString());
    control.setExportSetting(WpExportPdfOwnerPassword, QString());
    ASSERT_TRUE(control.save(path, 0, WpFormatPdf));
    EXPECT_EQ(run({QStringLiteral("--check"), path}).first, 0);
    EXPECT_FALSE(run({QStringLiteral("--show-encryption"), path}).second.contains(QStringLiteral("R = 6")));
}

TEST(Doc, ConvertedThroughLibreOfficeOrExplained) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito"));
    setOfficeConverter(QString(QLatin1String(""))); // no office suite on this machine
    EXPECT_FALSE(control.loadFromBytes(QByteArray("\xD0\xCF\x11\xE0"), WpFormatDoc));
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("LibreOffice")));
    EXPECT_TRUE(control.saveToBytes(WpFormatDoc).isEmpty());
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("LibreOffice")));
    EXPECT_EQ(control.text(), QStringLiteral("Escrito"));

    // With one, it is started with an argument list (no shell) and its own profile.
    host::Launcher::setRecording(true, true);
    host::Launcher::clearRecord();
    setOfficeConverter(QStringLiteral("/opt/libreoffice/program/soffice"));
    EXPECT_FALSE(control.loadFromBytes(QByteArray("\xD0\xCF\x11\xE0"), WpFormatDoc)); // produced nothing
    ASSERT_EQ(host::Launcher::started().size(), 1);
    const host::StartedProgram& run = host::Launcher::started().first();
    EXPECT_EQ(run.program, QStringLiteral("/opt/libreoffice/program/soffice"));
    EXPECT_TRUE(run.arguments.contains(QStringLiteral("--headless")));
    EXPECT_EQ(run.arguments.at(run.arguments.indexOf(QStringLiteral("--convert-to")) + 1),
              QStringLiteral("docx"));
    EXPECT_TRUE(run.arguments.first().startsWith(QStringLiteral("-env:UserInstallation=file://")));
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("no pudo convertir")));
    host::Launcher::setRecording(false);
    setOfficeConverter(QString());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
