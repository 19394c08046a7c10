#pragma once
// The word-processing control: an editing surface over a QTextDocument laid out in pages, with
// page view and draft view, zoom, clipboard, undo, find and replace, and the document formats.
// Its rulers, formatting bar and status bar are separate widgets linked to it by object.
//
// Members keep the names the editor's windows use (Text, LoadFromBytes, PageCount ...), in the
// project's lower-case-first style; notifications are signals.

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpPages.h"

#include <QGraphicsView>
#include <QPointer>
#include <QSet>
#include <QTextFormat>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsScene;
class QGraphicsItem;
class QGraphicsTextItem;
class QTextCursor;
class QPaintDevice;
class QMimeData;

namespace wordproc {

class WpExportProgress;
class WpTextItem;
class WpPageItem;
class WpRuler;
class WpButtonBar;
class WpStatusBar;
class WpFindDialog;

// Document format codes of Load and Save.
enum WpFormat : int {
    WpFormatText = 1,
    WpFormatNative = 3,
    WpFormatHtml = 4,
    WpFormatRtf = 5,
    WpFormatDoc = 9,
    WpFormatXml = 10,
    WpFormatCss = 11,
    WpFormatPdf = 12,
    WpFormatDocx = 13,
};

// Clip codes.
enum WpClip : int { WpClipCut = 1, WpClipCopy = 2, WpClipPaste = 3, WpClipDelete = 4 };

// View layouts.
enum WpViewLayout : int { WpViewDraft = 0, WpViewPage = 2 };

class WpTextControl : public QGraphicsView {
    Q_OBJECT

public:
    explicit WpTextControl(QWidget* parent = nullptr);
    ~WpTextControl() override;

    // ---- content -----------------------------------------------------------------------------
    // The whole document as plain text, paragraphs ending in CR LF. Setting it replaces the
    // document by that text (CR LF, CR or LF start a paragraph; form feed a new page).
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    // The control's default value: the same as text.
    [[nodiscard]] QString value() const { return text(); }
    void setValue(const QString& text) { setText(text); }

    // Loading replaces the document (or inserts at the selection when `insert` is set). On bad
    // input the load fails with a message (the `error` notification) and the document stays.
    bool loadFromBytes(const QByteArray& bytes, int format, bool insert = false);
    // Puts the document of `bytes` in place of the one shown, as loadFromBytes() does, and keeps
    // the one shown: Undo, once the new document has no step of its own left to undo, brings it
    // back (as an edit of the user's, unsaved). Any other load forgets it.
    bool replaceFromBytes(const QByteArray& bytes, int format);
    // The same with a plain text put in place of the document (setText(), with no step to undo).
    void replaceText(const QString& text);
    [[nodiscard]] QByteArray saveToBytes(int format, bool selectionOnly = false);
    // A Word document is read from its file in place (its bytes are never held beside its
    // pictures); other formats are read whole.
    bool load(const QString& path, qint64 offset, int format, bool insert = false);
    // Writes from `offset` on; what the file held before the offset stays. From the start (offset
    // 0), the file is written whole beside and put in place once it is, as saveTo() writes it.
    bool save(const QString& path, qint64 offset, int format, bool selectionOnly = false);
    // Writes the document in `format` to `out`, after what `out` holds already (the header of an
    // editor's file), as it is made: the pictures go from the document to `out`, a picture held
    // where it lies (a scanned page) read from its package as it goes, each once, never all of
    // them at once. For a file (`path`, the name it takes), before anything is written the user is
    // asked (OK/Cancel), with the reason, when the file could not be opened here again, or when it
    // would be a hundred times the files the document was read from; a long save shows its
    // progress with "Cancelar". False with lastSaveCancelled() when the user chose not to write it
    // (`out` then holds part of it, to be dropped: a files::Writing cancelled).
    bool saveTo(QIODevice* out, int format, const QString& path = {}, bool selectionOnly = false);
    // The picture held where it lies (its name) that the last save found not to read whole as it
    // read it: the save stopped there, and the file it was writing is no file to keep.
    [[nodiscard]] const QSet<QString>& lastSaveDamagedPictures() const { return saveDamaged_; }
    [[nodiscard]] QString lastError() const { return lastError_; }
    // What the last document read (opened or inserted) had that the editor does not keep, as the
    // user is told at the open; empty when it kept everything.
    [[nodiscard]] QString openNotice() const;
    // Whether the last save or export stopped because the user pressed "Cancelar" on its progress
    // (lastError then says so; no message was shown).
    [[nodiscard]] bool lastSaveCancelled() const { return saveCancelled_; }
    // The bytes of the files the document was read from (opened, and inserted since); 0 for a
    // document begun here.
    [[nodiscard]] qint64 readBytes() const { return loadedBytes_; }
    // Whether the last open stopped because the user pressed "Cancelar" on its progress (an open
    // that takes over half a second shows it); the document shown is as it was and nothing was
    // said.
    [[nodiscard]] bool lastOpenCancelled() const { return openCancelled_; }
    // Gives the pages the document holds where they lie (a scanned court file's) to be judged
    // while the machine is idle (WpIdleJudge.h), as the editor does once it has shown a file.
    void judgeHeldPagesWhileIdle() const;
    // HTML whose stylesheet goes to a file of its own (export settings 9 = 2 or 3) links to this
    // name (export setting 8, else "estilos.css"); saving the page writes the stylesheet beside
    // it, and mode 2 keeps one that is already there.
    [[nodiscard]] QString stylesheetFileName() const;
    bool saveStylesheetBeside(const QString& htmlPath);

