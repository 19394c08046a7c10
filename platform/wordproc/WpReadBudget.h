#pragma once
// What reading one document may build, in proportion to the size of its file: table cells,
// paragraphs, nesting, pictures (counted by their decoded pixels), text, and an estimate of all the
// memory these take. A few bytes of a hostile file may declare a table of a million cells or a
// picture of a gigapixel; a file of n bytes gets a fixed allowance that every real document stays
// far below, plus a small multiple of n, so no input costs more than that in time and memory.
// Each reader asks before it creates; once a charge is refused the reader stops and reports the
// budget's message, leaving the open document as it was.

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpHeldPicture.h"
#include "wordproc/WpLayoutCost.h"

#include <QByteArray>
#include <QSet>
#include <QString>

class QTextDocument;

namespace wordproc {

// Qt's importer keeps the names of places (link targets, ids of text) in its formats in a form
// its table of formats cannot tell apart: every new name was compared with every one met before
// (20,000 named links took minutes, 5,000 seconds). The page is given back with a title of its
// own on each tag that names a place and has none, which the table does tell apart; the formats
// are then as many, found at once. isPlaceApartTitle() says which titles those are, to be taken
// away again once the names are places of the document's own (WpFields.h).
QString htmlWithPlacesApart(QStringView page);
bool isPlaceApartTitle(const QString& title);

class WpReadBudget {
public:
    explicit WpReadBudget(qint64 inputBytes);

    [[nodiscard]] bool cells(qint64 count);
    [[nodiscard]] bool paragraphs(qint64 count = 1);
    // A table inside a table cell `depth` levels deep (1: a table in the body).
    [[nodiscard]] bool nesting(int depth);
    // The item `position` (from 1) of one list. Taking it in costs going over the items before it.
    [[nodiscard]] bool listItem(qint64 position);
    // A document as read, before it is laid out: its table nesting and what laying it out costs
    // (see WpLayoutCost.h). `atDepth` is the table depth of the place it goes to (0: opened as a
    // document; pasted into a cell of a table in the body, 1). Charges add up over the documents
    // of one file.
    [[nodiscard]] bool layout(const QTextDocument* doc, int atDepth = 0);
    // Every document of a file, opened as a document: its body, headers and footers.
    [[nodiscard]] bool layout(const WpDocumentRefs& doc);
    // The pages the document will take on `page`, estimated before it is laid out, with
    // `alreadyThere` pages of the document it goes into.
    [[nodiscard]] bool pages(const QTextDocument* doc, const WpPageSetup& page, qint64 alreadyThere = 0);
    // Lays the document out on `page`, stopping as soon as it passes the pages a document may have.
    [[nodiscard]] bool layOut(QTextDocument* doc, const WpPageSetup& page);
    // A laid-out document: what drawing all its pages takes (printing it, exporting it as PDF),
    // added to what laying it out took.
    [[nodiscard]] bool painting(const WpDocumentRefs& doc);
    // One picture from its encoded bytes. It is kept as those bytes and decoded only at the size
    // it is shown or printed at (see WpImages.h), but all its pixels are read each time: its
    // pixels, counted from its header before decoding, may not pass kMaxPicturePixels, and all the
    // pictures' together what printing them takes in time. The same bytes again (a logo repeated)
    // cost nothing more.
    [[nodiscard]] bool picture(const QByteArray& encoded);
    // A picture held where it lies (WpHeldPicture.h): its pixels as above; it takes no memory.
    [[nodiscard]] bool picture(const WpHeldPicture& held);
    [[nodiscard]] bool text(qint64 characters);
    // A font a run is written in. Qt looks each family up among the system's fonts with its
    // fallbacks the first time it lays text out in it (a millisecond or two for a family the
    // system lacks), loads every size and style of it apart, and keeps the formats of a document
    // in a table where formats that differ only in their family take the square of their number
    // to tell apart: twenty thousand fonts used once each took minutes. The same font again costs
    // nothing more, and a family is the same whatever its case and quotes (the first of a list
    // given is the one counted).
    [[nodiscard]] bool font(const QString& family, double points = 0, int weight = 0, bool italic = false);
    // A text frame (a positioned paragraph's box). Qt places each frame by going over the frames
    // before it, when it is made, laid out and drawn: twenty thousand took minutes.
    [[nodiscard]] bool frame();
    // Every font the runs of a document are written in (as font() counts them).
    [[nodiscard]] bool fonts(const QTextDocument* doc);
    // An HTML page before Qt's importer reads it (the importer has no limits of its own): its
    // tables, counted as the importer builds them (every row as wide as the widest, spans
    // included), block elements, pictures carried in the page, table nesting, text, the families
    // of its fonts, its style rules tried against its elements, and the names of its places.
    [[nodiscard]] bool html(QStringView page);
    // An RTF document before it is read: the items of its lists, counted as paragraphs that name a
    // list (\ls), on the high side (the list table names each list once more).
    [[nodiscard]] bool rtfLists(QByteArrayView rtf);

