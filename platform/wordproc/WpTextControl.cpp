#include "wordproc/WpTextControl.h"

#include "files/FileWrites.h"
#include "host/OleColor.h"
#include "host/OleFont.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"
#include "host/VirtualKeys.h"
#include "wordproc/Cp1252.h"
#include "wordproc/RtfReader.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpDocumentFiles.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpFindDialog.h"
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpLayoutSteps.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpPageFields.h"
#include "wordproc/WpPageLines.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpRowKeeping.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpSections.h"
#include "wordproc/WpStatusBar.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <optional>

namespace wordproc {

namespace {

// A print or PDF without the pictures that cannot be drawn loses nothing of the document.
const host::Question kWithoutDamagedPictures{"Imprimir o exportar sin las imágenes dañadas",
                                             host::Question::OKCancel,
                                             host::vbOK,
                                             {},
                                             host::vbExclamation};

// A file far larger than the document read stores what the user asked for beside the document,
// which stays as it is: "Aceptar" is ready.
const host::Question kLargeFile{"Editor: guardar un archivo mucho más grande",
                                host::Question::OKCancel,
                                host::vbOK,
                                {},
                                host::vbExclamation};
// A file the editor could not open again (gigabytes of RTF) takes the disk and whatever stood at
// its name, and gives back nothing the user can use here: "Cancelar" is ready.
const host::Question kNotOpenedAgain{"Guardar un archivo que no podría abrirse de nuevo",
                                     host::Question::OKCancel,
                                     host::vbCancel,
                                     {{host::vbOK, host::Loses::Stored}},
                                     host::vbExclamation};

const char* const kNativeMime = "application/x-torvane-wp";
// An open the importer is expected to take longer over than this shows its progress at once.
constexpr qint64 kOpenShowsProgressMs = 500;
const char* const kRtfMime = "text/rtf";
const char* const kRtfMime2 = "application/rtf";

QString& printToFilePath() {
    static QString path;
    return path;
}

// The text control shows the I-beam for the default pointer and a hand for 99 (custom).
Qt::CursorShape cursorShape(int pointer) {
    if (pointer == 99) return Qt::PointingHandCursor;
    if (pointer <= 0 || pointer > 15) return Qt::IBeamCursor;
    return host::mousePointerShape(pointer);
}

// Pictures of an HTML page that name a file or an address instead of carrying their bytes are
// dropped: the layout would otherwise read them from disk, and a document never reaches out. So
// are pictures carried in the page of a kind that cannot be read; both are counted for the notice.
void dropOutsidePictures(QTextDocument* doc, WpNotKept& notKept) {
    QList<int> positions;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QString name = f.toImageFormat().name();
            if (doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) continue;
            for (int i = 0; i < it.fragment().length(); ++i) {
                positions.append(it.fragment().position() + i);
                if (!name.startsWith(QLatin1String("data:")))
                    ++notKept.linkedPictures;
                else
                    notKept.picture(name.section(QLatin1Char('/'), 1).section(QLatin1Char(';'), 0, 0));
            }
        }
    QTextCursor c(doc);
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        c.setPosition(*it);
        c.setPosition(*it + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    if (!utf8.hasError()) return s;
    return decodeCp1252(bytes);
}

// Qt lays out a document that gets its layout when already full (or whose page size changes) in
// steps, and with pages it lays a long table out once for the first step and again whole for the
// rest: a court's listing of thousands of rows took twice the time it needs. A document laid out
// while empty and then given its content at once is laid out in one pass: the copy of `doc` so
// made, on `page`, its paragraphs, tables and formats as they were (the copy costs a fraction of
// a pass).
std::unique_ptr<QTextDocument> layOutInOnePass(const QTextDocument* doc, const WpPageSetup& page) {
    std::unique_ptr<QTextDocument> copy = newWpDocument();
    copy->setDefaultFont(doc->defaultFont());
    copy->setDefaultTextOption(doc->defaultTextOption());
    copy->setIndentWidth(doc->indentWidth());
    copy->setDocumentMargin(doc->documentMargin());
    copy->setMetaInformation(QTextDocument::DocumentTitle,
                             doc->metaInformation(QTextDocument::DocumentTitle));
    copy->rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
    applyPageLayout(copy.get(), page);
    copy->setUndoRedoEnabled(false);
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(doc));
    copy->setUndoRedoEnabled(true);
    ensureImageResources(copy.get());
    return copy;
}

void installFontSubstitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"MS Sans Serif", "Tahoma", "Verdana", "Courier New", "Arial"}) {
        const QString old = QString::fromLatin1(name);
        const QString mapped = host::mapFontFamily(old);
        if (mapped != old) QFont::insertSubstitution(old, mapped);
    }
}

} // namespace

// ---- the text item ---------------------------------------------------------------------------

class WpTextItem : public QGraphicsTextItem {
public:
    explicit WpTextItem(WpTextControl* owner) : owner_(owner) {
        setTextInteractionFlags(Qt::TextEditorInteraction);
        setFlag(QGraphicsItem::ItemIsFocusable);
        setAcceptHoverEvents(true);
    }

    QPainterPath shape() const override {
        // Where other runs of the body are drawn from their copies, the item shows (and takes
        // clicks on) its own run's pages only.
        const QRectF shown = owner_->shownFlowRect();
        if (shown.isNull()) return QGraphicsTextItem::shape();
        QPainterPath path;
        path.addRect(shown);
        return path;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        // No focus frame around the page text.
        QStyleOptionGraphicsItem o(*option);
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        drawEndingRows(painter, document(), option->exposedRect,
                       [&] { QGraphicsTextItem::paint(painter, &o, widget); });
        paintParagraphFrames(painter, document(), option->exposedRect);
        if (owner_->showTargetMarkers_) paintTargetMarkers(painter, document(), option->exposedRect);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        emit owner_->keyDown(host::virtualKeyCode(e), host::shiftMask(e->modifiers()));
        if (e->key() == Qt::Key_Escape && owner_->band_.kind != 0) {
            owner_->headerFooterActivate(16);
            return;
        }
        if (e->matches(QKeySequence::Copy)) return owner_->clip(WpClipCopy), void();
        if (e->matches(QKeySequence::Cut)) return owner_->clip(WpClipCut), void();
        if (e->matches(QKeySequence::Paste)) return owner_->clip(WpClipPaste), void();
        if (e->matches(QKeySequence::Undo)) return owner_->undo(), void();
        if (e->matches(QKeySequence::Redo)) return owner_->redo(), void();
        if (owner_->overwrite_ && !e->text().isEmpty() && e->text().at(0).isPrint() &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Overwrite: the typed character takes the place of the next one in the paragraph.
            QTextCursor c = textCursor();
            if (!c.hasSelection() && !c.atBlockEnd()) {
                c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                setTextCursor(c);
            }
        }
        const bool newParagraph = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                                  !(e->modifiers() & Qt::ShiftModifier);
        QGraphicsTextItem::keyPressEvent(e);
        if (newParagraph) owner_->keepBreakWithFirstParagraph();
        owner_->checkPosition();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        QGraphicsTextItem::keyReleaseEvent(e);
        owner_->checkPosition();
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            e->accept();
            return;
        }
        QGraphicsTextItem::mousePressEvent(e);
        owner_->checkPosition();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override {
        QGraphicsTextItem::mouseMoveEvent(e);
        owner_->checkPosition();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
        if (e->button() != Qt::RightButton) QGraphicsTextItem::mouseReleaseEvent(e);
        owner_->checkPosition();
        // A right click raises the context-menu request only.
        if (e->button() == Qt::RightButton) return;
        const QPoint p = owner_->mapFromScene(e->scenePos());
        const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::MiddleButton ? 4 : 0;
        emit owner_->mouseUp(button, host::shiftMask(e->modifiers()), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override {
        QGraphicsTextItem::mouseDoubleClickEvent(e);
        owner_->checkPosition();
    }
    void dropEvent(QGraphicsSceneDragDropEvent* e) override {
        // A drag within the writing moves its own text; one from another program goes in as a
        // paste does, measured first (Qt's own drop would read any page without limits).
        if (e->source() == owner_->viewport()) {
            QGraphicsTextItem::dropEvent(e);
            owner_->checkPosition();
            return;
        }
        QGraphicsSceneDragDropEvent leave(QEvent::GraphicsSceneDragLeave);
        QGraphicsTextItem::dragLeaveEvent(&leave); // Qt's drop caret goes
        placeCaretAt(e->pos());
        owner_->pasteMime(e->mimeData());
        e->setDropAction(Qt::CopyAction);
        e->accept();
        owner_->checkPosition();
    }
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* e) override {
        e->accept();
        emit owner_->contextMenuRequest(0);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override {
        QGraphicsTextItem::hoverMoveEvent(e);
        // Over a field the owner is asked which pointer to show (12: the hand of a link).
        const int at = document()->documentLayout()->hitTest(e->pos(), Qt::ExactHit);
        const int id = at >= 0 ? fieldIdAt(document(), at) : 0;
        int pointer = 0;
        if (id) emit owner_->fieldCursor(id, &pointer);
        const Qt::CursorShape shape = pointer == 12 ? Qt::PointingHandCursor : cursorShape(pointer);
        if (owner_->mousePointer_ == 0 && owner_->viewport()->cursor().shape() != shape)
            owner_->viewport()->setCursor(shape);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        QGraphicsTextItem::inputMethodEvent(e);
        owner_->checkPosition();
    }

private:
    void placeCaretAt(const QPointF& pos) {
        const int at = document()->documentLayout()->hitTest(pos, Qt::FuzzyHit);
        if (at < 0) return;
        QTextCursor c(document());
        c.setPosition(at);
        setTextCursor(c);
    }

    WpTextControl* owner_;
};

// ---- the pages under the text -------------------------------------------------------------------

class WpPageItem : public QGraphicsItem {
public:
    explicit WpPageItem(WpTextControl* owner) : owner_(owner) { setZValue(-1); }

    QRectF boundingRect() const override {
        const auto view = owner_->pageView();
        return QRectF(-8, -8, view->width + 16, view->height + 16);
    }

    void relayout() { prepareGeometryChange(); }

    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) override {
        // Held while painting: a layout the painting finishes makes the pages again.
        const std::shared_ptr<WpTextControl::PageView> view = owner_->pageView();
        const int pages = int(view->rects.size());
        const QRectF exposed = option->exposedRect;
        const bool pageView = owner_->viewLayout_ != WpViewDraft;
        if (!pageView) {
            QPen dash(QColor(128, 128, 128), 0, Qt::DotLine);
            for (int i = 0; i < pages; ++i) {
                const QRectF page = view->rects[size_t(i)];
                if (!page.intersects(exposed)) continue;
                p->fillRect(page, Qt::white);
                owner_->paintPageText(p, *view, i, exposed);
                p->setPen(dash);
                if (i > 0) p->drawLine(page.topLeft(), page.topRight());
            }
            return;
        }
        // The pages follow one another in one flow; a band of workspace over the meeting margins
        // shows them as separate sheets without moving any text.
        const double gap = 5;
        for (int i = 0; i < pages; ++i) {
            const QRectF page = view->rects[size_t(i)];
            if (!page.adjusted(-8, -8, 8, 8).intersects(exposed)) continue;
            const QRectF sheet = page.adjusted(0, i > 0 ? gap : 0, 0, i + 1 < pages ? -gap : 0);
            p->fillRect(sheet.translated(3, 3), QColor(64, 64, 64)); // shadow
            p->fillRect(sheet, Qt::white);
            owner_->paintPageBands(p, *view, i, exposed);
            owner_->paintPageText(p, *view, i, exposed);
            p->setPen(QPen(QColor(96, 96, 96), 0));
            p->drawRect(sheet);
        }
    }

private:
    WpTextControl* owner_;
};

// ---- the control ------------------------------------------------------------------------------

WpTextControl::WpTextControl(QWidget* parent) : QGraphicsView(parent) {
    installFontSubstitutions();
    setObjectName(QStringLiteral("WpTextControl"));
    scene_ = new QGraphicsScene(this);
    setScene(scene_);
    QGraphicsView::setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);

