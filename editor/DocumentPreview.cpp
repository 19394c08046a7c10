/*
 * Shows a document's pages one at a time in a modal dialog, scaled so the whole sheet fits, and
 * sends pages to a printer from the dialog or directly from the editor. The text control does the
 * rendering and printing; this code picks the page, the zoom, the range and the copies.
 * ShowPreview must run before the dialog is executed, because it binds the control and records its
 * zoom. Painting then changes that control's caret, selection and zoom, and closing the dialog
 * puts back the zoom but not the caret or selection. Both printing routes take their choice from
 * askPrinter, which can be fed prepared answers instead of showing a dialog.
 */
#include "DocumentPreview.h"

#include "DocumentWindow.h"
#include "WorkArea.h"

#include "forms/Modules.h"
#include "host/OleColor.h"
#include "report/ReportPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWheelEvent>
#include <cmath>

namespace editor {

namespace {

// A twip is 1/1440 inch, so this assumes 96 pixels an inch; the screen's real density is not
// consulted.
constexpr double kTwipsPerPixel = 15.0;

QList<std::optional<PrintChoice>>& scripted() {
    static QList<std::optional<PrintChoice>> answers;
    return answers;
}

bool& scripting() {
    static bool on = false;
    return on;
}

} // namespace

// The sheet of paper: the page is drawn into it at the fitted zoom.
class PreviewSheet : public QWidget {
public:
    explicit PreviewSheet(DocumentPreview* preview, QWidget* parent) : QWidget(parent), preview_(preview) {
        setObjectName(QStringLiteral("picPage1"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, host::toQColor(0x80000005u));
        setPalette(pal);
    }

protected:
    // Each paint moves the control to the shown page first, then leaves it at the fitted zoom.
    // That is why printPages and done restore savedZoom_ themselves.
    void paintEvent(QPaintEvent*) override {
        preview_->PreparePreviewPage();
        const auto zoom = preview_->FitPreviewZoom();
        // With no zoom (a sheet too small to be worth drawing) or no control, only the background
        // is left.
        if (!zoom || !preview_->control_) return;
        preview_->control_->setRenderZoomPercent(*zoom);
        const QImage image = preview_->control_->renderPageImage(preview_->currentPage_, *zoom);
        QPainter p(this);
        p.drawImage(QPoint(0, 0), image);
    }

private:
    DocumentPreview* preview_;
};

// An empty result means cancelled. A choice without a range means the whole document, which
// callers turn into 1 to pages.
std::optional<PrintChoice> askPrinter(int pages, QWidget* parent) {
    if (scripting()) {
        // A used-up list of answers counts as a cancel, so no dialog opens while scripting is on.
        if (scripted().isEmpty()) return std::nullopt;
        return scripted().takeFirst();
    }
    QPrinter printer;
    printer.setFromTo(1, pages);
    QPrintDialog dialog(&printer, parent);
    // The upper bound is kept at 1 or more, so a page count of 0 still gives a valid range.
    dialog.setMinMax(1, std::max(1, pages));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    PrintChoice choice;
    choice.copies = printer.copyCount();
    if (printer.printRange() == QPrinter::PageRange)
        choice.range = std::make_pair(printer.fromPage(), printer.toPage());
    return choice;
}

// Replaces any answers not yet taken. Scripting stays on afterwards, even when the list is empty.
void scriptPrinterAnswers(const QList<std::optional<PrintChoice>>& answers) {
    scripting() = true;
    scripted() = answers;
}

void PrintDocument(wordproc::WpTextControl* control, QWidget* parent) {
    if (!control) return;
    const int pages = control->pageCount();
    const auto choice = askPrinter(pages, parent);
    if (!choice) return; // cancelled: nothing printed
    const auto [from, to] = choice->range.value_or(std::make_pair(1, pages));
    QString name = QStringLiteral("Sin Titulo");
    // The job is named after the nearest DocumentWindow above the control; the default name stays
    // if there is none.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* child = qobject_cast<DocumentWindow*>(w)) {
            name = child->windowTitle();
            break;
        }
    (void)control->printPages(name, from, to, choice->copies);
}

DocumentPreview::DocumentPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(report::previewTitle());
    setModal(true);
    // The whole sheet, its footer included, is on the screen: the window fits the part of the
    // screen the desktop leaves free (a 768-pixel screen with a panel has less than 900).
    fitIntoWorkArea(this, QSize(800, 900), parent);
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("Frame1"));
    // 480 twips at 15 to the pixel give 32 pixels. LayoutPreview reads this height back to place
    // the area below.
    strip_->setFixedHeight(480 / 15);
    auto* print = new QPushButton(QStringLiteral("Imprimir"), strip_);
    print->setObjectName(QStringLiteral("btnPrint"));
    next_ = new QPushButton(QStringLiteral("Siguiente"), strip_);
    next_->setObjectName(QStringLiteral("btnNext"));
    previous_ = new QPushButton(QStringLiteral("Anterior"), strip_);
    previous_->setObjectName(QStringLiteral("btnPrevious"));
    auto* close = new QPushButton(QStringLiteral("&Cerrar"), strip_);
    close->setObjectName(QStringLiteral("btnClose"));
    label_ = new QLabel(QStringLiteral("Pagina: x de n"), strip_);
    label_->setObjectName(QStringLiteral("lblPage"));
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(print);
    row->addWidget(next_);
    row->addWidget(previous_);
    row->addWidget(close);
    row->addSpacing(16);
    row->addWidget(label_);
    row->addStretch(1);
    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("picMain"));
    main_->setAutoFillBackground(true);
    QPalette pal = main_->palette();
    pal.setColor(QPalette::Window, host::toQColor(0x8000000Cu)); // application workspace
    main_->setPalette(pal);
    page_ = new PreviewSheet(this, main_);
    connect(print, &QPushButton::clicked, this, &DocumentPreview::printPages);
    connect(next_, &QPushButton::clicked, this, &DocumentPreview::nextPage);
    connect(previous_, &QPushButton::clicked, this, &DocumentPreview::previousPage);
    connect(close, &QPushButton::clicked, this, &DocumentPreview::reject); // Esc closes too
}