    [[nodiscard]] QString selectedText() const;
    // Replaces the selection; character 12 puts a page break there, character 11 a line break.
    void setSelectedText(const QString& text);
    void refresh();

    // ---- page, view, print -------------------------------------------------------------------
    [[nodiscard]] int pageWidth() const { return page_.width; }
    [[nodiscard]] int pageHeight() const { return page_.height; }
    [[nodiscard]] int pageMarginL() const { return page_.marginL; }
    [[nodiscard]] int pageMarginT() const { return page_.marginT; }
    [[nodiscard]] int pageMarginR() const { return page_.marginR; }
    [[nodiscard]] int pageMarginB() const { return page_.marginB; }
    [[nodiscard]] bool pageLandscape() const { return page_.landscape; }
    void setPageWidth(int twips);
    void setPageHeight(int twips);
    void setPageMarginL(int twips);
    void setPageMarginT(int twips);
    void setPageMarginR(int twips);
    void setPageMarginB(int twips);
    // Turning the page swaps width and height.
    void setPageLandscape(bool landscape);
    [[nodiscard]] const WpPageSetup& pageSetup() const { return page_; }
    void setPageSetup(const WpPageSetup& page);
    // The document's pages as they are drawn, shown, printed and written to PDF (WpPages.h): each
    // section on its own paper, with its own headers and footers.
    [[nodiscard]] const WpPagination& pages() const;
    // Where page `page` (from 1) lies in the view's scene, in layout pixels.
    [[nodiscard]] QRectF pageSceneRect(int page) const;
    // The page the text at the caret is laid out on: its section's paper, the top and bottom
    // margins grown to hold the section's headers and footers.
    [[nodiscard]] const WpPageSetup& laidOutPage() const { return flowPage_; }
    // The paper of the section that holds a body position.
    [[nodiscard]] WpPageSetup sectionPageAt(int position) const;

    [[nodiscard]] int viewLayout() const { return viewLayout_; }
    void setViewLayout(int layout);
    [[nodiscard]] int zoomPercent() const { return zoom_; }
    void setZoomPercent(int percent);
    // The scroll position in twips of the document at 100 %.
    [[nodiscard]] int verticalScroll() const;
    void setVerticalScroll(int twips);