    pages_ = new WpPageItem(this);
    scene_->addItem(pages_);
    item_ = new WpTextItem(this);
    scene_->addItem(item_);
    setShowTextFrameLines(true);
    installBody(newWpDocument());
    applyLayout();
    scene_->setFocusItem(item_);
    viewport()->setCursor(Qt::IBeamCursor);
}

WpTextControl::GivesMemoryBack::~GivesMemoryBack() {
    releaseFreedMemory();
}

WpTextControl::~WpTextControl() {
    forgetPictureDrawings(refs());
    if (findDialog_) delete findDialog_.data();
    // The item refers to the document: take it out of the scene before the document goes.
    scene_->removeItem(item_);
    delete item_;
    item_ = nullptr;
}

void WpTextControl::prepareBody(QTextDocument* doc, const WpPageSetup& page) const {
    prepareBody(doc, page, showControlChars_);
}

void WpTextControl::prepareBody(QTextDocument* doc, const WpPageSetup& page, bool controlChars) {
    // Everything the layout depends on is set before the document has a layout: each change of
    // them to a laid-out document lays all of it out again.
    QTextOption opt = doc->defaultTextOption();
    QTextOption::Flags flags = opt.flags();
    flags.setFlag(QTextOption::ShowTabsAndSpaces, controlChars);
    flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, controlChars);
    if (flags != opt.flags()) {
        opt.setFlags(flags);
        doc->setDefaultTextOption(opt);
    }
    applyPageSetup(doc, page);
}

void WpTextControl::installBody(std::unique_ptr<QTextDocument> body, bool freedGoesBack) {
    if (band_.kind != 0) headerFooterActivate(16);
    const bool wasLoading = loading_;
    loading_ = true;
    QTextDocument* doc = body.get();
    if (parts_.body) parts_.body->disconnect(this);
    // Laid out once, for its first run of sections (headers and footers are in place before it).
    std::swap(parts_.body, body);
    partsChanged();
    runCopies_.clear();
    runRanges_.clear();
    activeRun_ = 0;
    flowPage_ = flowPageFor(0);
    prepareBody(doc, flowPage_);
    applyPageLayout(doc, flowPage_);
    doc->clearUndoRedoStacks();
    item_->setDocument(doc);
    if (body) {
        // The body that was shown, once the item no longer shows it, and what it took.
        forgetPictureDrawings(WpDocumentRefs{body.get()});
        const bool heldText = !body->isEmpty();
        body.reset();
        if (freedGoesBack || heldText) releaseFreedMemory();
    }
    connect(doc, &QTextDocument::contentsChange, this, &WpTextControl::bodyChanged);
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
        if (!loading_ && !changingLayout()) emit changed();
        // The layout an edit brings is made with it, so that each step of the undo history
        // stands as it was laid out; an undo or redo brings back the layout of its step.
        if (!undoing_ && !changingLayout()) settleLayout();
        checkPosition();
    });
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateSceneRect(); });
    keepRulesWhileEdited(doc);
    partsChanged();
    loading_ = wasLoading;
}

void WpTextControl::keepRulesWhileEdited(QTextDocument* doc) {
    static const char* const kKept = "wpKeepsRules";
    if (doc->property(kKept).toBool()) return;
    doc->setProperty(kKept, true);
    connect(doc, &QTextDocument::contentsChange, this, [this, doc](int position, int, int added) {
        // An undo or redo brings back what kept the rules when it was made; a document being
        // loaded kept them as it was read.
        if (loading_ || undoing_ || changingLayout()) return;
        if (doc == parts_.body.get())
            keepRulesBySection(doc, sections(), position, position + added);
        else
            keepDocumentRules(doc, page_, position, position + added);
    });
}

void WpTextControl::applyLayout() {
    // The page set-up is not an edit: it never enters the undo history.
    QTextDocument* doc = parts_.body.get();
    const bool hadUndo = doc->isUndoAvailable();
    // A narrower text than the paragraphs, tables and frames were fitted to fits them again.
    const bool otherRoom = page_.width != rulesPage_.width || page_.marginL != rulesPage_.marginL ||
                           page_.marginR != rulesPage_.marginR;
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
        if (QTextDocument* d = parts_.slot(kind).get()) {
            applyBandLayout(d, page_);
            if (otherRoom) keepDocumentRules(d, page_);
            keepRulesWhileEdited(d);
            watchBand(d);
        }
    for (auto& [number, bands] : parts_.sectionBands)
        for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
            if (QTextDocument* d = bands.slot(kind).get()) {
                keepRulesWhileEdited(d);
                watchBand(d);
            }
    if (otherRoom) keepRulesBySection(doc, refs());
    // The body on the page of the caret's run: its headers and footers may push the text down.
    runCopies_.clear();
    partsChanged();
    const int caret = item_->document() == doc ? item_->textCursor().position() : band_.bodyPosition;
    flowPage_ = flowPageFor(caret);
    applyPageLayout(doc, flowPage_);
    if (!hadUndo && doc->isUndoAvailable()) doc->clearUndoRedoStacks(QTextDocument::UndoStack);
    rulesPage_ = page_;
    updateSceneRect();
}

void WpTextControl::watchBand(QTextDocument* band) {
    static const char* const kWatched = "wpMovesTheText";
    if (band->property(kWatched).toBool()) return;
    band->setProperty(kWatched, true);
    connect(band, &QTextDocument::contentsChanged, this, &WpTextControl::bandsChanged);
}

void WpTextControl::bandsChanged() {
    if (loading_ || !parts_.body) return;
    const int caret =
        item_->document() == parts_.body.get() ? item_->textCursor().position() : band_.bodyPosition;
    const WpPageSetup flow = flowPageFor(caret);
    if (flow != flowPage_) {
        // The text starts below the header as it now stands; not an edit of the body.
        QTextDocument* doc = parts_.body.get();
        const bool hadUndo = doc->isUndoAvailable();
        flowPage_ = flow;
        applyPageLayout(doc, flowPage_);
        if (!hadUndo && doc->isUndoAvailable()) doc->clearUndoRedoStacks(QTextDocument::UndoStack);
    }
    updateSceneRect();
}

const std::vector<WpSection>& WpTextControl::sections() const {
    if (!sections_) sections_ = sectionsOf(refs());
    return *sections_;
}

WpPageSetup WpTextControl::flowPageFor(int position) const {
    const std::vector<WpPageRun> runs = WpPagination::runsOf(sections(), parts_.body.get());
    int at = 0;
    for (int r = 1; r < int(runs.size()); ++r)
        if (runs[size_t(r)].start <= position) at = r;
    return runs.empty() ? page_ : runs[size_t(at)].flowPage;
}

WpPageSetup WpTextControl::sectionPageAt(int position) const {
    return sections()[size_t(sectionAt(sections(), position))].page;
}

void WpTextControl::pagesChanged() {
    pageView_.reset();
}

void WpTextControl::partsChanged() {
    pageView_.reset();
    sections_.reset();
}

void WpTextControl::bodyChanged(int position, int removed, int added) {
    pageView_.reset();
    const QTextDocument* doc = parts_.body.get();
    // A change that brings a section's first paragraph (or changes one) makes the sections again; a
    // change that leaves a document of one section one keeps them as they were found.
    bool bringsSection = false;
    for (QTextBlock b = doc->findBlock(position); b.isValid() && b.position() <= position + added;
         b = b.next())
        if (b.position() > 0 && b.blockFormat().intProperty(kSectionBreakProperty) != 0) bringsSection = true;
    if (bringsSection || !sections_ || sections_->size() > 1) sections_.reset();
    // Pages being made number the fields of the runs laid out on the body, whose copies they do
    // not draw from; the copies they hold stay.
    if (makingPages_) return;
    if (runRanges_.size() <= 1) return; // one run: nothing is copied
    bool startTaken = false;
    for (size_t r = 1; r < runRanges_.size(); ++r) {
        const int start = runRanges_[r].first;
        if (removed > 0 && position <= start && start <= position + removed) startTaken = true;
    }
    if (bringsSection || startTaken) {
        runCopies_.clear();
        runRanges_.clear();
        return;
    }
    // The copies of the runs the change touched are made again; the others stand, further on.
    const int delta = added - removed;
    for (size_t r = 0; r < runRanges_.size(); ++r) {
        auto& [start, end] = runRanges_[r];
        if (start <= position + removed && position <= end) runCopies_.erase(int(r));
        if (start > position) start += delta;
        if (end >= position) end += delta;
    }
}

std::shared_ptr<WpTextControl::PageView> WpTextControl::pageView() const {
    if (pageView_) return pageView_;
    auto view = std::make_shared<PageView>();
    {
        // The layouts finished while the pages are counted tell their new sizes once they are made.
        const QScopedValueRollback making(makingPages_, true);
        auto* self = const_cast<WpTextControl*>(this);
        view->pages = std::make_unique<WpPagination>(
            refs(),
            [self](int run, const WpPageRun& r) {
                auto& copy = self->runCopies_[run];
                if (!copy)
                    copy = WpPagination::copyOfRun(self->parts_.body.get(), r);
                else if (!WpPagination::laidOutOn(copy.get(), r.flowPage))
                    applyPageLayout(copy.get(), r.flowPage);
                return static_cast<const QTextDocument*>(copy.get());
            },
            sections());
    }
    const WpPagination& pages = *view->pages;
    runRanges_.clear();
    for (const WpPageRun& run : pages.runs())
        runRanges_.emplace_back(run.start, run.end);
    // The sheets one below the other, each of its own size, centred on the widest.
    for (int i = 0; i < pages.count(); ++i)
        view->width = std::max(view->width, twipsToLayout(pages.page(i).paper.width));
    for (int i = 0; i < pages.count(); ++i) {
        const WpPageSetup& paper = pages.page(i).paper;
        const double w = twipsToLayout(paper.width);
        const double h = twipsToLayout(paper.height);
        view->rects.emplace_back((view->width - w) / 2, view->height, w, h);
        view->height += h;
    }
    pageView_ = view;
    return view;
}

const WpPagination& WpTextControl::pages() const {
    return *pageView()->pages;
}

QRectF WpTextControl::pageSceneRect(int page) const {
    const auto view = pageView();
    if (view->rects.empty()) return {};
    return view->rects[size_t(std::clamp(page, 1, int(view->rects.size())) - 1)];
}

int WpTextControl::pageAtScene(const QPointF& scenePos) const {
    const auto view = pageView();
    for (int i = 0; i < int(view->rects.size()); ++i) {
        const QRectF& r = view->rects[size_t(i)];
        if (scenePos.y() >= r.top() && scenePos.y() < r.bottom()) return i;
    }
    return -1;
}

QRectF WpTextControl::shownFlowRect() const {
    if (band_.kind != 0) return {};
    const auto view = pageView();
    const auto& runs = view->pages->runs();
    if (runs.size() <= 1 || activeRun_ >= int(runs.size())) return {};
    const WpPageRun& run = runs[size_t(activeRun_)];
    const double h = parts_.body->pageSize().height();
    return QRectF(-1e5, run.firstFlowPage * h, 2e5, run.pages * h);
}

