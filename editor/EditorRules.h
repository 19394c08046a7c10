#pragma once
// The editor's small rules, kept apart from its windows so they can be checked on their own:
// header and footer moves of the toolbar, the template lists of the ribbon, the document formats
// by file extension, the rich text kept in the database as text, the close question's text.

#include "wordproc/WpDocumentParts.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace editor {

// Header and footer slots: 1 header, 2 first-page header, 4 footer, 8 first-page footer.
struct HeaderFooterMove {
    qint16 active = 0;           // HeaderFooterActive afterwards
    std::optional<int> activate; // the slot to put into editing, none for "nothing"
};
// The toolbar keys "SwitchBetweenHeaderAndFooter", "GoToFirstPage" and "GoToDefault" with the
// window's HeaderFooterActive; any other key moves nothing.
[[nodiscard]] HeaderFooterMove headerFooterMove(const QString& key, qint16 active);

// Which toolbar buttons a header or footer entered with kind k enables, given the document's
// header and footer parts (bits as the slots).
struct HeaderFooterButtons {
    bool goToFirstPage = false;
    bool goToDefault = false;
};
[[nodiscard]] HeaderFooterButtons headerFooterButtons(int kind, int parts);

// The template list of a ribbon button "2" to "6": the heading of the browser, the stored type
// word, and whether the browser is moved to a quarter of the text area's height.
struct TemplateList {
    QString heading;
    QString type;
    bool placed = true;
};
[[nodiscard]] std::optional<TemplateList> templateList(const QString& buttonId);

// The five type words of writings and templates, in the order of the type boxes.
[[nodiscard]] const QStringList& writingTypes();

// Document format code of a file name by its last letters, no dot needed: TXM 3, RTF 5, HTML or
// HTM 4, DOC 9, XML 10, CSS 11, PDF 12, DOCX 13, anything else 1 (plain text).
[[nodiscard]] int formatOfPath(const QString& path);
// Whether the editor can open a file of that format again (PDF and CSS it only writes): a save in
// a format it cannot open keeps the document's changes counted as unsaved.
[[nodiscard]] bool formatOpensAgain(int format);

// The extensions a dialog's file type names, lower case, in its order: "Hypertext Markup Language
// (*.htm *.html)" gives htm and html; none for a type that names none ("All (*)").
[[nodiscard]] QStringList typeExtensions(const QString& fileType);
// The file a save dialog's answer stands for. The file type picked in the dialog decides: a name
// whose ending is not one of that type's extensions takes the first of them, also when the name
// holds dots of its own ("Carta 14.12.2026" as "Microsoft Word (*.docx)" is "Carta
// 14.12.2026.docx", "Sr. Perez.rtf" as a txm is "Sr. Perez.rtf.txm"). With no type known, a name
// not ending in the extension of a format the editor writes takes `fallback`.
[[nodiscard]] QString pathForFileType(const QString& path, const QString& fileType, const QString& fallback);
// The type a save dialog's answer is written in. A type the user picked holds; the type left at the
// dialog's first (the program's own) gives way to another type of the dialog's `filter` whose
// extension the name was typed with: "Contestacion Sr. Perez.docx" left at "Editor MDI (*.txm)" is a
// Word document.
[[nodiscard]] QString typeForTypedName(const QString& path, const QString& fileType, const QString& filter);

// The folder a file dialog of the editor opens in: the document's own folder when it came from a
// file, else the firm's Documentos folder in `dataFolder`, the client's folder in it (named by the
// client's number) when the letter is a client's.
[[nodiscard]] QString letterFolder(const QString& filePath, const QString& dataFolder, qint64 clientId);

// The 30 bytes before the body of a txm file: 23, the four margins, the page height and width
// (32-bit little-endian twips) and a 16-bit 0.
inline constexpr int kTxmHeaderSize = 30;
[[nodiscard]] QByteArray txmHeader(const wordproc::WpPageSetup& page);

// Rich text in the database: the document's RTF bytes as text, one character per byte through the
// Windows-1252 code page, and back. Narrowing a character the code page lacks writes it as an RTF
// Unicode escape, so no character is lost.
[[nodiscard]] QString widenRtf(const QByteArray& bytes);
[[nodiscard]] QByteArray narrowRtf(const QString& text);

// The caption of a document window showing a stored writing: its type, its date and the case's
// title, those it has ("Cedula 02/11/2026 - Pérez c/ Gómez s/ daños"); "Sin Titulo" with none.
[[nodiscard]] QString writingCaption(const QString& type, const QDate& date, const QString& autos);

// "El Texto [<caption>] a cambiado." CR LF "¿Desea guardar los cambios?"
[[nodiscard]] QString closeQuestion(const QString& caption);
// Where a document stands in the database: opened from or stored as a writing of a case, or
// stored as a template.
enum class StoredAs { Nothing, Writing, Template };
// The close question of a changed document that is also stored in the database: its "Sí" saves
// to a file, and the question says so, and that the stored writing or template stays as it was.
[[nodiscard]] QString closeQuestion(const QString& caption, StoredAs stored);

// The command-line text for the editor: one pair of enclosing double quotes removed.
[[nodiscard]] QString unquotedPath(const QString& text);

} // namespace editor
