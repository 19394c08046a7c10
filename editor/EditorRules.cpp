/*
 * Answers the editor window's questions with plain values: which header or footer slot to enter
 * next, what a typed file name means, and which words a caption or prompt shows. Nothing here
 * opens a file or shows a window, and apart from constant lists no state is kept between calls.
 * For a save, typeForTypedName settles the file type, pathForFileType turns it into a complete
 * name, and formatOfPath then reads the format from that name's ending. The first two share
 * typeExtensions, so both read a dialog's patterns the same way. For the program's own format,
 * txmHeader supplies the bytes that go before the body.
 */
#include "EditorRules.h"

#include "wordproc/Cp1252.h"
#include "wordproc/WpTextControl.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace editor {

// The two results are separate: the caller stores active at once and calls the control only when
// activate holds a slot. Switching from 1 gives {4, 4}, while going to the first page from 1 gives
// {1, 2}, with the stored slot left unchanged.
HeaderFooterMove headerFooterMove(const QString& key, qint16 active) {
    if (key == QLatin1String("SwitchBetweenHeaderAndFooter")) {
        switch (active) {
        case 1:
            return {4, 4};
        case 4:
            return {1, 1};
        case 2:
            return {8, 8};
        case 8:
            return {2, 2};
        default:
            // With no known slot active, the value is handed back as the slot to activate too, so
            // the caller still calls the control, unlike the nullopt cases below.
            return {active, int(active)};
        }
    }
    if (key == QLatin1String("GoToFirstPage")) {
        if (active == 1) return {active, 2};
        if (active == 4) return {active, 8};
        return {active, std::nullopt};
    }
    if (key == QLatin1String("GoToDefault")) {
        if (active == 2) return {active, 1};
        if (active == 8) return {active, 4};
        return {active, std::nullopt};
    }
    return {active, std::nullopt};
}

HeaderFooterButtons headerFooterButtons(int kind, int parts) {
    HeaderFooterButtons b;
    // The mask 2 | 8 accepts either first-page part. With kind 1 and parts 9 (1 | 8), 9 & 10 is 8,
    // so the button is enabled.
    b.goToFirstPage = (kind == 1 || kind == 4) && (parts & (2 | 8)) != 0;
    b.goToDefault = kind == 2 || kind == 8;
    return b;
}

// The ribbon handler also uses an empty result to tell that a button is not a template button, and
// goes on to its other commands. The type word is matched against the stored tipoescrito, so
// changing its spelling would make the query miss existing templates.
std::optional<TemplateList> templateList(const QString& buttonId) {
    if (buttonId == QLatin1String("2"))
        return TemplateList{QStringLiteral("Plantillas de Oficios"), QStringLiteral("Oficios")};
    if (buttonId == QLatin1String("3"))
        return TemplateList{QStringLiteral("Plantillas de Cedulas"), QStringLiteral("Cedula"), false};
    if (buttonId == QLatin1String("4"))
        return TemplateList{QStringLiteral("Plantillas de Mandamientos"), QStringLiteral("Mandamientos")};
    if (buttonId == QLatin1String("5"))
        return TemplateList{QStringLiteral("Plantillas de Cartas Documentos"),
                            QStringLiteral("Carta Documento")};
    if (buttonId == QLatin1String("6"))
        return TemplateList{QStringLiteral("Otros Escritos"), QStringLiteral("Escritos")};
    return std::nullopt;
}

const QStringList& writingTypes() {
    static const QStringList types{QStringLiteral("Carta Documento"), QStringLiteral("Cedula"),
                                   QStringLiteral("Escritos"), QStringLiteral("Mandamientos"),
                                   QStringLiteral("Oficios")};
    return types;
}

// The order of DOC and DOCX does not matter, since a name ending in DOCX does not end in DOC. An
// unknown ending falls through to plain text, so the result is always a usable format.
int formatOfPath(const QString& path) {
    // The name's last letters, tested in this order; no dot is needed.
    const QString name = path.toUpper();
    if (name.endsWith(QLatin1String("TXM"))) return wordproc::WpFormatNative;
    if (name.endsWith(QLatin1String("RTF"))) return wordproc::WpFormatRtf;
    if (name.endsWith(QLatin1String("HTML")) || name.endsWith(QLatin1String("HTM")))
        return wordproc::WpFormatHtml;
    if (name.endsWith(QLatin1String("DOC"))) return wordproc::WpFormatDoc;
    if (name.endsWith(QLatin1String("XML"))) return wordproc::WpFormatXml;
    if (name.endsWith(QLatin1String("CSS"))) return wordproc::WpFormatCss;
    if (name.endsWith(QLatin1String("PDF"))) return wordproc::WpFormatPdf;
    if (name.endsWith(QLatin1String("DOCX"))) return wordproc::WpFormatDocx;
    return wordproc::WpFormatText;
}

bool formatOpensAgain(int format) {
    return format != wordproc::WpFormatPdf && format != wordproc::WpFormatCss;
}

QStringList typeExtensions(const QString& fileType) {
    // The patterns stand between the type's last parentheses: "Word (*.docx)", "(*.htm *.html)".
    const qsizetype open = fileType.lastIndexOf(QLatin1Char('('));
    const qsizetype close = fileType.lastIndexOf(QLatin1Char(')'));
    // A missing closing parenthesis gives -1, which is below open, so this one test also covers
    // unbalanced text.
    if (open < 0 || close < open) return {};
    QStringList extensions;
    const QStringList patterns =
        fileType.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        if (!pattern.startsWith(QLatin1String("*."))) continue;
        const QString extension = pattern.mid(2).toLower();
        // Wildcards are dropped here: "*.*" leaves "*", which is neither letter nor digit, and so
        // names no extension.
        const bool plain = !extension.isEmpty() && std::all_of(extension.begin(), extension.end(),
                                                               [](QChar c) { return c.isLetterOrNumber(); });
        if (plain && !extensions.contains(extension)) extensions << extension;
    }
    return extensions;
}