void WpTextControl::followCaretRunSoon() {
    if (pageView_) {
        followCaretRun();
        return;
    }
    // Made once the edits under way are done, not at each of them (a text put in paragraph by
    // paragraph would count its pages each time).
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            followPending_ = false;
            followCaretRun();
        },
        Qt::QueuedConnection);
}

void WpTextControl::followCaretRun(bool reveal) {
    if (band_.kind != 0 || !item_ || item_->document() != parts_.body.get()) return;
    const auto view = pageView();
    const auto& runs = view->pages->runs();
    const int run = view->pages->runAt(item_->textCursor().position());
    if (run == activeRun_ && (runs.size() <= 1 || runs[size_t(run)].flow == parts_.body.get())) return;
    activeRun_ = run;
    // The body now shows that run: a copy of it would be out of date with the first change.
    runCopies_.erase(run);
    const WpPageSetup flow = runs[size_t(run)].flowPage;
    QTextDocument* doc = parts_.body.get();
    if (!WpPagination::laidOutOn(doc, flow)) {
        const bool hadUndo = doc->isUndoAvailable();
        flowPage_ = flow;
        applyPageLayout(doc, flowPage_);
        if (!hadUndo && doc->isUndoAvailable()) doc->clearUndoRedoStacks(QTextDocument::UndoStack);
    }
    pagesChanged();
    updateSceneRect();
    if (!reveal) return;
    // The caret where the run's pages now stand.
    const QTextCursor c = item_->textCursor();
    const QTextBlock b = c.block();
    if (const QTextLayout* tl = b.layout(); tl && tl->lineCount() > 0) {
        const QTextLine line = tl->lineForTextPosition(c.position() - b.position());
        if (line.isValid()) {
            const QPointF top = doc->documentLayout()->blockBoundingRect(b).topLeft();
            ensureVisible(item_->mapRectToScene(line.rect().translated(top)), 16, 16);
        }
    }
}

void WpTextControl::placeTextItem() {
    if (band_.kind != 0) {
        placeBandItem();
        return;
    }
    const auto view = pageView();
    const auto& runs = view->pages->runs();
    const bool oneRun = runs.size() <= 1;
    item_->setFlag(QGraphicsItem::ItemClipsToShape, !oneRun);
    if (oneRun || activeRun_ >= int(runs.size()) || view->rects.empty()) {
        item_->setPos(view->rects.empty() ? 0.0 : view->rects.front().x(), 0);
        return;
    }
    const WpPageRun& run = runs[size_t(activeRun_)];
    const QRectF first = view->rects[size_t(std::min(run.firstPage, int(view->rects.size()) - 1))];
    item_->setPos(first.x(), first.y() - run.firstFlowPage * parts_.body->pageSize().height());
    item_->update();
}

void WpTextControl::paintPageText(QPainter* p, const PageView& view, int index, const QRectF& exposed) const {
    const WpPage& page = view.pages->page(index);
    if (!page.flow) return;
    // The text item shows its run's pages of the body, except while a header or footer is edited.
    if (band_.kind == 0 && page.flow == parts_.body.get() &&
        (page.run == activeRun_ || view.pages->runs().size() <= 1))
        return;
    const QRectF rect = view.rects[size_t(index)];
    const QRectF clip = exposed.isEmpty() ? rect : rect.intersected(exposed);
    if (clip.isEmpty()) return;
    const double top = rect.y() - page.flowPage * page.flow->pageSize().height();
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip.translated(-rect.x(), -top);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    p->save();
    // Dimmed under a header or footer being edited.
    if (band_.kind != 0) p->setOpacity(0.45);
    p->setClipRect(clip, Qt::IntersectClip);
    p->translate(rect.x(), top);
    drawEndingRows(p, page.flow, ctx.clip, [&] { page.flow->documentLayout()->draw(p, ctx); });
    paintParagraphFrames(p, page.flow, ctx.clip);
    p->restore();
}

void WpTextControl::updateSceneRect() {
    if (!pages_) return;
    if (makingPages_) {
        // A layout finished while the pages are made: they are made again from the event loop.
        QMetaObject::invokeMethod(this, &WpTextControl::updateSceneRect, Qt::QueuedConnection);
        return;
    }
    pagesChanged();
    pages_->relayout();
    const auto view = pageView();
    const double gap = viewLayout_ == WpViewDraft ? 0 : 24;
    scene_->setSceneRect(QRectF(-gap, -gap, view->width + 2 * gap, view->height + 2 * gap));
    placeTextItem();
    pages_->update();
    if (statusBar_) statusBar_->refreshSoon();
    emit viewChanged();
}

void WpTextControl::checkPosition() {
    if (!item_) return;
    followCaretRunSoon();
    const QTextCursor c = item_->textCursor();
    if (c.position() == lastPos_ && c.anchor() == lastAnchor_) return;
    lastPos_ = c.position();
    lastAnchor_ = c.anchor();
    emit positionChanged();
    if (statusBar_) statusBar_->refreshSoon();
    if (buttonBar_) buttonBar_->refresh();
    if (ruler_) ruler_->update();
    if (vruler_) vruler_->update();
}

bool WpTextControl::fail(int number, const QString& description) {
    lastError_ = description;
    bool cancel = false;
    emit error(number, description, number, QStringLiteral("WpTextControl"), QString(), 0, &cancel);
    if (!cancel)
        host::MessageBoxes::show(description, host::vbExclamation, QStringLiteral("Procesador de textos"),
                                 this);
    return false;
}

// ---- content -----------------------------------------------------------------------------------

QString WpTextControl::text() const {
    QString t = parts_.body->toPlainText();
    t.remove(QChar::ObjectReplacementCharacter);
    t.remove(QChar(kFieldMarker));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void WpTextControl::insertPlainText(QTextCursor& c, const QString& text) {
    QString segment;
    auto flush = [&] {
        if (!segment.isEmpty()) c.insertText(segment);
        segment.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == QChar::ParagraphSeparator) {
            flush();
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            c.insertBlock();
        } else if (ch == QChar(12)) {
            flush();
            c.insertBlock();
            QTextBlockFormat bf;
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.mergeBlockFormat(bf);
        } else if (ch == QChar(11)) {
            segment.append(QChar::LineSeparator);
        } else if (ch.unicode() >= 0x20 || ch == QLatin1Char('\t')) {
            segment.append(ch);
        }
    }
    flush();
}

void WpTextControl::setText(const QString& text) {
    if (!replacing_) replaced_.clear();
    if (band_.kind != 0) headerFooterActivate(16);
    QTextDocument* doc = parts_.body.get();
    loading_ = true;
    doc->clear();
    parts_.sectionBands.clear();
    applyLayout();
    QTextCursor c(doc);
    insertPlainText(c, text);
    loading_ = false;
    QTextCursor start(doc);
    item_->setTextCursor(start);
    emit changed();
    checkPosition();
}

QString WpTextControl::selectedText() const {
    QString t = item_->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    t.replace(QChar::LineSeparator, QChar(11));
    t.remove(QChar::ObjectReplacementCharacter);
    return t;
}

void WpTextControl::setSelectedText(const QString& text) {
    QTextCursor c = item_->textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    insertPlainText(c, text);
    c.endEditBlock();
    item_->setTextCursor(c);
    checkPosition();
}

void WpTextControl::refresh() {
    applyLayout();
    viewport()->update();
    if (ruler_) ruler_->update();
    if (vruler_) vruler_->update();
    if (statusBar_) statusBar_->refreshSoon();
    if (buttonBar_) buttonBar_->refresh();
}

bool WpTextControl::parseHtml(const QString& page, qint64 bytes, WpDocumentParts* out, QString* error,
                              WpExportProgress* progress) {
    // Qt's importer has no limits of its own: the page is measured before it reads it, and what
    // it made is measured again before it is laid out.
    WpReadBudget budget(bytes);
    if (!budget.html(page)) {
        *error = budget.error();
        return false;
    }
    // The importer cannot be stopped or asked how far it has gone: a page it will take long over
    // shows the progress before it starts.
    if (progress && budget.pageWork() > kOpenShowsProgressMs) progress->showNow();
    if (!openGoesOn()) return false;
    out->body = newWpDocument();
    out->body->setHtml(withBreakableSpaces(htmlWithPlacesApart(page)));
    dropOutsidePictures(out->body.get(), out->notKept);
    out->body->setDocumentMargin(0);
    if (!budget.layout(out->body.get())) {
        *error = budget.error();
        out->body.reset();
        return false;
    }
    return true;
}

bool WpTextControl::parse(const QByteArray& bytes, int format, WpDocumentParts* out, QString* error,
                          WpExportProgress* progress) {
    switch (format) {
    case WpFormatText: {
        out->body = newWpDocument();
        QTextCursor c(out->body.get());
        insertPlainText(c, decodeText(bytes));
        return true;
    }
    case WpFormatNative: {
        NativeReadResult r = readNative(bytes);
        if (!r.ok) {
            *error = r.error;
            return false;
        }
        *out = std::move(r.parts);
        return true;
    }
    case WpFormatDocx:
    case WpFormatXml:
    case WpFormatDoc: {
        DocxReadResult r;
        if (format == WpFormatDocx) {
            r = readDocx(bytes);
        } else if (format == WpFormatXml) {
            r = readFlatXml(bytes);
        } else {
            const auto docx = convertWithOffice(bytes, QStringLiteral("doc"), QStringLiteral("docx"),
                                                QStringLiteral("docx"), error);
            if (!docx) return false;
            r = readDocx(*docx);
        }
        if (!r.ok) {
            *error = r.error;
            return false;
        }
        *out = std::move(r.parts);
        return true;
    }
    case WpFormatHtml: {
        // Pages beyond this size are not documents a firm writes; they are refused whole.
        if (bytes.size() > (32 << 20)) {
            *error = QStringLiteral("El documento es demasiado grande; no se abre.");
            return false;
        }
        return parseHtml(decodeText(bytes), bytes.size(), out, error, progress);
    }
    case WpFormatRtf: {
        RtfReadResult r = readRtf(bytes);
        if (!r.ok) {
            *error = r.error;
            return false;
        }
        *out = std::move(r.parts);
        return true;
    }
    default:
        *error = QStringLiteral("Este formato de documento no se puede abrir.");
        return false;
    }
}

bool WpTextControl::fitsAtCursor(const WpDocumentParts& parts, qint64 bytes, QString* error) const {
    // Inside a table cell the inserted tables are that much deeper, and every level doubles what
    // laying them out costs.
    int depth = 0;
    for (const QTextFrame* f = item_->textCursor().currentFrame(); f; f = f->parentFrame())
        if (qobject_cast<const QTextTable*>(f)) ++depth;
    WpReadBudget budget(bytes);
    if (budget.layout(parts.body.get(), depth) && budget.pages(parts.body.get(), page_, pageCount()))
        return true;
    *error = budget.error();
    return false;
}