    // Qt's layout measures the content of every table cell before it places it, so whatever lies
    // n tables deep is laid out 2^n times. The paragraphs Qt lays out for a document, in units of
    // one short paragraph laid out once (a paragraph counts once more for every 32 characters).
    [[nodiscard]] static qint64 layoutWork(const QTextDocument* doc, int atDepth = 0);
    // All that laying the document out costs, in the same units: its paragraphs, and table
    // cells, unbroken runs of text, tabs, changes of format and script (WpLayoutCost).
    [[nodiscard]] static qint64 layoutCost(const QTextDocument* doc, int atDepth = 0);
    // The depth of the deepest table of the document (0: none; 1: a table in the body).
    [[nodiscard]] static int tableNesting(const QTextDocument* doc);

    // Whether a message is one of the budget's refusals (a hostile document) rather than a file
    // that is damaged.
    [[nodiscard]] static bool isRefusal(const QString& message);
    // The refusal as said when the document was being pasted rather than opened.
    [[nodiscard]] static QString asPasteRefusal(const QString& message);

    // What the HTML page html() measured will cost Qt's importer, in the units of Limits::pageWork
    // (some milliseconds each).
    [[nodiscard]] qint64 pageWork() const { return pageWork_; }

    [[nodiscard]] bool exceeded() const { return !error_.isEmpty(); }
    // Why the document is refused, in Spanish; empty while within the budget.
    [[nodiscard]] const QString& error() const { return error_; }

    // The limits for a file of `inputBytes` bytes.
    struct Limits {
        qint64 cells;
        qint64 paragraphs;
        int nesting;                // tables inside table cells
        int elementNesting;         // elements of an HTML page inside one another
        qint64 picturesInParagraph; // pictures of an HTML page side by side in one paragraph
        qint64 layoutWork;          // laying out as layoutCost() counts it, and drawing the pages
        qint64 nestedWork;          // of that, what tables inside tables add
        qint64 listItems;           // items of one list
        qint64 listItemsGoneOver;   // items gone over while items are taken into lists
        qint64 pages;
        qint64 pictures;
        qint64 pixels; // of all the pictures, each at full size
        qint64 textCharacters;
        qint64 memoryBytes;
        qint64 fontFamilies; // distinct families of the runs' fonts
        qint64 fonts;        // distinct families at a size and style
        // Style rules of an HTML page tried against its elements: Qt's importer tries each
        // selector of the page's style sheets against every element it reads that the selector
        // could name (its element, its id, or any element when it names neither).
        qint64 styleMatches;
        qint64 frames; // text frames of one document
        // What reading an HTML page costs Qt's importer, in milliseconds on this platform: its
        // table cells, and the names of its places (link targets, ids of text), each of which the
        // importer compares with every one it has met.
        qint64 pageWork;
    };
    [[nodiscard]] static Limits limitsFor(qint64 inputBytes);

private:
    bool refuse(const QString& message);
    // A family (as familyKey() gives it) and a size and style of one, each counted once.
    bool family(const QString& key);
    bool fontVariant(const QString& key, double points, int weight, bool italic);
    bool charge(qint64 bytes);
    bool withinLayoutWork();
    [[nodiscard]] QString pagesMessage() const;

    Limits limits_;
    qint64 cells_ = 0;
    qint64 paragraphs_ = 0;
    qint64 pictures_ = 0;
    qint64 pixels_ = 0;
    qint64 text_ = 0;
    qint64 memory_ = 0;
    WpLayoutCost layoutCost_;
    qint64 listItemsGoneOver_ = 0;
    QSet<QByteArray> seenPictures_;
    QSet<QString> fontFamilies_;
    QSet<QString> fonts_;
    qint64 frames_ = 0;
    qint64 pageWork_ = 0;
    QString error_;
};

} // namespace wordproc