DocumentPreview::~DocumentPreview() = default;

void DocumentPreview::ShowPreview(wordproc::WpTextControl* control) {
    control_ = control;
    currentPage_ = 1;
    // Must be read before the first paint, which overwrites the control's zoom.
    savedZoom_ = control ? control->renderZoomPercent() : 100;
    PreparePreviewPage();
    LayoutPreview();
    RedrawPage();
    UpdatePageButtons();
}

void DocumentPreview::PreparePreviewPage() {
    if (!control_) return;
    control_->setCaretLocation({currentPage_, 1, 0});
    control_->setSelLength(0);
    control_->setPreviewSyncTo(control_->previewSyncFrom());
    takePaperOfPage();
}

void DocumentPreview::takePaperOfPage() {
    if (!control_) return;
    // The sheet has the page's own size, turned as its section is.
    const wordproc::WpPageSetup page = control_->pages().page(currentPage_ - 1).paper;
    // Both sizes are used as divisors in the layout and zoom, so neither may be 0.
    paperWidth_ = std::max(1, page.width);
    paperHeight_ = std::max(1, page.height);
}

// Takes the smaller of the height and width ratios so that neither side overflows. A sheet of 655
// x 848 pixels for paper of 12240 x 15840 twips gives 80.27 and 80.30, hence 80 percent. Below 10
// percent there is no result.
std::optional<int> DocumentPreview::FitPreviewZoom() const {
    const double a = page_->height() * kTwipsPerPixel * 100.0 / paperHeight_;
    const double b = page_->width() * kTwipsPerPixel * 100.0 / paperWidth_;
    const int zoom = int(std::nearbyint(std::min(a, b)));
    if (zoom < 10) return std::nullopt;
    return zoom;
}

void DocumentPreview::LayoutPreview() {
    const int w = width(), h = height();
    strip_->setGeometry(0, 0, w, strip_->height());
    const int t = h - strip_->height();
    main_->setGeometry(0, strip_->height(), w, std::max(0, t));
    // Twips, as the sheet keeps the paper's proportions with 100 before it and 200 after it.
    const double mainW = main_->width() * kTwipsPerPixel, mainH = main_->height() * kTwipsPerPixel;
    // Fits by height first: e is the sheet's height and f its width. A main area of 800 x 868
    // pixels is 12000 x 13020 twips; for 12240 x 15840 paper e is 12720 and f 9829, which fits
    // within 11700, so left is 1085.5 and the sheet becomes 655 x 848 pixels at (72, 6).
    double e = std::lround(mainH - 300);
    double f = std::lround(e * paperWidth_ / paperHeight_);
    double top = 100, left = 100;
    if (mainW - 300 >= f) {
        left = (mainW - f) / 2;
    } else {
        // Too wide at full height: the width now sets the size, and the sheet is centred
        // vertically instead.
        f = std::lround(mainW - 300);
        e = std::lround(f * paperHeight_ / paperWidth_);
        top = (mainH - e) / 2;
    }
    // An area of 20 pixels or less leaves nothing after the 300 twips of margin, so the sheet
    // keeps its old size and is only moved.
    if (e > 0 && f > 0)
        page_->setGeometry(int(left / kTwipsPerPixel), int(top / kTwipsPerPixel), int(f / kTwipsPerPixel),
                           int(e / kTwipsPerPixel));
    else
        page_->move(int(left / kTwipsPerPixel), int(top / kTwipsPerPixel));
}