bool WpTextControl::fitsAsDocument(WpDocumentParts& parts, const WpPageSetup& page, qint64 bytes,
                                   QString* error, bool layOutAsCopy, bool controlChars) {
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
        if (QTextDocument* d = parts.slot(kind).get()) applyBandLayout(d, page);
    WpDocumentRefs refs = refsOf(parts);
    refs.page = page;
    // Laid out as it will be shown: on its first run's page, below its headers.
    const std::vector<WpPageRun> runs = WpPagination::runsOf(sectionsOf(refs), parts.body.get());
    const WpPageSetup flow = runs.empty() ? page : runs.front().flowPage;
    prepareBody(parts.body.get(), flow, controlChars);
    // The readers measured what they read; plain text is measured here, and every document's
    // pages on the page it is opened with.
    WpReadBudget budget(bytes);
    if (!budget.layout(refs) || !budget.pages(refs.body, page)) {
        *error = budget.error();
        return false;
    }
    if (!openGoesOn()) return false;
    if (layOutAsCopy) {
        parts.body = layOutInOnePass(parts.body.get(), flow);
        refs.body = parts.body.get();
    }
    if (budget.layOut(parts.body.get(), flow) && openGoesOn() && budget.painting(refs)) return true;
    *error = budget.error();
    return false;
}

bool WpTextControl::paintsWithinBudget(const WpDocumentRefs& doc) const {
    WpReadBudget budget(std::max<qint64>(loadedBytes_, parts_.body->characterCount()));
    return budget.layout(doc) && budget.painting(doc);
}

void WpTextControl::insertParts(WpDocumentParts& parts) {
    // The headers and footers of the sections of what goes in stay with the document it came from:
    // its sections take those of the section they go into.
    QTextCursor strip(parts.body.get());
    for (QTextBlock b = parts.body->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().hasProperty(kSectionBandsProperty)) {
            QTextBlockFormat f = b.blockFormat();
            f.clearProperty(kSectionBandsProperty);
            strip.setPosition(b.position());
            strip.setBlockFormat(f);
        }
    QTextCursor c = item_->textCursor();
    c.beginEditBlock();
    c.insertFragment(QTextDocumentFragment(parts.body.get()));
    c.endEditBlock();
    ensureImageResources(c.document());
    item_->setTextCursor(c);
}

bool WpTextControl::loadFromBytes(const QByteArray& bytes, int format, bool insert) {
    notKept_ = {};
    openCancelled_ = false;
    if (!insert && window()->isVisible())
        return openOffThread([bytes, format](WpDocumentParts& parts,
                                             QString& error) { return parse(bytes, format, &parts, &error); },
                             bytes.size(), format);
    // A window on the screen shows how a long open goes, and lets it be stopped between its steps.
    std::optional<WpExportProgress> progress;
    if (window()->isVisible()) progress.emplace(this, QStringLiteral("Abriendo el documento..."), true);
    WpDocumentParts parts;
    QString err;
    if (!parse(bytes, format, &parts, &err, progress ? &*progress : nullptr)) return fail(1001, err);
    return loadParts(parts, bytes.size(), insert, format, progress ? &*progress : nullptr);
}

bool WpTextControl::loadParts(WpDocumentParts& parts, qint64 bytes, bool insert, int format,
                              WpExportProgress* progress) {
    openCancelled_ = false;
    const auto stopped = [&](int step) {
        if (!progress || progress->report(step, 3)) return false;
        openCancelled_ = true;
        lastError_ = QStringLiteral("Se canceló la apertura del documento.");
        return true;
    };
    if (stopped(1)) return false;
    QString err;
    lastError_.clear();
    if (!insert) {
        if (!prepareToOpen(parts, bytes, format, page_, showControlChars_, &err)) return fail(1001, err);
        if (stopped(2)) return false;
        installOpened(parts, bytes);
        if (progress) (void)progress->report(3, 3);
        return true;
    }
    // Pictures whose data cannot be read are kept (a save writes them as they came) and told now.
    parts.notKept.damagedPictures = picturesThatCannotPrint(refsOf(parts), false);
    keepDocumentRules(parts, sectionPageAt(item_->textCursor().position()));
    if (!fitsAtCursor(parts, bytes, &err)) return fail(1001, err);
    // Links and bookmarks of the file become fields, numbered after ours.
    normalizeFields(parts.body.get(), maxFieldId(parts_.body.get()) + 1);
    insertParts(parts);
    notKept_ = parts.notKept;
    loadedBytes_ += bytes;
    checkPosition();
    return true;
}

bool WpTextControl::prepareToOpen(WpDocumentParts& parts, qint64 bytes, int format, const WpPageSetup& page,
                                  bool controlChars, QString* error) {
    // Pictures whose data cannot be read are kept (a save writes them as they came) and told now.
    parts.notKept.damagedPictures = picturesThatCannotPrint(refsOf(parts), false);
    const WpPageSetup& opened = parts.hasPageSetup ? parts.page : page;
    keepDocumentRules(parts, opened);
    // Links and bookmarks of the file become fields.
    normalizeFields(parts.body.get(), 1);
    // Laid out here, off to the side, so that a document refused leaves the open one as it was.
    return openGoesOn() && fitsAsDocument(parts, opened, bytes, error, format == WpFormatHtml, controlChars);
}

bool WpTextControl::openOffThread(std::function<bool(WpDocumentParts&, QString&)> read, qint64 bytes,
                                  int format) {
    openCancelled_ = false;
    WpExportProgress progress(this, QStringLiteral("Abriendo el documento..."), true);
    const WpPageSetup page = page_;
    const bool controlChars = showControlChars_;
    WpDocumentParts parts;
    QString err;
    const QPointer<WpTextControl> self(this);
    const WpOpenOutcome outcome = wordproc::openOffThread(
        [read = std::move(read), bytes, format, page, controlChars](WpDocumentParts& made, QString& error) {
            return read(made, error) && openGoesOn() &&
                   prepareToOpen(made, bytes, format, page, controlChars, &error);
        },
        progress, &parts, &err);
    if (!self) return false; // the window was closed meanwhile
    switch (outcome) {
    case WpOpenOutcome::Cancelled:
        // The user's own choice: said to the caller, not in a message.
        openCancelled_ = true;
        lastError_ = QStringLiteral("Se canceló la apertura del documento.");
        return false;
    case WpOpenOutcome::Failed:
        return fail(1001, err);
    case WpOpenOutcome::Done:
        break;
    }
    lastError_.clear();
    // What the open let go of on its thread goes back to the system there (WpOpenWork.h): giving it
    // back here held the window, and its "Cancelar", for half a second after a long listing.
    installOpened(parts, bytes, false);
    return true;
}

bool WpTextControl::keepReplaced(const std::function<bool()>& replace) {
    const WpPageSetup page = page_;
    QByteArray shown = saveToBytes(WpFormatNative);
    {
        const QScopedValueRollback replacing(replacing_, true);
        if (!replace()) return false;
    }
    replaced_ = std::move(shown);
    replacedPage_ = page;
    return true;
}

bool WpTextControl::replaceFromBytes(const QByteArray& bytes, int format) {
    return keepReplaced([&] { return loadFromBytes(bytes, format); });
}

void WpTextControl::replaceText(const QString& text) {
    (void)keepReplaced([&] {
        setText(text);
        document()->clearUndoRedoStacks();
        return true;
    });
}

void WpTextControl::installOpened(WpDocumentParts& parts, qint64 bytes, bool freedGoesBack) {
    // Another document: what Undo would have brought back belongs to the one that goes.
    if (!replacing_) replaced_.clear();
    notKept_ = parts.notKept;
    loadedBytes_ = bytes;
    if (band_.kind != 0) headerFooterActivate(16); // the header or footer shown goes with the document
    loading_ = true;
    if (parts.hasPageSetup) page_ = parts.page;
    // The headers and footers first: the body is laid out below them.
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
        parts_.slot(kind) = std::move(parts.slot(kind));
    parts_.sectionBands = std::move(parts.sectionBands);
    partsChanged();
    installBody(std::move(parts.body), freedGoesBack);
    applyLayout();
    loading_ = false;
    item_->setTextCursor(QTextCursor(parts_.body.get()));
    lastPos_ = lastAnchor_ = -1;
    checkPosition();
    refresh();
}

QString WpTextControl::openNotice() const {
    return notKeptNotice(notKept_);
}

std::unique_ptr<QTextDocument> WpTextControl::selectionDocument() const {
    auto doc = newWpDocument();
    doc->setDefaultFont(parts_.body->defaultFont());
    QTextCursor c(doc.get());
    c.insertFragment(item_->textCursor().selection());
    ensureImageResources(doc.get());
    return doc;
}

WpDocumentRefs WpTextControl::refsToSave(bool selectionOnly,
                                         std::unique_ptr<QTextDocument>& selection) const {
    WpDocumentRefs r = refs();
    if (selectionOnly) {
        selection = selectionDocument();
        applyPageLayout(selection.get(), flowPage_);
        r.body = selection.get();
        r.page = sectionPageAt(item_->textCursor().selectionStart());
        r.sectionBands = nullptr;
    }
    return r;
}

std::optional<QSet<QString>> WpTextControl::picturesLeftOutAsked(const WpDocumentRefs& r, bool print) {
    // A picture no device can draw is told before the job goes, not found missing on the paper
    // or in the file; and only once, however the pages came to be judged.
    bool stopped = false;
    QSet<QString> names;
    {
        WpExportProgress looking(this, QStringLiteral("Revisando las imágenes del documento..."));
        names = picturesLeftOutOfPrint(
            r, true, [&looking](int done, int total) { return looking.report(done, total); }, &stopped);
    }
    if (stopped) return std::nullopt;
    const int missing = int(names.size());
    if (missing == 0) return names;
    const QString question =
        missing == 1
            ? (print ? QStringLiteral("Una imagen del documento está dañada o en un formato que no se puede "
                                      "leer, y no saldrá impresa. ¿Imprimir el documento sin ella?")
                     : QStringLiteral("Una imagen del documento está dañada o en un formato que no se puede "
                                      "leer, y no saldrá en el PDF. ¿Exportar el documento sin ella?"))
            : (print
                   ? QStringLiteral("%1 imágenes del documento están dañadas o en un formato que no se puede "
                                    "leer, y no saldrán impresas. ¿Imprimir el documento sin ellas?")
                   : QStringLiteral("%1 imágenes del documento están dañadas o en un formato que no se puede "
                                    "leer, y no saldrán en el PDF. ¿Exportar el documento sin ellas?"))
                  .arg(missing);
    if (kWithoutDamagedPictures.ask(question, QString(), this) != host::vbOK) return std::nullopt;
    return names;
}

namespace {

// Said when a page held where it lies did not read whole as it was written: the file was not made,
// and the next try asks about the page before it goes.
QString notReadWhole(bool pdf) {
    return pdf ? QStringLiteral(
                     "Una imagen del documento no se pudo leer entera del archivo del que se abrió "
                     "(está dañada, u otro programa lo cambió), y el PDF no se exportó. Al "
                     "exportarlo de nuevo se preguntará si exportarlo sin ella.")
               : QStringLiteral(
                     "Una imagen del documento no se pudo leer entera del archivo del que se abrió "
                     "(está dañada, u otro programa lo cambió), y el documento no se guardó. Al "
                     "guardarlo de nuevo se preguntará si guardarlo sin ella.");
}

} // namespace