    // Caret position as page (from 1), line on that page (from 1), column in that line (from 0).
    [[nodiscard]] std::array<int, 3> caretLocation() const;
    void setCaretLocation(const std::array<int, 3>& location);
    // Line `line` of the caret's page: height, top relative to the visible area, ascent (twips).
    [[nodiscard]] std::array<int, 3> lineMetrics(int line) const;

    [[nodiscard]] int pageCount() const;
    // Prints pages from..to, `copies` times, on the default printer with no dialog.
    bool printPages(const QString& documentName, int from, int to, int copies);
    [[nodiscard]] int renderZoomPercent() const { return renderZoom_; }
    void setRenderZoomPercent(int percent) { renderZoom_ = std::clamp(percent, 1, 1000); }
    void setRenderTarget(QPaintDevice* device) { renderTarget_ = device; }
    [[nodiscard]] QPaintDevice* renderTarget() const { return renderTarget_; }
    // Draws page `page` at the render zoom into the render target; false without a target or page.
    bool renderPage(int page);
    [[nodiscard]] QImage renderPageImage(int page, int zoomPercent) const;
    [[nodiscard]] int previewSyncFrom() const { return 1; }
    void setPreviewSyncTo(int value) { previewSync_ = value; }
    [[nodiscard]] int previewSyncTo() const { return previewSync_; }

    // ---- linked bars -------------------------------------------------------------------------
    void setRulerWindow(WpRuler* ruler);
    void setVerticalRulerWindow(WpRuler* ruler);
    void setButtonBarWindow(WpButtonBar* bar);
    void setStatusBarWindow(WpStatusBar* bar);
    [[nodiscard]] WpRuler* rulerWindow() const;
    [[nodiscard]] WpRuler* verticalRulerWindow() const;
    [[nodiscard]] WpButtonBar* buttonBarWindow() const;
    [[nodiscard]] WpStatusBar* statusBarWindow() const;

    // ---- editing -----------------------------------------------------------------------------
    void clip(int code);
    [[nodiscard]] bool canCopy() const;
    [[nodiscard]] bool canPaste() const;
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    void undo();
    void redo();
    // Opens the find (1) or replace (2) dialog.
    void findReplace(int& mode);
    // Finds the next occurrence after the selection (before it when backwards) and selects it.
    bool find(const QString& what, bool matchCase = false, bool wholeWord = false, bool backwards = false);
    // Replaces the selection when it is an occurrence, then finds the next one.
    bool replace(const QString& what, const QString& with, bool matchCase = false, bool wholeWord = false);
    int replaceAll(const QString& what, const QString& with, bool matchCase = false, bool wholeWord = false);

    [[nodiscard]] int selStart() const;
    void setSelStart(int start);
    [[nodiscard]] int selLength() const;
    // -1 selects to the end of the document.
    void setSelLength(int length);
    [[nodiscard]] bool overwriteMode() const { return overwrite_; }
    void setOverwriteMode(bool on);
    [[nodiscard]] int mousePointer() const { return mousePointer_; }
    void setMousePointer(int pointer);
    // Colour of the selected text as an OLE colour, -1 when the selection mixes colours.
    [[nodiscard]] qint64 foreColor() const;
    void setForeColor(qint64 oleColor);
    [[nodiscard]] qint64 textBkColor() const;
    void setTextBkColor(qint64 oleColor);
    [[nodiscard]] bool showControlChars() const { return showControlChars_; }
    void setShowControlChars(bool on);

    // Settings kept for the editor; the control does not act on them.
    [[nodiscard]] QVariant setting(int index) const { return settings_.value(index); }
    void setSetting(int index, const QVariant& value) { settings_.insert(index, value); }
    [[nodiscard]] QVariant exportSetting(int index) const { return exportSettings_.value(index); }
    void setExportSetting(int index, const QVariant& value) { exportSettings_.insert(index, value); }