QString pathForFileType(const QString& path, const QString& fileType, const QString& fallback) {
    // An empty path is a cancelled dialog and must stay empty, because callers test for that;
    // adding an extension would turn it into a file name.
    if (path.isEmpty()) return path;
    QStringList extensions = typeExtensions(fileType);
    if (extensions.isEmpty()) {
        static const QStringList written{
            QStringLiteral("txm"), QStringLiteral("docx"), QStringLiteral("doc"), QStringLiteral("rtf"),
            QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("xml"), QStringLiteral("txt"),
            QStringLiteral("pdf"), QStringLiteral("css")};
        if (written.contains(QFileInfo(path).suffix().toLower())) return path;
        extensions = {fallback};
    }
    const QString name = QFileInfo(path).fileName().toLower();
    // The length test requires something before the dot. For ".txm" with extension txm, 4 > 4 is
    // false, so the result is ".txm.txm".
    for (const QString& extension : extensions)
        if (name.endsWith(QLatin1Char('.') + extension) && name.size() > extension.size() + 1) return path;
    // A name typed with a dot at its end has the extension put after that dot.
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + extensions.first();
}

QString typeForTypedName(const QString& path, const QString& fileType, const QString& filter) {
    const QStringList types = filter.split(QStringLiteral(";;"));
    if (types.isEmpty() || fileType != types.first()) return fileType;
    // The suffix is whatever follows the last dot, so "Sr. Perez" yields " perez"; no type lists
    // that, and the picked type stands.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) return fileType;
    for (const QString& type : types)
        if (typeExtensions(type).contains(suffix)) return type;
    return fileType;
}

// Only builds the path; creating the folder is left to the caller. A client number of 0 or less
// means no client.
QString letterFolder(const QString& filePath, const QString& dataFolder, qint64 clientId) {
    if (!filePath.isEmpty()) return QFileInfo(filePath).absolutePath();
    const QString documents = QDir(dataFolder).filePath(QStringLiteral("Documentos"));
    return clientId > 0 ? QDir(documents).filePath(QString::number(clientId)) : documents;
}

// Seven 32-bit values and two zero bytes make 7 * 4 + 2 = 30, which must stay equal to
// kTxmHeaderSize because opening a file skips exactly that many bytes. Height is written before
// width.
QByteArray txmHeader(const wordproc::WpPageSetup& page) {
    QByteArray header;
    auto put32 = [&header](qint32 v) {
        for (int i = 0; i < 4; ++i)
            header.append(char((quint32(v) >> (8 * i)) & 0xFF));
    };
    put32(23);
    put32(page.marginL);
    put32(page.marginT);
    put32(page.marginR);
    put32(page.marginB);
    put32(page.height);
    put32(page.width);
    // Appended as single characters, since a string literal of zeros would count as empty.
    header.append('\0').append('\0');
    return header;
}

QString widenRtf(const QByteArray& bytes) {
    return wordproc::decodeCp1252(bytes);
}

QByteArray narrowRtf(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const int b = wordproc::unicodeToCp1252(ch.unicode());
        if (b >= 0) {
            out.append(char(b));
        } else {
            out.append("\\u").append(QByteArray::number(int(int16_t(ch.unicode())))).append('?');
        }
    }
    return out;
}

QString writingCaption(const QString& type, const QDate& date, const QString& autos) {
    // The case's title may have been typed on several lines: the caption is one.
    QString caption = type.simplified();
    if (date.isValid()) {
        if (!caption.isEmpty()) caption += QLatin1Char(' ');
        caption += date.toString(QStringLiteral("dd/MM/yyyy"));
    }
    // The dash is added only after earlier text, so a title on its own has no leading separator.
    if (const QString title = autos.simplified(); !title.isEmpty()) {
        if (!caption.isEmpty()) caption += QStringLiteral(" - ");
        caption += title;
    }
    return caption.isEmpty() ? QStringLiteral("Sin Titulo") : caption;
}

QString closeQuestion(const QString& caption) {
    return QStringLiteral("El Texto [") + caption +
           QStringLiteral("] a cambiado.\r\n¿Desea guardar los cambios?");
}

QString closeQuestion(const QString& caption, StoredAs stored) {
    if (stored == StoredAs::Nothing) return closeQuestion(caption);
    const QString kept = stored == StoredAs::Writing
                             ? QStringLiteral("El escrito de la carpeta del cliente queda como estaba: para "
                                              "guardar los cambios allí, elija Cancelar y use \"Guardar en "
                                              "la carpeta del cliente\".")
                             : QStringLiteral("La plantilla guardada queda como estaba: para guardar los "
                                              "cambios allí, elija Cancelar y use \"Guardar Plantilla "
                                              "como...\".");
    return QStringLiteral("El Texto [") + caption +
           QStringLiteral("] a cambiado.\r\n¿Desea guardar los cambios en un archivo?\r\n") + kept;
}

QString unquotedPath(const QString& text) {
    // The length check matters for a lone quote, which both starts and ends the text and would
    // otherwise be stripped to nothing.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace editor