bool WpTextControl::exportPdf(const WpDocumentRefs& r, QIODevice* out) {
    if (!paintsWithinBudget(r))
        return fail(1002,
                    QStringLiteral("El documento tardaría demasiado en exportarse a PDF; no se exporta."));
    const auto cancelled = [this] {
        // The user's own choice: said to the caller, not in a message.
        saveCancelled_ = true;
        lastError_ = QStringLiteral("Se canceló la exportación a PDF.");
        return false;
    };
    const auto giveBack = qScopeGuard([] { releaseFreedMemory(); });
    // Every picture it cannot show is known and asked about before anything is written: a page
    // judged while the user read is not read for that, and none is judged twice.
    const std::optional<QSet<QString>> leftOut = picturesLeftOutAsked(r, false);
    if (!leftOut) return cancelled();
    const WpPicturesLeftOut notDrawn(*leftOut);
    WpExportProgress progress(this, QStringLiteral("Exportando el documento a PDF..."));
    const auto report = [&progress](int done, int total) { return progress.report(done, total); };
    PdfSecurity security;
    security.userPassword = exportSetting(WpExportPdfUserPassword).toString();
    security.ownerPassword = exportSetting(WpExportPdfOwnerPassword).toString();
    security.permissions = exportSetting(WpExportPdfPermissions).toInt();
    bool stopped = false;
    bool written = false;
    QString err;
    QSet<QString> damaged;
    if (!security.active()) {
        written = writePdf(out, r, QString(), report, &stopped, &damaged);
    } else {
        // Written plain beside, then read from there as it is encrypted: never whole in memory.
        QTemporaryFile plain;
        written = plain.open() && writePdf(&plain, r, QString(), report, &stopped, &damaged) && plain.flush();
        if (written && !securePdfFile(plain.fileName(), out, security, &err)) return fail(1002, err);
    }
    if (stopped) return cancelled();
    if (!damaged.isEmpty()) {
        saveDamaged_ = damaged;
        return fail(1002, notReadWhole(true));
    }
    if (!written) return fail(1002, QStringLiteral("No se pudo generar el documento PDF."));
    return true;
}

bool WpTextControl::saveGoesOn(const QString& path, int format, qint64 size, const QString& refusal) {
    if (path.isEmpty()) return true; // no file: nothing to open again
    const QString name = QFileInfo(path).fileName();
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    QString question;
    const host::Question* asked = &kNotOpenedAgain;
    if (format != WpFormatPdf && format != WpFormatCss) {
        // Said as the reader would say it at the open.
        QString why = refusal.isEmpty() ? reopenRefusal(format, size) : refusal;
        if (why.endsWith(QLatin1String("; no se abre."))) why.chop(qsizetype(qstrlen("; no se abre.")));
        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
        if (!why.isEmpty()) {
            why[0] = why[0].toLower();
            question =
                QStringLiteral("El archivo \"%1\" no podría abrirse de nuevo aquí: %2. ¿Guardarlo igual?")
                    .arg(name, why);
        }
    }
    // A format that writes each copy of a picture again (RTF: a logo in every cell of a table) can
    // make a file hundreds of times the one it came from.
    const qint64 read = readBytes();
    constexpr qint64 kAskedGrowth = 100;
    constexpr qint64 kAskedGrowthFloor = qint64(16) << 20;
    if (question.isEmpty() && read > 0 && size > kAskedGrowth * read && size > kAskedGrowthFloor) {
        const auto megabytes = [&spanish](qint64 n) {
            return spanish.toString(double(n) / (1 << 20), 'f', 1);
        };
        question =
            QStringLiteral("El archivo \"%1\" ocuparía %2 MB, %3 veces lo que ocupaba el documento leído "
                           "(%4 MB). ¿Guardarlo igual?")
                .arg(name, megabytes(size), spanish.toString(size / read), megabytes(read));
        asked = &kLargeFile;
    }
    if (question.isEmpty()) return true;
    return asked->ask(question, QString(), this) == host::vbOK;
}

bool WpTextControl::saveTo(QIODevice* out, int format, const QString& path, bool selectionOnly) {
    lastError_.clear();
    saveCancelled_ = false;
    saveDamaged_.clear();
    // What the pages read on their way out took goes back to the system (the threads that read
    // them ahead keep what they freed, as the allocator does, for nothing once they are done).
    const auto giveBack = qScopeGuard([] { releaseFreedMemory(); });
    std::unique_ptr<QTextDocument> selection;
    const WpDocumentRefs r = refsToSave(selectionOnly, selection);
    const qint64 before = out->pos();
    const auto cancelled = [this] {
        // The user's own choice: said to the caller, not in a message.
        saveCancelled_ = true;
        lastError_ = QStringLiteral("Se canceló el guardado del documento.");
        return false;
    };
    const auto notWritten = [this, out, &path] {
        return fail(
            1004, QStringLiteral("No se puede guardar el archivo \"%1\": %2").arg(path, out->errorString()));
    };
    if (format == WpFormatPdf) return exportPdf(r, out);
    // The file as its writer makes it, its pictures left to be read as it goes out.
    std::optional<ZipWriter> package;
    WpWrittenFile file;
    qint64 size = 0;
    QString refusal;
    switch (format) {
    case WpFormatDocx:
        package.emplace(writeDocxPackage(r));
        if (!package->ok()) return fail(1002, QStringLiteral("No se pudo generar el documento de Word."));
        size = package->size();
        refusal = package->refusal();
        break;
    case WpFormatRtf:
        file = writeRtfFile(r);
        size = file.size();
        break;
    case WpFormatNative:
        file = writeNativeFile(r);
        size = file.size();
        break;
    default: {
        file.text = saveToBytes(format, selectionOnly);
        if (!lastError_.isEmpty()) return false;
        size = file.size();
        break;
    }
    }
    if (refusal.isEmpty()) refusal = reopenRefusal(format, before + size);
    if (!saveGoesOn(path, format, before + size, refusal)) return cancelled();
    WpExportProgress progress(this, QStringLiteral("Guardando el documento..."));
    const auto report = [&progress](int done, int total) { return progress.report(done, total); };
    const bool written =
        package ? package->writeTo(out, &saveDamaged_, report) : file.writeTo(out, &saveDamaged_, report);
    if (progress.cancelled()) return cancelled();
    if (!written && !saveDamaged_.isEmpty()) return fail(1004, notReadWhole(false));
    if (!written) return notWritten();
    return true;
}

QByteArray WpTextControl::saveToBytes(int format, bool selectionOnly) {
    lastError_.clear();
    saveCancelled_ = false;
    std::unique_ptr<QTextDocument> selection;
    const WpDocumentRefs r = refsToSave(selectionOnly, selection);
    switch (format) {
    case WpFormatText: {
        QString t = r.body->toPlainText();
        t.remove(QChar::ObjectReplacementCharacter);
        t.remove(QChar(kFieldMarker));
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return t.toUtf8();
    }
    case WpFormatNative:
        return writeNative(r);
    case WpFormatHtml: {
        QString html = r.body->toHtml();
        // Pictures travel inside the page as data URLs, put in with one pass over the page (a
        // pass for each picture took seconds for some thousands of them).
        QHash<QString, QString> urls;
        for (QTextBlock b = r.body->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat()) continue;
                const QTextImageFormat img = f.toImageFormat();
                if (urls.contains(img.name())) continue;
                const WpImageData picture = imageData(r.body, img);
                urls.insert(img.name(), QStringLiteral("data:image/%1;base64,%2")
                                            .arg(QString::fromLatin1(picture.kind),
                                                 QString::fromLatin1(picture.bytes.toBase64())));
            }
        if (!urls.isEmpty()) {
            static const QRegularExpression source(QStringLiteral("src=\"([^\"]*)\""));
            QString withPictures;
            qsizetype copied = 0;
            for (auto found = source.globalMatch(html); found.hasNext();) {
                const QRegularExpressionMatch m = found.next();
                const auto url = urls.constFind(m.captured(1));
                if (url == urls.cend()) continue;
                withPictures += QStringView(html).mid(copied, m.capturedStart(1) - copied);
                withPictures += *url;
                copied = m.capturedEnd(1);
            }
            withPictures += QStringView(html).mid(copied);
            html = withPictures;
        }
        const int mode = exportSetting(WpExportStylesheetMode).toInt();
        const QString name = stylesheetFileName();
        const QString href = QFileInfo(name).isAbsolute() ? QUrl::fromLocalFile(name).toString() : name;
        return htmlWithStylesheet(html, documentStylesheet(r), mode, href);
    }
    case WpFormatCss:
        return documentStylesheet(r).toUtf8();
    case WpFormatRtf:
        return writeRtf(r);
    case WpFormatDocx:
    case WpFormatDoc: {
        const QByteArray docx = writeDocx(r);
        if (docx.isEmpty()) {
            fail(1002, QStringLiteral("No se pudo generar el documento de Word."));
            return {};
        }
        if (format == WpFormatDocx) return docx;
        QString err;
        const auto doc = convertWithOffice(docx, QStringLiteral("docx"), QStringLiteral("doc:MS Word 97"),
                                           QStringLiteral("doc"), &err);
        if (!doc) fail(1002, err);
        return doc.value_or(QByteArray());
    }
    case WpFormatXml:
        return writeFlatXml(r);
    case WpFormatPdf: {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        return exportPdf(r, &buffer) ? pdf : QByteArray();
    }
    default:
        fail(1002, QStringLiteral("Este formato de documento no se puede guardar."));
        return {};
    }
}

bool WpTextControl::load(const QString& path, qint64 offset, int format, bool insert) {
    // The firm's files, and what is no document of the format, are never read (WpDocumentFiles.h).
    if (const QString refused = documentFileRefusal(path, format); !refused.isEmpty())
        return fail(1003, refused);
    if (format == WpFormatDocx && offset == 0) {
        const qint64 size = QFileInfo(path).size();
        notKept_ = {};
        openCancelled_ = false;
        if (!insert && window()->isVisible())
            return openOffThread(
                [path](WpDocumentParts& parts, QString& error) {
                    DocxReadResult read = readDocxFile(path);
                    parts = std::move(read.parts);
                    error = read.error;
                    return read.ok;
                },
                size, format);
        DocxReadResult r = readDocxFile(path);
        if (!r.ok) return fail(1001, r.error);
        std::optional<WpExportProgress> progress;
        if (window()->isVisible()) progress.emplace(this, QStringLiteral("Abriendo el documento..."), true);
        return loadParts(r.parts, size, insert, format, progress ? &*progress : nullptr);
    }
    const host::OutsideRead file = readDocumentFile(path, format);
    if (!file.ok()) return fail(1003, file.refusal);
    if (offset < 0 || offset > file.bytes.size())
        return fail(1003, QStringLiteral("El archivo \"%1\" está incompleto.").arg(path));
    return loadFromBytes(file.bytes.mid(offset), format, insert);
}

QString WpTextControl::stylesheetFileName() const {
    const QString name = exportSetting(WpExportStylesheetFile).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("estilos.css") : name;
}

bool WpTextControl::saveStylesheetBeside(const QString& htmlPath) {
    const int mode = exportSetting(WpExportStylesheetMode).toInt();
    if (mode != 2 && mode != 3) return true;
    const QString name = stylesheetFileName();
    const QString cssPath = QFileInfo(name).isAbsolute() ? name : QFileInfo(htmlPath).dir().filePath(name);
    if (mode == 2 && QFileInfo::exists(cssPath)) return true; // an existing stylesheet is kept
    const QByteArray css = documentStylesheet(refs()).toUtf8();
    QString error;
    if (!files::write(cssPath, css, files::Kind::Document, &error)) return fail(1004, error);
    return true;
}

