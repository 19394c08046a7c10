#include "EditorRules.h"

#include "wordproc/Cp1252.h"
#include "wordproc/WpTextControl.h"

#include <QFileInfo>
#include <QStringList>

namespace editor {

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
    b.goToFirstPage = (kind == 1 || kind == 4) && (parts & (2 | 8)) != 0;
    b.goToDefault = kind == 2 || kind == 8;
    return b;
}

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

int formatOfPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("rtf")) return wordproc::WpFormatRtf;
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) return wordproc::WpFormatHtml;
    if (ext == QLatin1String("txt")) return wordproc::WpFormatText;
    if (ext == QLatin1String("pdf")) return wordproc::WpFormatPdf;
    if (ext == QLatin1String("xml")) return wordproc::WpFormatXml;
    if (ext == QLatin1String("css")) return wordproc::WpFormatCss;
    if (ext == QLatin1String("docx")) return wordproc::WpFormatDocx;
    if (ext == QLatin1String("doc")) return wordproc::WpFormatDoc;
    return wordproc::WpFormatNative;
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

QString closeQuestion(const QString& caption) {
    return QStringLiteral("El Texto [") + caption +
           QStringLiteral("] a cambiado.\r\n¿Desea guardar los cambios?");
}

QString unquotedPath(const QString& text) {
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace editor