    // Character and paragraph formatting of the selection (the formatting bar uses these).
    void mergeCharFormat(const QTextCharFormat& format);
    void setParagraphAlignment(Qt::Alignment alignment);
    void setListStyle(int style); // QTextListFormat::Style, 0 ends the list
    void changeIndent(int delta);
    [[nodiscard]] QTextCharFormat currentCharFormat() const;
    [[nodiscard]] QTextBlockFormat currentBlockFormat() const;

    // ---- fields: links and targets (WpFields.cpp) -----------------------------------------------
    // Kinds: 1 link to a file or address, 2 link to a target of this document, 4 target. The tag is
    // a target's name, or a link's destination (a target's name without "#" for kind 2).
    [[nodiscard]] int fieldAtCaret() const; // 0 when the caret is in no field
    [[nodiscard]] int fieldKind(int id) const;
    void setFieldKind(int id, int kind);
    [[nodiscard]] QString fieldTag(int id) const;
    void setFieldTag(int id, const QString& tag);
    [[nodiscard]] int fieldOption(int id) const;
    void setFieldOption(int id, int option);
    // Puts the caret on the first field of that kind and tag; false when there is none.
    bool fieldGoTo(int kind, const QString& tag);
    // Inserts a field showing `text` at the caret (an empty one holds its place invisibly) and makes
    // it the current field.
    bool addField(const QString& text);
    [[nodiscard]] int currentFieldId() const { return currentField_; }
    void setCurrentFieldId(int id);
    [[nodiscard]] QString currentFieldText() const;
    void setCurrentFieldText(const QString& text);
    // The field after `id` in the text (the first for 0); 0 after the last.
    [[nodiscard]] int nextFieldId(int id, int group = 0) const;
    [[nodiscard]] bool showTargetMarkers() const { return showTargetMarkers_; }
    void setShowTargetMarkers(bool on);

    // ---- paragraph frames of the selected paragraphs (WpFields.cpp) ----------------------------
    // Parts as the bits of WpFramePart; writing takes parts to switch on in the low byte and parts
    // to switch off in the high byte (0 changes nothing). Sizes in twips, -1 when they differ.
    [[nodiscard]] int frameParts() const;
    void setFrameParts(int change);
    [[nodiscard]] int frameLineThickness() const;
    void setFrameLineThickness(int twips);
    [[nodiscard]] int frameTextGap() const;
    void setFrameTextGap(int twips);

    // ---- splitting tables (WpTables.cpp) --------------------------------------------------------
    // The caret is in a table row that has a row above it (a table can be split there).
    [[nodiscard]] bool canSplitTable() const;
    // Splits the caret's table above (1) or below (2) the caret's row, with an empty paragraph
    // between the two tables; false when it cannot be split there.
    bool tableSplit(int where);

    // ---- access for the bars, the editor and tests --------------------------------------------
    [[nodiscard]] QTextDocument* document() const { return parts_.body.get(); }
    [[nodiscard]] QTextDocument* headerFooter(int kind) const;
    // The headers and footers the document has, as bits of their kinds (1, 2, 4, 8). Writing it
    // adds an empty one for each bit that is missing, removes those without a bit, and gives the
    // first page its own header and footer when bit 2 or 8 is set.
    [[nodiscard]] int headerFooterParts() const;
    void setHeaderFooterParts(int parts);
    // Distance of the header (1) or footer (4) from the page edge, twips.
    [[nodiscard]] int headerFooterOffset(int kind) const;
    void setHeaderFooterOffset(int kind, int twips);
    [[nodiscard]] WpDocumentRefs refs() const;
    // The caret's document: the body, or the header or footer being edited.
    [[nodiscard]] QTextDocument* editingDocument() const;
    [[nodiscard]] QTextCursor textCursor() const;
    // The document position of the character under a point of the viewport, -1 when the point is
    // on no character (a margin, the space after a line's end, the workspace).
    [[nodiscard]] int characterAt(const QPoint& viewportPos) const;
    void setTextCursor(const QTextCursor& cursor);
    // Horizontal position of a page x (layout pixels) in this widget's coordinates.
    [[nodiscard]] double viewXOfLayout(double x) const;
    [[nodiscard]] double viewYOfLayout(double y) const;
    [[nodiscard]] double viewScale() const;