bool WpTextControl::save(const QString& path, qint64 offset, int format, bool selectionOnly) {
    if (offset <= 0) {
        // Written beside and put in place whole: never half a document, and a court file of
        // hundreds of scanned pages never held twice.
        lastError_.clear();
        saveCancelled_ = false;
        files::Writing f(path, files::Kind::Document);
        // An export is made again from the document at will: a new one does not wait for the disk.
        if (format == WpFormatPdf) f.makeRemakable();
        if (!f.open()) return fail(1004, f.errorString());
        if (!saveTo(f.device(), format, path, selectionOnly)) {
            f.cancel();
            return false;
        }
        if (format == WpFormatHtml && !saveStylesheetBeside(path)) {
            f.cancel();
            return false;
        }
        if (!f.commit()) return fail(1004, f.errorString());
        return true;
    }
    const QByteArray bytes = saveToBytes(format, selectionOnly);
    if (!lastError_.isEmpty()) return false;
    if (format == WpFormatHtml && !saveStylesheetBeside(path)) return false;
    QString error;
    // Writing behind a header that the caller wrote: the bytes before the offset stay, and the file
    // is written anew with them.
    QByteArray header;
    if (QFileInfo(path).isFile()) {
        const host::OutsideRead before = host::OutsideFiles::head(path, offset);
        if (!before.ok()) return fail(1004, before.refusal);
        header = before.bytes;
    }
    header.resize(offset, '\0');
    if (!files::write(path, header + bytes, files::Kind::Document, &error)) return fail(1004, error);
    return true;
}

// ---- page, view, print ------------------------------------------------------------------------

void WpTextControl::setPageSetup(const WpPageSetup& page) {
    page_ = page;
    applyLayout();
}

namespace {
int pageValue(int twips, int minimum) {
    return std::clamp(twips, minimum, 31680);
}
} // namespace

void WpTextControl::setPageWidth(int twips) {
    page_.width = pageValue(twips, 1440);
    page_.landscape = page_.width > page_.height;
    applyLayout();
}
void WpTextControl::setPageHeight(int twips) {
    page_.height = pageValue(twips, 1440);
    page_.landscape = page_.width > page_.height;
    applyLayout();
}
void WpTextControl::setPageMarginL(int twips) {
    page_.marginL = std::clamp(twips, 0, page_.width - page_.marginR - 720);
    applyLayout();
}
void WpTextControl::setPageMarginR(int twips) {
    page_.marginR = std::clamp(twips, 0, page_.width - page_.marginL - 720);
    applyLayout();
}
void WpTextControl::setPageMarginT(int twips) {
    page_.marginT = std::clamp(twips, 0, page_.height - page_.marginB - 720);
    applyLayout();
}
void WpTextControl::setPageMarginB(int twips) {
    page_.marginB = std::clamp(twips, 0, page_.height - page_.marginT - 720);
    applyLayout();
}
void WpTextControl::setPageLandscape(bool landscape) {
    if ((page_.width > page_.height) != landscape) std::swap(page_.width, page_.height);
    page_.landscape = landscape;
    applyLayout();
}

void WpTextControl::setViewLayout(int layout) {
    if (layout == WpViewDraft && band_.kind != 0) headerFooterActivate(16); // bands show in page view only
    viewLayout_ = layout == WpViewDraft ? WpViewDraft : WpViewPage;
    updateSceneRect();
    viewport()->update();
}

void WpTextControl::setZoomPercent(int percent) {
    zoom_ = std::clamp(percent, 10, 400);
    const double s = viewScale();
    setTransform(QTransform::fromScale(s, s));
    emit viewChanged();
    if (statusBar_) statusBar_->refreshSoon();
}

double WpTextControl::viewScale() const {
    // Layout pixels are 96-dpi pixels; the screen may have more.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return zoom_ / 100.0 * dpi / 96.0;
}

int WpTextControl::verticalScroll() const {
    return layoutToTwips(mapToScene(QPoint(0, 0)).y());
}

void WpTextControl::setVerticalScroll(int twips) {
    const double target = twipsToLayout(twips);
    const double current = mapToScene(QPoint(0, 0)).y();
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  int(std::lround((target - current) * viewScale())));
}

std::array<int, 3> WpTextControl::caretLocation() const {
    const QTextCursor c = item_->textCursor();
    if (band_.kind != 0) {
        // In a header or footer: its page, the line within it, the column.
        const QTextBlock b = c.block();
        QTextLayout* tl = b.layout();
        const int rel = c.position() - b.position();
        QTextLine line = tl ? tl->lineForTextPosition(rel) : QTextLine();
        int number = 1;
        for (QTextBlock p = c.document()->begin(); p.isValid() && p != b; p = p.next())
            number += p.layout() ? std::max(1, p.layout()->lineCount()) : 1;
        if (line.isValid()) number += line.lineNumber();
        return {band_.page, number, line.isValid() ? rel - line.textStart() : rel};
    }
    const QTextBlock b = c.block();
    const QTextDocument* doc = parts_.body.get();
    const int rel = c.position() - b.position();
    QTextLayout* tl = b.layout();
    QTextLine line = tl ? tl->lineForTextPosition(rel) : QTextLine();
    if (!line.isValid()) return {1, 1, rel};
    const int flowPage = WpPagination::flowPageAt(doc, c.position());
    const std::vector<WpPageLine> lines = linesOnPage(doc, flowPage + 1);
    const int lineStart = b.position() + line.textStart();
    int number = 1;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].position == lineStart) {
            number = int(i) + 1;
            break;
        }
    // The page of the document: the caret's run of sections counts from its own first page.
    if (pages().runs().size() > 1 && pages().runAt(c.position()) != activeRun_)
        const_cast<WpTextControl*>(this)->followCaretRun();
    const WpPagination& all = pages();
    const WpPageRun& run = all.runs().empty() ? WpPageRun() : all.runs()[size_t(all.runAt(c.position()))];
    const int page = run.flow == doc ? run.firstPage + flowPage - run.firstFlowPage + 1 : flowPage + 1;
    return {std::clamp(page, 1, std::max(1, all.count())), number, c.position() - lineStart};
}

void WpTextControl::setCaretLocation(const std::array<int, 3>& loc) {
    if (band_.kind != 0) headerFooterActivate(16);
    const int page = std::clamp(loc[0], 1, pageCount());
    if (const int run = pages().page(page - 1).run; run != activeRun_) {
        // A page of another run of sections: the body is laid out for that run first.
        QTextCursor start(parts_.body.get());
        start.setPosition(pages().runs()[size_t(run)].start);
        item_->setTextCursor(start);
        followCaretRun();
    }
    const WpPage& shown = pages().page(page - 1);
    if (shown.flow != parts_.body.get()) return;
    const std::vector<WpPageLine> lines = linesOnPage(parts_.body.get(), shown.flowPage + 1);
    if (lines.empty()) return;
    const WpPageLine& line = lines[size_t(std::clamp(loc[1], 1, int(lines.size())) - 1)];
    QTextCursor c(parts_.body.get());
    c.setPosition(line.position + std::clamp(loc[2], 0, line.length));
    item_->setTextCursor(c);
    checkPosition();
}

std::array<int, 3> WpTextControl::lineMetrics(int lineNumber) const {
    const int flowPage = WpPagination::flowPageAt(parts_.body.get(), item_->textCursor().position());
    const std::vector<WpPageLine> lines = linesOnPage(parts_.body.get(), flowPage + 1);
    if (lineNumber < 1 || lineNumber > int(lines.size())) return {0, 0, 0};
    const WpPageLine& l = lines[size_t(lineNumber - 1)];
    // The lines' tops are the body's, where the text item shows it.
    const double visibleTop = item_->mapFromScene(mapToScene(QPoint(0, 0))).y();
    return {layoutToTwips(l.height), layoutToTwips(l.top - visibleTop), layoutToTwips(l.ascent)};
}

int WpTextControl::pageCount() const {
    return std::max(1, pages().count());
}

void WpTextControl::judgeHeldPagesWhileIdle() const {
    wordproc::judgeHeldPagesWhileIdle(heldPicturesOf(refs()));
}

WpDocumentRefs WpTextControl::refs() const {
    WpDocumentRefs r = refsOf(parts_);
    r.page = page_;
    return r;
}

QImage WpTextControl::renderPageImage(int page, int zoomPercent) const {
    const auto view = pageView();
    return wordproc::renderPageImage(*view->pages, std::clamp(page, 1, pageCount()), zoomPercent);
}

bool WpTextControl::renderPage(int page) {
    if (!renderTarget_ || page < 1 || page > pageCount()) return false;
    QPainter p(renderTarget_);
    if (!p.isActive()) return false;
    const double z = renderZoom_ / 100.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto view = pageView();
    const WpPageSetup& paper = view->pages->page(page - 1).paper;
    p.fillRect(QRectF(0, 0, twipsToLayout(paper.width) * z, twipsToLayout(paper.height) * z), Qt::white);
    p.scale(z, z);
    paintPage(&p, *view->pages, page);
    return true;
}

void WpTextControl::setPrintToFile(const QString& pdfPath) {
    printToFilePath() = pdfPath;
}

bool WpTextControl::printPages(const QString& documentName, int from, int to, int copies) {
    QPrinter printer(QPrinter::HighResolution);
    // A print to a file is written beside its name and takes it only when whole, checked where it
    // lands as every write of the program (files/FileWrites.h).
    std::optional<files::Writing> toFile;
    if (!printToFilePath().isEmpty()) {
        toFile.emplace(printToFilePath(), files::Kind::Document);
        toFile->makeRemakable();
        if (!toFile->open()) return fail(1005, toFile->errorString());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(toFile->pendingName());
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        return fail(1005, QStringLiteral("No hay ninguna impresora instalada."));
    }
    printer.setDocName(documentName);
    printer.setFullPage(true);
    printer.setCopyCount(1);
    if (!paintsWithinBudget(refs()))
        return fail(1005, QStringLiteral("El documento tardaría demasiado en imprimirse; no se imprime."));
    if (!picturesLeftOutAsked(refs(), true)) return false;
    // Each sheet on its section's paper.
    const auto view = pageView();
    QString err;
    if (!paintPages(&printer, *view->pages, from, to, copies, &err)) return fail(1005, err);
    if (toFile && !toFile->commit()) return fail(1005, toFile->errorString());
    return true;
}

// ---- linked bars ------------------------------------------------------------------------------

void WpTextControl::setRulerWindow(WpRuler* ruler) {
    ruler_ = ruler;
    if (ruler) ruler->setControl(this);
}
void WpTextControl::setVerticalRulerWindow(WpRuler* ruler) {
    vruler_ = ruler;
    if (ruler) ruler->setControl(this);
}
void WpTextControl::setButtonBarWindow(WpButtonBar* bar) {
    buttonBar_ = bar;
    if (bar) bar->setControl(this);
}
void WpTextControl::setStatusBarWindow(WpStatusBar* bar) {
    statusBar_ = bar;
    if (bar) bar->setControl(this);
}

WpRuler* WpTextControl::rulerWindow() const {
    return ruler_;
}
WpRuler* WpTextControl::verticalRulerWindow() const {
    return vruler_;
}
WpButtonBar* WpTextControl::buttonBarWindow() const {
    return buttonBar_;
}
WpStatusBar* WpTextControl::statusBarWindow() const {
    return statusBar_;
}

double WpTextControl::viewXOfLayout(double x) const {
    return viewport()->mapToGlobal(mapFromScene(QPointF(x, 0))).x();
}
double WpTextControl::viewYOfLayout(double y) const {
    return viewport()->mapToGlobal(mapFromScene(QPointF(0, y))).y();
}

// ---- editing ----------------------------------------------------------------------------------

QGraphicsTextItem* WpTextControl::textItem() const {
    return item_;
}

QTextCursor WpTextControl::textCursor() const {
    return item_->textCursor();
}