void DocumentPreview::UpdatePageButtons() {
    const int pages = control_ ? control_->pageCount() : 1;
    next_->setEnabled(currentPage_ < pages);
    previous_->setEnabled(currentPage_ > 1);
    label_->setText(QStringLiteral("Pagina %1 de %2").arg(currentPage_).arg(pages));
}

// The paper is read before the layout, since a page of another size or orientation changes the
// sheet's shape. The update only queues a paint, so drawing happens after the new geometry is set.
void DocumentPreview::RedrawPage() {
    takePaperOfPage(); // the page shown may be of other paper
    page_->update();
    LayoutPreview();
}

void DocumentPreview::nextPage() {
    // Together with the check in previousPage this keeps currentPage_ within the document; the
    // wheel relies on it, as it does not look at the buttons' enabled state.
    if (!control_ || currentPage_ >= control_->pageCount()) return;
    ++currentPage_;
    UpdatePageButtons();
    RedrawPage();
}

void DocumentPreview::previousPage() {
    if (currentPage_ <= 1) return;
    --currentPage_;
    UpdatePageButtons();
    RedrawPage();
}

void DocumentPreview::printPages() {
    if (!control_) return;
    const int pages = control_->pageCount();
    const auto choice = askPrinter(pages, this);
    if (!choice) return;
    const auto [from, to] = choice->range.value_or(std::make_pair(1, pages));
    // Painting left the control at the fitted zoom, so its own zoom is put back for printing. The
    // redraw afterwards queues a paint that fits it again.
    control_->setRenderZoomPercent(savedZoom_);
    (void)control_->printPages(QStringLiteral("Editor QK"), from, to, choice->copies);
    RedrawPage();
}

void DocumentPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutPreview();
    RedrawPage();
}

bool DocumentPreview::event(QEvent* event) {
    // Once the window manager has framed the window its frame is known: the fit made with a
    // guessed frame is made again with the real one.
    if (event->type() == QEvent::WindowActivate && !framedFit_) {
        // Set before the fit, so later activations do not undo a size the user has chosen.
        framedFit_ = true;
        fitIntoWorkArea(this, QSize(800, 900), parentWidget());
    }
    return QDialog::event(event);
}

void DocumentPreview::wheelEvent(QWheelEvent* event) {
    // The sheet is shown whole: the wheel goes through the pages, a notch a page, as the buttons.
    wheelTurn_ += event->angleDelta().y();
    while (wheelTurn_ <= -120) {
        wheelTurn_ += 120;
        nextPage();
    }
    while (wheelTurn_ >= 120) {
        wheelTurn_ -= 120;
        previousPage();
    }
    event->accept();
}

// Close, Esc and the window's own close button all arrive here through reject, so the zoom is
// restored on each of these ways out. It comes after the caret move and before the dialog is
// hidden.
void DocumentPreview::done(int result) {
    if (control_) {
        PreparePreviewPage(); // the caret stays at the start of the page shown
        control_->setRenderZoomPercent(savedZoom_);
    }
    QDialog::done(result);
}

void registerPrintCommands() {
    // Gives null for an empty list or a first argument that is not a text control; both commands
    // then do nothing. The commands capture this helper by copy because they outlive this
    // function.
    auto controlOf = [](const QVariantList& args) -> wordproc::WpTextControl* {
        return args.isEmpty() ? nullptr
                              : qobject_cast<wordproc::WpTextControl*>(args.first().value<QObject*>());
    };
    app::Modules::addCommand(QStringLiteral("editor.printPreview"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 wordproc::WpTextControl* control = controlOf(args);
                                 if (!control) return {};
                                 DocumentPreview preview(control->window());
                                 preview.ShowPreview(control);
                                 // Blocks until the dialog closes, so the preview can live on the
                                 // stack; its result code is the command's value.
                                 return preview.exec();
                             });
    app::Modules::addCommand(
        QStringLiteral("editor.print"), [controlOf](const QVariantList& args) -> QVariant {
            PrintDocument(controlOf(args), controlOf(args) ? controlOf(args)->window() : nullptr);
            return {};
        });
}

} // namespace editor