    // ---- objects, text frames, section breaks (WpObjects.cpp, WpTextFrames.cpp) -------------------
    // The open-dialog filter of the pictures the control takes.
    [[nodiscard]] QString imageFilters() const;
    // Inserts the picture in `file` at `position` (-1: the caret), scaled to scaleX and scaleY
    // percent; `wrap` 1 or 2 floats it at the left or right with the text round it, any other value
    // keeps it in the line; the four distances keep text away from a floating picture (twips).
    // False with lastError set when the file is not a picture the control can read.
    bool imageInsert(const QString& file, int position, int alignment, int x, int y, int scaleX, int scaleY,
                     int wrap, int distL, int distT, int distR, int distB);
    // Lets the user pick the object to insert: a picture file, through the open dialog (objects
    // of other programs have no place here). False when cancelled or refused.
    bool objectInsert(int kind, int source, int position, int alignment, int x, int y, int scaleX, int scaleY,
                      int wrap, int distL, int distT, int distR, int distB);
    // A text frame of width by height twips at `position` (-1: the caret), the caret in it;
    // `wrap` as for pictures (3: in the flow).
    bool textFrameInsert(int position, int alignment, int x, int y, int width, int height, int wrap,
                         int distL, int distT, int distR, int distB);
    // The selected object of `kind` (4 picture, 16 object, 32 text frame): a number other than 0
    // that names it, or 0 when no such object is selected. A picture is selected by a click on it;
    // a text frame while the caret is in it.
    [[nodiscard]] int selectedObject(int kind) const;
    [[nodiscard]] std::optional<WpObjectSettings> selectedObjectSettings() const;
    // Applies size, placement and distance to the selected object, in one undo step.
    bool setSelectedObjectSettings(const WpObjectSettings& settings);
    // Dotted lines that show where text frames are, on screen only.
    [[nodiscard]] bool showTextFrameLines() const { return showFrameLines_; }
    void setShowTextFrameLines(bool on);
    // A section break at `position` (-1: the caret): 512 the new section starts on a new page, 256
    // on a new line. The new section has the page set-up and headers and footers of the one it
    // was part of.
    bool addSectionBreak(int kind, int position);

    // ---- header and footer editing (WpHeaderFooterEditing.cpp) ------------------------------------
    // Puts the caret into header or footer `kind` (1 header, 2 first-page header, 4 footer,
    // 8 first-page footer), adding it when the document has none; any other value (16) ends
    // header and footer editing. Entering raises headerFooterEntered, ending headerFooterLeft.
    bool headerFooterActivate(int kind);
    // The header or footer being edited (0: the body) and the page it is edited on (from 1).
    [[nodiscard]] int headerFooterEditing() const { return band_.kind; }
    [[nodiscard]] int headerFooterEditingPage() const { return band_.page; }
    // Kept for the editor (it writes 1 before entering); the control does not act on it.
    [[nodiscard]] int headerFooterMode() const { return band_.mode; }
    void setHeaderFooterMode(int mode) { band_.mode = mode; }

    // Tests and headless machines: printing goes to this PDF file instead of a printer.
    static void setPrintToFile(const QString& pdfPath);

signals:
    void changed();
    // Undo brought back the document a replaceFromBytes() or replaceText() took the place of.
    void replacedBack();
    void positionChanged();
    void keyDown(int keyCode, int shift);
    void mouseUp(int button, int shift, int x, int y);
    void contextMenuRequest(int value);
    void linkClicked(int fieldId);
    void fieldCursor(int fieldId, int* cursor);
    void controlActivated();
    void error(int number, const QString& description, int code, const QString& source,
               const QString& helpFile, int helpContext, bool* cancelDisplay);
    void headerFooterEntered(int kind);
    void headerFooterLeft(int kind);
    // The view changed (zoom, layout, page set-up, scrolling): rulers follow.
    void viewChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    friend class WpTextItem;
    friend class WpPageItem;