void WpTextControl::setTextCursor(const QTextCursor& cursor) {
    // A cursor into the body ends header or footer editing; one into a header or footer enters it.
    if (cursor.document() != item_->document()) {
        int kind = 0;
        for (int k : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
            if (cursor.document() == headerFooter(k)) kind = k;
        if (kind != 0)
            headerFooterActivate(kind);
        else if (cursor.document() == parts_.body.get())
            headerFooterActivate(16);
        else
            return;
    }
    item_->setTextCursor(cursor);
    checkPosition();
}

QTextDocument* WpTextControl::headerFooter(int kind) const {
    return const_cast<WpDocumentParts&>(parts_).slot(kind).get();
}

int WpTextControl::headerFooterParts() const {
    int parts = 0;
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
        if (headerFooter(kind)) parts |= kind;
    return parts;
}

void WpTextControl::setHeaderFooterParts(int parts) {
    if (band_.kind != 0 && !(parts & band_.kind)) headerFooterActivate(16);
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter}) {
        auto& slot = parts_.slot(kind);
        if ((parts & kind) && !slot) {
            slot = newWpDocument();
        } else if (!(parts & kind)) {
            slot.reset();
        }
    }
    page_.titlePage = (parts & (HfFirstHeader | HfFirstFooter)) != 0;
    applyLayout();
    emit changed();
}

int WpTextControl::headerFooterOffset(int kind) const {
    return kind == HfFooter || kind == HfFirstFooter ? page_.footerY : page_.headerY;
}

void WpTextControl::setHeaderFooterOffset(int kind, int twips) {
    if (kind == HfFooter || kind == HfFirstFooter)
        page_.footerY = std::max(0, twips);
    else
        page_.headerY = std::max(0, twips);
    applyLayout();
    emit changed();
}

void WpTextControl::pasteMime(const QMimeData* mime) {
    if (!mime) return;
    lastError_.clear(); // the error of this paste, if any
    WpDocumentParts parts;
    QString err;
    bool ok = false;
    qint64 bytes = 0;
    // A damaged format gives way to the next one the clipboard holds; a document refused as
    // too costly is refused whole, with its reason, since the other formats hold the same.
    auto tryFormat = [&](const char* type, int format) {
        if (ok || WpReadBudget::isRefusal(err) || !mime->hasFormat(QString::fromLatin1(type))) return;
        const QByteArray held = mime->data(QString::fromLatin1(type));
        bytes = held.size();
        ok = parse(held, format, &parts, &err);
    };
    tryFormat(kNativeMime, WpFormatNative);
    tryFormat(kRtfMime, WpFormatRtf);
    tryFormat(kRtfMime2, WpFormatRtf);
    if (!ok && !WpReadBudget::isRefusal(err) && mime->hasHtml()) {
        const QString page = mime->html();
        bytes = page.size();
        ok = parseHtml(page, bytes, &parts, &err);
    }
    if (!ok && WpReadBudget::isRefusal(err)) {
        fail(1001, WpReadBudget::asPasteRefusal(err));
        return;
    }
    if (ok) keepDocumentRules(parts, sectionPageAt(item_->textCursor().position()));
    if (ok && !fitsAtCursor(parts, bytes, &err)) {
        fail(1001, WpReadBudget::asPasteRefusal(err));
        return;
    }
    if (!ok && mime->hasText()) {
        // Plain text is measured as it will stand in the writing.
        WpDocumentParts plain;
        plain.body = newWpDocument();
        QTextCursor measured(plain.body.get());
        insertPlainText(measured, mime->text());
        if (!fitsAtCursor(plain, mime->text().size(), &err)) {
            fail(1001, WpReadBudget::asPasteRefusal(err));
            return;
        }
        QTextCursor c = item_->textCursor();
        c.beginEditBlock();
        c.removeSelectedText();
        insertPlainText(c, mime->text());
        c.endEditBlock();
        item_->setTextCursor(c);
        return;
    }
    if (ok) {
        // Pasted links and targets are fields of their own, numbered after ours.
        normalizeFields(parts.body.get(), maxFieldId(parts_.body.get()) + 1);
        insertParts(parts);
    }
}

void WpTextControl::clip(int code) {
    QTextCursor c = item_->textCursor();
    switch (code) {
    case WpClipCut:
    case WpClipCopy: {
        if (!c.hasSelection()) return;
        auto mime = std::make_unique<QMimeData>();
        auto doc = selectionDocument();
        applyPageLayout(doc.get(), flowPage_);
        WpDocumentRefs r;
        r.body = doc.get();
        r.page = sectionPageAt(c.selectionStart());
        mime->setData(QString::fromLatin1(kNativeMime), writeNative(r));
        const QByteArray rtf = writeRtf(r);
        mime->setData(QString::fromLatin1(kRtfMime), rtf);
        mime->setData(QString::fromLatin1(kRtfMime2), rtf);
        mime->setHtml(doc->toHtml());
        QString plain = doc->toPlainText();
        plain.remove(QChar::ObjectReplacementCharacter);
        mime->setText(plain);
        QApplication::clipboard()->setMimeData(mime.release());
        if (code == WpClipCut) {
            c.removeSelectedText();
            item_->setTextCursor(c);
        }
        break;
    }
    case WpClipPaste:
        pasteMime(QApplication::clipboard()->mimeData());
        break;
    case WpClipDelete:
        if (c.hasSelection())
            c.removeSelectedText();
        else
            c.deleteChar();
        item_->setTextCursor(c);
        break;
    default:
        return;
    }
    checkPosition();
}

bool WpTextControl::canCopy() const {
    return item_->textCursor().hasSelection();
}

bool WpTextControl::canPaste() const {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime) return false;
    return mime->hasText() || mime->hasHtml() || mime->hasFormat(QString::fromLatin1(kRtfMime)) ||
           mime->hasFormat(QString::fromLatin1(kNativeMime)) ||
           mime->hasFormat(QString::fromLatin1(kRtfMime2));
}

bool WpTextControl::canUndo() const {
    return editingDocument()->isUndoAvailable() ||
           (!replaced_.isEmpty() && editingDocument() == parts_.body.get());
}
bool WpTextControl::canRedo() const {
    return editingDocument()->isRedoAvailable();
}

void WpTextControl::undo() {
    if (!editingDocument()->isUndoAvailable() && !replaced_.isEmpty() &&
        editingDocument() == parts_.body.get()) {
        // Past the new document's own steps: the document it took the place of comes back, at once
        // (no window of its own), as the user's unsaved text.
        const QByteArray shown = std::exchange(replaced_, {});
        WpDocumentParts parts;
        QString error;
        if (!parse(shown, WpFormatNative, &parts, &error) ||
            !loadParts(parts, shown.size(), false, WpFormatNative, nullptr))
            return;
        setPageSetup(replacedPage_);
        emit replacedBack();
        emit changed();
        return;
    }
    QTextCursor c = item_->textCursor();
    {
        const QScopedValueRollback undoing(undoing_, true);
        undoEdit(editingDocument(), &c);
    }
    item_->setTextCursor(c);
    settleLayout();
    checkPosition();
}

void WpTextControl::redo() {
    QTextCursor c = item_->textCursor();
    {
        const QScopedValueRollback undoing(undoing_, true);
        redoEdit(editingDocument(), &c);
    }
    item_->setTextCursor(c);
    settleLayout();
    checkPosition();
}

void WpTextControl::settleLayout() {
    // A step brought back without the layout it had (edits made faster than the pages were
    // counted) gets it now, unless that would throw away what there is to redo.
    if (loading_ || editingDocument() != parts_.body.get()) return;
    keepRowsWhole(parts_.body.get());
    // Page numbers written in the text are shown as the pages are counted.
    if (mayHavePageFields(parts_.body.get())) (void)pageView();
}

void WpTextControl::findReplace(int& mode) {
    if (!findDialog_) findDialog_ = new WpFindDialog(this);
    findDialog_->showMode(mode == 2 ? 2 : 1);
}

namespace {
QTextDocument::FindFlags findFlags(bool matchCase, bool wholeWord, bool backwards) {
    QTextDocument::FindFlags f;
    if (matchCase) f |= QTextDocument::FindCaseSensitively;
    if (wholeWord) f |= QTextDocument::FindWholeWords;
    if (backwards) f |= QTextDocument::FindBackward;
    return f;
}
} // namespace

bool WpTextControl::find(const QString& what, bool matchCase, bool wholeWord, bool backwards) {
    if (what.isEmpty()) return false;
    const auto flags = findFlags(matchCase, wholeWord, backwards);
    QTextDocument* doc = editingDocument();
    QTextCursor found = doc->find(what, item_->textCursor(), flags);
    if (found.isNull()) {
        // Once round the document from the other end.
        QTextCursor from(doc);
        if (backwards) from.movePosition(QTextCursor::End);
        found = doc->find(what, from, flags);
    }
    if (found.isNull()) return false;
    item_->setTextCursor(found);
    checkPosition();
    return true;
}

bool WpTextControl::replace(const QString& what, const QString& with, bool matchCase, bool wholeWord) {
    QTextCursor c = item_->textCursor();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (c.hasSelection() && c.selectedText().compare(what, cs) == 0) {
        c.insertText(with);
        item_->setTextCursor(c);
    }
    return find(what, matchCase, wholeWord, false);
}

int WpTextControl::replaceAll(const QString& what, const QString& with, bool matchCase, bool wholeWord) {
    if (what.isEmpty()) return 0;
    const auto flags = findFlags(matchCase, wholeWord, false);
    int count = 0;
    QTextDocument* doc = editingDocument();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    QTextCursor found = doc->find(what, 0, flags);
    while (!found.isNull()) {
        found.insertText(with);
        ++count;
        found = doc->find(what, found.position(), flags);
    }
    edit.endEditBlock();
    checkPosition();
    return count;
}

int WpTextControl::selStart() const {
    return item_->textCursor().selectionStart();
}
int WpTextControl::selLength() const {
    const QTextCursor c = item_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void WpTextControl::setSelStart(int start) {
    QTextCursor c = item_->textCursor();
    const int end = editingDocument()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, end));
    item_->setTextCursor(c);
    checkPosition();
}

void WpTextControl::setSelLength(int length) {
    QTextCursor c = item_->textCursor();
    const int start = c.selectionStart();
    const int end = editingDocument()->characterCount() - 1;
    const int to = length < 0 ? end : std::clamp(start + length, start, end);
    c.setPosition(start);
    c.setPosition(to, QTextCursor::KeepAnchor);
    item_->setTextCursor(c);
    checkPosition();
}

void WpTextControl::setOverwriteMode(bool on) {
    overwrite_ = on;
    if (statusBar_) statusBar_->refreshSoon();
}

void WpTextControl::setMousePointer(int pointer) {
    mousePointer_ = pointer;
    viewport()->setCursor(cursorShape(pointer));
}

namespace {
// The colours of the selection, or of the typing position: one colour, none, or mixed.
template <typename Get> qint64 selectionColor(const QTextCursor& c, Get get, qint64 none) {
    auto value = [&](const QTextCharFormat& f) -> qint64 {
        const QBrush b = get(f);
        return b.style() == Qt::NoBrush ? none : qint64(host::fromQColor(b.color()));
    };
    if (!c.hasSelection()) return value(c.charFormat());
    const QTextDocument* doc = c.document();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    qint64 found = -2;
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.position() + frag.length() <= start || frag.position() >= end) continue;
            const qint64 v = value(frag.charFormat());
            if (found == -2)
                found = v;
            else if (found != v)
                return -1;
        }
    }
    return found == -2 ? value(c.charFormat()) : found;
}
} // namespace

qint64 WpTextControl::foreColor() const {
    return selectionColor(
        item_->textCursor(),
        [](const QTextCharFormat& f) {
            return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground() : QBrush();
        },
        0);
}

qint64 WpTextControl::textBkColor() const {
    return selectionColor(
        item_->textCursor(),
        [](const QTextCharFormat& f) {
            return f.hasProperty(QTextFormat::BackgroundBrush) ? f.background() : QBrush();
        },
        0xFFFFFF);
}

void WpTextControl::setForeColor(qint64 ole) {
    if (ole < 0) return;
    QTextCharFormat f;
    f.setForeground(host::toQColor(host::OleColor(ole)));
    mergeCharFormat(f);
}

void WpTextControl::setTextBkColor(qint64 ole) {
    if (ole < 0) return;
    QTextCharFormat f;
    f.setBackground(host::toQColor(host::OleColor(ole)));
    mergeCharFormat(f);
}

void WpTextControl::setShowControlChars(bool on) {
    showControlChars_ = on;
    QTextOption opt = parts_.body->defaultTextOption();
    QTextOption::Flags flags = opt.flags();
    flags.setFlag(QTextOption::ShowTabsAndSpaces, on);
    flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, on);
    opt.setFlags(flags);
    parts_.body->setDefaultTextOption(opt);
    parts_.body->markContentsDirty(0, parts_.body->characterCount());
    viewport()->update();
}

void WpTextControl::mergeCharFormat(const QTextCharFormat& format) {
    QTextCursor c = item_->textCursor();
    c.mergeCharFormat(format);
    item_->setTextCursor(c);
    if (buttonBar_) buttonBar_->refresh();
}

void WpTextControl::setParagraphAlignment(Qt::Alignment alignment) {
    QTextCursor c = item_->textCursor();
    QTextBlockFormat f;
    f.setAlignment(alignment);
    c.mergeBlockFormat(f);
    item_->setTextCursor(c);
    if (buttonBar_) buttonBar_->refresh();
}

void WpTextControl::setListStyle(int style) {
    QTextCursor c = item_->textCursor();
    c.beginEditBlock();
    if (style == 0) {
        const int end = c.selectionEnd();
        for (QTextBlock b = c.document()->findBlock(c.selectionStart()); b.isValid() && b.position() <= end;
             b = b.next()) {
            if (QTextList* l = b.textList()) {
                l->remove(b);
                QTextCursor bc(b);
                QTextBlockFormat bf = b.blockFormat();
                bf.setIndent(0);
                bc.setBlockFormat(bf);
            }
        }
    } else if (QTextList* l = c.currentList()) {
        QTextListFormat lf = l->format();
        lf.setStyle(QTextListFormat::Style(style));
        l->setFormat(lf);
    } else {
        c.createList(QTextListFormat::Style(style));
    }
    c.endEditBlock();
    item_->setTextCursor(c);
    if (buttonBar_) buttonBar_->refresh();
}

void WpTextControl::changeIndent(int delta) {
    QTextCursor c = item_->textCursor();
    if (QTextList* l = c.currentList()) {
        QTextListFormat lf = l->format();
        lf.setIndent(std::clamp(lf.indent() + delta, 1, 9));
        l->setFormat(lf);
    } else {
        QTextBlockFormat f = c.blockFormat();
        f.setIndent(std::clamp(f.indent() + delta, 0, 20));
        c.setBlockFormat(f);
    }
    item_->setTextCursor(c);
}

QTextCharFormat WpTextControl::currentCharFormat() const {
    return item_->textCursor().charFormat();
}
QTextBlockFormat WpTextControl::currentBlockFormat() const {
    return item_->textCursor().blockFormat();
}

// ---- widget events ----------------------------------------------------------------------------

void WpTextControl::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    emit viewChanged();
}

void WpTextControl::focusInEvent(QFocusEvent* event) {
    QGraphicsView::focusInEvent(event);
    scene_->setFocusItem(item_);
    emit controlActivated();
}

namespace {

// The line holding `position`, in the document's coordinates; empty when it has no layout.
QRectF lineRectAt(const QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return {};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid()) return {};
    // The block's rectangle starts at its layout's origin, where its lines are measured from.
    return line.rect().translated(doc->documentLayout()->blockBoundingRect(block).topLeft());
}

} // namespace

QPointF WpTextControl::textPointForClick(const QPointF& scenePos) const {
    const QTextDocument* doc = item_->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QPointF p = item_->mapFromScene(scenePos);
    // The body's pages as laid out, those of the run the item shows.
    const WpPageSetup& laid = flowPage_;
    const double pageH = twipsToLayout(laid.height);
    int firstPage = 0;
    int lastPage = std::max(1, parts_.body->pageCount()) - 1;
    if (const QRectF shown = shownFlowRect(); !shown.isNull()) {
        firstPage = int(std::lround(shown.top() / pageH));
        lastPage = firstPage + std::max(1, int(std::lround(shown.height() / pageH))) - 1;
    }
    const int page = std::clamp(int(std::floor(p.y() / pageH)), firstPage, lastPage);
    const double left = twipsToLayout(laid.marginL);
    const double right = std::max(left, twipsToLayout(laid.width - laid.marginR));
    const double top = page * pageH + twipsToLayout(laid.marginT);
    const double bottom = std::max(top, (page + 1) * pageH - twipsToLayout(laid.marginB));
    const int hit = layout->hitTest(p, Qt::FuzzyHit);
    if (p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom) {
        const QRectF found = hit >= 0 ? lineRectAt(doc, hit) : QRectF();
        if (!found.isNull() && found.top() < bottom && found.bottom() > top) return scenePos;
        // Below a page's last line lies nothing, or the paragraph a break put on the next page (or
        // the next section's): the click goes to the page's own last line, not over there.
        const std::vector<WpPageLine> lines = linesOnPage(doc, page + 1);
        if (lines.empty() || p.y() < lines.back().top) return scenePos;
        return item_->mapToScene(QPointF(p.x(), lines.back().top + lines.back().height / 2));
    } else {
        // What reaches into the margin (a wide table, a frame, a line with a hanging indent)
        // takes its own clicks.
        if (hit < 0) return scenePos;
        if (lineRectAt(doc, hit).contains(p)) return scenePos;
        for (QTextFrame* f = doc->frameAt(hit); f && f != doc->rootFrame(); f = f->parentFrame())
            if (layout->frameBoundingRect(f).contains(p)) return scenePos;
    }

    // Taken into the page's text area, a little inside so that the click stays there whatever
    // the zoom rounds it to.
    constexpr double inset = 2;
    const QPointF q(std::clamp(p.x(), left + inset, std::max(left + inset, right - inset)),
                    std::clamp(p.y(), top + inset, std::max(top + inset, bottom - inset)));
    int at = layout->hitTest(q, Qt::FuzzyHit);
    if (at < 0) return scenePos;
    QRectF line = lineRectAt(doc, at);
    if (line.isNull()) return scenePos;
    // A line that did not fit at the foot of a page went to the next one, and a paragraph's space
    // may lie above the page's first line: the line found is then the one of the neighbouring
    // page, and the page's own last or first line is the one beside it.
    QTextCursor c(const_cast<QTextDocument*>(doc));
    if (line.top() >= bottom) {
        c.setPosition(at);
        c.movePosition(QTextCursor::StartOfLine);
        if (c.position() > 0) {
            const QRectF before = lineRectAt(doc, c.position() - 1);
            if (!before.isNull() && before.bottom() > top) line = before;
        }
    } else if (line.bottom() <= top) {
        c.setPosition(at);
        c.movePosition(QTextCursor::EndOfLine);
        if (c.position() + 1 < doc->characterCount()) {
            const QRectF after = lineRectAt(doc, c.position() + 1);
            if (!after.isNull() && after.top() < bottom) line = after;
        }
    }
    return item_->mapToScene(QPointF(q.x(), line.center().y()));
}

int WpTextControl::characterAt(const QPoint& viewportPos) const {
    const QTextDocument* doc = item_->document();
    const QPointF p = item_->mapFromScene(mapToScene(viewportPos));
    const int hit = doc->documentLayout()->hitTest(p, Qt::ExactHit);
    if (hit < 0) return -1;
    // The hit is the caret place nearest to the point: the character under the point is the one
    // after it or the one before it, whichever spans the point's place on the line.
    for (int at : {hit, hit - 1}) {
        if (at < 0 || at + 1 >= doc->characterCount()) continue;
        const QTextBlock block = doc->findBlock(at);
        if (at >= block.position() + block.length() - 1) continue; // the paragraph's end
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        const QTextLine line = layout->lineForTextPosition(at - block.position());
        if (!line.isValid()) continue;
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
        const double x1 = origin.x() + line.cursorToX(at - block.position());
        const double x2 = origin.x() + line.cursorToX(at + 1 - block.position());
        const QRectF span(std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
        if (span.contains(p)) return at;
    }
    return -1;
}

void WpTextControl::mousePressEvent(QMouseEvent* event) {
    if (bandMousePress(event)) return;
    // A press on a page of another run of sections: the body is laid out for that run, and the
    // press goes to its text there.
    if (band_.kind == 0) {
        const int index = pageAtScene(mapToScene(event->position().toPoint()));
        if (index >= 0 && pages().page(index).run != activeRun_) {
            QTextCursor start(parts_.body.get());
            start.setPosition(pages().runs()[size_t(pages().page(index).run)].start);
            item_->setTextCursor(start);
            followCaretRun(false); // the pages stay where they are, under the pointer
        }
    }
    // A left click beside the text goes to the nearest text, as if the user had clicked there.
    QMouseEvent* press = event;
    std::optional<QMouseEvent> moved;
    if (event->button() == Qt::LeftButton && band_.kind == 0) {
        const QPointF scenePos = mapToScene(event->position().toPoint());
        const QPointF target = textPointForClick(scenePos);
        if (target != scenePos) {
            // The scene finds the item under a press by its screen position: both move.
            const QPointF local(mapFromScene(target));
            const QPointF shift = local - event->position();
            moved.emplace(event->type(), local, event->scenePosition() + shift,
                          event->globalPosition() + shift, event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
            press = &*moved;
        }
    }
    if (press != event && !viewport()->rect().contains(press->position().toPoint())) {
        // The text nearest to the click lies out of sight (below a page's last line, the page's
        // last line far above): the caret goes there without the view moving.
        const QPointF target = item_->mapFromScene(mapToScene(press->position().toPoint()));
        const int at = item_->document()->documentLayout()->hitTest(target, Qt::FuzzyHit);
        if (at >= 0) {
            QTextCursor c = item_->textCursor();
            c.setPosition(at, (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor
                                                                       : QTextCursor::MoveAnchor);
            item_->setTextCursor(c);
            scene_->setFocusItem(item_);
            checkPosition();
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(press);
    event->setAccepted(press->isAccepted());
    // A click on the workspace around the pages must not leave the text without the caret.
    if (scene_->focusItem() != item_) scene_->setFocusItem(item_);
    selectClickedObject(press);
}

void WpTextControl::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    emit viewChanged();
}

void WpTextControl::drawBackground(QPainter* painter, const QRectF& rect) {
    // The workspace around the pages, in the classic application-workspace grey.
    painter->fillRect(rect, viewLayout_ == WpViewDraft
                                ? QColor(Qt::white)
                                : host::toQColor(host::systemOleColor(host::AppWorkspace)));
}

} // namespace wordproc