    // Gone last: what the documents took goes back to the system once they are gone (a court file
    // shown page by page leaves hundreds of megabytes freed but kept by the allocator).
    struct GivesMemoryBack {
        GivesMemoryBack() = default;
        GivesMemoryBack(const GivesMemoryBack&) = delete;
        GivesMemoryBack& operator=(const GivesMemoryBack&) = delete;
        ~GivesMemoryBack();
    } givesMemoryBack_;
    WpDocumentParts parts_;
    WpPageSetup page_;
    // The page the body is laid out on: that of the run of sections the caret is in (WpPages.h).
    WpPageSetup flowPage_;
    // The pages as they stand, made again after every change, with where each lies in the scene.
    // Held while they are painted: a layout finished during the painting makes them again.
    struct PageView {
        std::unique_ptr<WpPagination> pages;
        std::vector<QRectF> rects;
        double width = 0;
        double height = 0;
    };
    mutable std::shared_ptr<PageView> pageView_;
    mutable bool makingPages_ = false;
    // Copies of the runs the body is not laid out for, by run, kept while their text stays as it
    // was; and the body range [start, end] of each run when the pages were last made.
    mutable std::map<int, std::unique_ptr<QTextDocument>> runCopies_;
    mutable std::vector<std::pair<int, int>> runRanges_;
    int activeRun_ = 0; // the run whose pages the text item shows
    bool followPending_ = false;
    // The sections of the body, found again only when a change may have moved or made one (a
    // change of a document of one section that brings no section break leaves it one).
    mutable std::optional<std::vector<WpSection>> sections_;
    [[nodiscard]] const std::vector<WpSection>& sections() const;
    QGraphicsScene* scene_ = nullptr;
    WpTextItem* item_ = nullptr;
    WpPageItem* pages_ = nullptr;
    int viewLayout_ = WpViewPage;
    int zoom_ = 100;
    int renderZoom_ = 100;
    QPaintDevice* renderTarget_ = nullptr;
    int previewSync_ = 0;
    bool overwrite_ = false;
    int mousePointer_ = 0;
    bool showControlChars_ = false;
    bool showTargetMarkers_ = false;
    int currentField_ = 0;
    bool loading_ = false;
    bool undoing_ = false;
    // The page the documents were last brought within the rules of WpDocumentRules.h for.
    WpPageSetup rulesPage_;
    int lastPos_ = -1;
    int lastAnchor_ = -1;
    QString lastError_;
    bool saveCancelled_ = false;
    QSet<QString> saveDamaged_; // of the last save
    bool openCancelled_ = false;
    // The document a replaceFromBytes() took the place of, in the control's own format, and its
    // page: what Undo brings back.
    QByteArray replaced_;
    WpPageSetup replacedPage_;
    bool replacing_ = false;
    // Keeps what replaced_ brings back while `replace` puts another document in its place.
    bool keepReplaced(const std::function<bool()>& replace);
    qint64 loadedBytes_ = 0; // of the files the document was read from
    WpNotKept notKept_;      // of the last document read
    QHash<int, QVariant> settings_;
    QHash<int, QVariant> exportSettings_;
    QPointer<WpRuler> ruler_;
    QPointer<WpRuler> vruler_;
    QPointer<WpButtonBar> buttonBar_;
    QPointer<WpStatusBar> statusBar_;
    QPointer<WpFindDialog> findDialog_;

    // Header or footer editing: the text item shows that document at its band on one page.
    struct BandEditing {
        int kind = 0;
        int page = 1;
        QPointer<QTextDocument> doc; // the header or footer shown on that page
        int mode = 0;
        int bodyPosition = 0;
        int bodyAnchor = 0;
        QMetaObject::Connection changed;
        QMetaObject::Connection resized;
    };
    BandEditing band_;
    bool showFrameLines_ = true;
    QGraphicsItem* frameLines_ = nullptr;
    // A click on a picture selects it, as word processors do.
    void selectClickedObject(QMouseEvent* event);
    // Where a click at `scenePos` goes in the text: the point itself when it lies on the text, a
    // table or a frame; else, for a click in a page margin or on the workspace beside the pages,
    // a point on the nearest line (the line at that height, or the page's first or last line).
    [[nodiscard]] QPointF textPointForClick(const QPointF& scenePos) const;
    // After Enter: a page or section break stays before the first of the two paragraphs.
    void keepBreakWithFirstParagraph();
    [[nodiscard]] QGraphicsTextItem* textItem() const;
    bool enterBand(int kind, int page);
    void endBand();
    void placeBandItem();
    // The header (1 or 2) or footer (4 or 8) area of a page under a scene point, 0 elsewhere.
    [[nodiscard]] int bandKindAt(const QPointF& scenePos, int* page) const;
    [[nodiscard]] int bandPageFor(int kind) const;
    // A press outside the edited header or footer: true when the press was used up.
    bool bandMousePress(QMouseEvent* event);
    // The caret where a scene point falls in the edited header or footer.
    void placeBandCaret(const QPointF& scenePos);
    // Page view: the bands of page `index` (from 0) and, while a band is edited, the body.
    void paintPageBands(QPainter* painter, const PageView& view, int index, const QRectF& exposed);

    [[nodiscard]] std::shared_ptr<PageView> pageView() const;
    // The pages are to be made again; a change of the body's text drops the copies of the runs it
    // touched (all of them when it touched a section's start).
    void pagesChanged();
    // ... and the sections are to be found again: the body, the page set-up or the headers and
    // footers were replaced.
    void partsChanged();
    void bodyChanged(int position, int removed, int added);
    // The page the text at a body position is laid out on: flowPageOf() of its run.
    [[nodiscard]] WpPageSetup flowPageFor(int position) const;
    // The body laid out for the run of the caret, the text item on that run's pages: at once when
    // the pages are made, else once the changes under way are done.
    void followCaretRun(bool reveal = true);
    void followCaretRunSoon();
    void placeTextItem();
    // In the text item's coordinates, the part of the body the item shows: the active run's pages
    // when other runs are drawn from copies; empty when it shows all of it.
    [[nodiscard]] QRectF shownFlowRect() const;
    // The index (from 0) of the page under a scene point, -1 for none.
    [[nodiscard]] int pageAtScene(const QPointF& scenePos) const;
    // The text of page `index` (from 0) drawn at its place, from the layout it comes from.
    void paintPageText(QPainter* painter, const PageView& view, int index, const QRectF& exposed) const;
    // Sets what the layout of a body depends on (its text options and page) before it has a layout.
    void prepareBody(QTextDocument* body, const WpPageSetup& page) const;
    // The same for a body not yet the control's, shown with the control characters or not.
    static void prepareBody(QTextDocument* body, const WpPageSetup& page, bool controlChars);
    // With `freedGoesBack`, what the body that was shown took, and what was let go of before, goes
    // back to the system now; without it, only what a body that held text took.
    void installBody(std::unique_ptr<QTextDocument> body, bool freedGoesBack = true);
    // Keeps the rules of WpDocumentRules.h on every edit of a document of this control.
    void keepRulesWhileEdited(QTextDocument* doc);
    // A header or footer that grows or shrinks as it is typed in moves the text of its pages.
    void watchBand(QTextDocument* band);
    void bandsChanged();
    // Brings the body's layout changes (WpLayoutSteps.h) up to date with its text.
    void settleLayout();
    void applyLayout();
    void updateSceneRect();
    void checkPosition();
    bool fail(int number, const QString& description);
    // With `progress`, a page known beforehand to take long shows it at once.
    static bool parse(const QByteArray& bytes, int format, WpDocumentParts* out, QString* error,
                      WpExportProgress* progress = nullptr);
    // A read document of `bytes` bytes in place of the open one, or inserted at the cursor; with
    // `progress`, the open can be stopped between its steps.
    bool loadParts(WpDocumentParts& parts, qint64 bytes, bool insert, int format,
                   WpExportProgress* progress = nullptr);
    // A document read by `read` opened in place of the open one: read, measured and laid out on a
    // thread of its own while the window shows the open's progress and answers its "Cancelar" at
    // once (WpOpenWork.h).
    bool openOffThread(std::function<bool(WpDocumentParts&, QString&)> read, qint64 bytes, int format);
    // What an open does to a read document before it takes the open one's place (the pictures that
    // cannot print counted, the rules kept, fields made, its layout measured and made on `page`):
    // false with the refusal in `error`. Touches nothing of the control.
    static bool prepareToOpen(WpDocumentParts& parts, qint64 bytes, int format, const WpPageSetup& page,
                              bool controlChars, QString* error);
    // A prepared document in place of the open one; `freedGoesBack` as installBody() has it.
    void installOpened(WpDocumentParts& parts, qint64 bytes, bool freedGoesBack = true);
    // The refs a save writes: the document's, or a document of the selection held in `selection`.
    WpDocumentRefs refsToSave(bool selectionOnly, std::unique_ptr<QTextDocument>& selection) const;
    // The PDF of `r` written to `out` as the export settings ask (passwords included), with its
    // progress; false with the error told, or with lastSaveCancelled() when the user stopped it.
    // What it leaves out is asked about once, before anything is written.
    bool exportPdf(const WpDocumentRefs& r, QIODevice* out);
    // What a print (or the PDF) leaves out: the pictures no device can draw, found before it goes
    // (every page held where it lies judged first, with its progress) and asked about once. Their
    // names; nothing when the user chose not to go without them or stopped the look.
    std::optional<QSet<QString>> picturesLeftOutAsked(const WpDocumentRefs& r, bool print);
    // Whether a save of `size` bytes in `format` to the file at `path` goes on: asked when the file
    // could not be opened here again (`refusal`, else by its size) or grows a hundredfold; false
    // when the user chose not to write it.
    bool saveGoesOn(const QString& path, int format, qint64 size, const QString& refusal);
    // An HTML page of `bytes` bytes, measured before Qt's importer reads it and again before it
    // is laid out.
    static bool parseHtml(const QString& page, qint64 bytes, WpDocumentParts* out, QString* error,
                          WpExportProgress* progress = nullptr);
    // Whether a read document may go in at the cursor: placed inside a table, its tables nest
    // deeper.
    bool fitsAtCursor(const WpDocumentParts& parts, qint64 bytes, QString* error) const;
    // Whether a read document may be opened on `page`: the pages it takes, laid out a paragraph
    // at a time, and what drawing them takes. It is left laid out.
    // With `layOutAsCopy`, the body is laid out as it is copied into a document laid out while
    // empty (see layOutInOnePass()).
    static bool fitsAsDocument(WpDocumentParts& parts, const WpPageSetup& page, qint64 bytes, QString* error,
                               bool layOutAsCopy, bool controlChars);
    // Whether the open document's pages are drawn within the budget of the file it came from (or
    // of its text, when that is more): printing and exporting it never take longer than opening
    // it could.
    [[nodiscard]] bool paintsWithinBudget(const WpDocumentRefs& doc) const;
    // Pastes what the clipboard or a drop from another program holds at the caret:
    // the richest format that reads, measured before it goes in.
    void pasteMime(const QMimeData* mime);
    [[nodiscard]] std::unique_ptr<QTextDocument> selectionDocument() const;
    void insertParts(WpDocumentParts& parts);
    static void insertPlainText(QTextCursor& cursor, const QString& text);
};

} // namespace wordproc
