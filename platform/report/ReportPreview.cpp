/*
 * Shows a report one page at a time in its own window, with paging, zoom, printing and PDF export.
 * setDocument takes ownership of the document, draws the first page at once and leaves the rest to
 * a timer that lays out pages in steps between user events. Paging ends in goToPage, which records
 * the page and calls refresh to render it; updateControls then matches the bar to the pages known
 * so far. Closing drops the document, so setDocument is needed again before the window can show a
 * report.
 */
#include "report/ReportPreview.h"

#include "host/Services.h"
#ifdef TORVANE_REPORT_WITH_DATA
#include "data/DataEnvironment.h"
#endif

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The largest size fitOnScreen gives the window; a smaller screen reduces it.
const QSize kWantedSize(900, 1000);
// Room kept for the window manager's frame while it is not known yet (before the window is first
// mapped on X11): a title bar and borders.
const QMargins kUnknownFrame(4, 30, 4, 4);
// Larger steps finish sooner but hold up clicks and repaints for longer, since a step runs on the
// interface thread.
constexpr int kPagesPerStep = 25; // pages laid out per idle step while the user looks at one
// Percentages. The zoom list adds one more entry with the value 0, meaning page width.
constexpr int kZooms[] = {25, 50, 75, 100, 125, 150, 200, 300};

QToolButton* makeButton(QWidget* parent, const QString& objectName, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ReportPreview"));
    // Closing only hides the window and the object lives on, so its owner can hand it another
    // document and show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(kWantedSize);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("previewBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);

    m_first =
        makeButton(bar, QStringLiteral("firstPage"), QStringLiteral("|<"), QStringLiteral("Primera página"));
    m_previous = makeButton(bar, QStringLiteral("previousPage"), QStringLiteral("<"),
                            QStringLiteral("Página anterior"));
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setMinimum(1);
    // Without this, typing 12 would report 1 first and jump to page 1 on the way.
    m_pageBox->setKeyboardTracking(false);
    m_pageCount = new QLabel(bar);
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    m_next =
        makeButton(bar, QStringLiteral("nextPage"), QStringLiteral(">"), QStringLiteral("Página siguiente"));
    m_last =
        makeButton(bar, QStringLiteral("lastPage"), QStringLiteral(">|"), QStringLiteral("Última página"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    for (int z : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    m_zoomBox->addItem(QStringLiteral("Ancho de página"), 0);
    // Runs before currentIndexChanged is connected, so choosing the initial entry does not call
    // setZoom.
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(100));
    auto* print = makeButton(bar, QStringLiteral("printButton"), QStringLiteral("Imprimir..."),
                             QStringLiteral("Imprimir el informe"));
    auto* pdf = makeButton(bar, QStringLiteral("pdfButton"), QStringLiteral("Exportar a PDF..."),
                           QStringLiteral("Guardar el informe como documento PDF"));
    auto* close = makeButton(bar, QStringLiteral("closeButton"), QStringLiteral("Cerrar"), QString());

    barLayout->addWidget(m_first);
    barLayout->addWidget(m_previous);
    barLayout->addWidget(new QLabel(QStringLiteral("Página"), bar));
    barLayout->addWidget(m_pageBox);
    barLayout->addWidget(m_pageCount);
    barLayout->addWidget(m_next);
    barLayout->addWidget(m_last);
    barLayout->addSpacing(12);
    barLayout->addWidget(new QLabel(QStringLiteral("Zoom"), bar));
    barLayout->addWidget(m_zoomBox);
    barLayout->addStretch(1);
    barLayout->addWidget(print);
    barLayout->addWidget(pdf);
    barLayout->addWidget(close);

    // Created without a parent because setWidget below makes the scroll area its owner.
    m_pageView = new QLabel;
    m_pageView->setObjectName(QStringLiteral("pageView"));
    m_pageView->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_pageView);
    // The label keeps the size refresh gives it, so a page larger than the view gets scroll bars
    // instead of being fitted to it.
    m_scroll->setWidgetResizable(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    m_layoutTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has dealt with its pending events, which
    // keeps the window responsive during layout.
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &ReportPreview::layoutStep);

    connect(m_first, &QToolButton::clicked, this, &ReportPreview::firstPage);
    connect(m_previous, &QToolButton::clicked, this, &ReportPreview::previousPage);
    connect(m_next, &QToolButton::clicked, this, &ReportPreview::nextPage);
    connect(m_last, &QToolButton::clicked, this, &ReportPreview::lastPage);
    // The box counts from 1 and goToPage from 0: entering 3 asks for index 2.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { goToPage(v - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toInt()); });
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageDown), &ReportPreview::nextPage);
    shortcut(QKeySequence(Qt::Key_PageUp), &ReportPreview::previousPage);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), &ReportPreview::firstPage);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_End), &ReportPreview::lastPage);
    shortcut(QKeySequence::Print, &ReportPreview::printWithDialog);
    connect(print, &QToolButton::clicked, this, &ReportPreview::printWithDialog);
    connect(pdf, &QToolButton::clicked, this, &ReportPreview::exportPdfWithDialog);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
}

ReportPreview::~ReportPreview() = default;

// Fitting happens on every show event, so a size the user gave the window earlier is replaced.
void ReportPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitOnScreen();
}

// Limits the window, frame included, to the usable part of its screen. Size comes first because
// the permitted positions depend on it.
void ReportPreview::fitOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect outside = frameGeometry(), inside = geometry();
    // Frame thickness on each side is the gap between the outer and inner rectangles; before the
    // window is mapped both can be equal.
    QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
                   outside.right() - inside.right(), outside.bottom() - inside.bottom());
    if (frame.isNull() || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        frame = kUnknownFrame;
    const QSize room = area.size().shrunkBy(frame);
    // On a usable area of 1280 by 800 with the assumed frame, 1272 by 766 remains, so the window
    // becomes 900 by 766.
    resize(kWantedSize.boundedTo(room));
    // The frame's corner where the window stands, moved as little as it takes to lie within the area.
    const QSize outer = size().grownBy(frame);
    QPoint corner = frameGeometry().topLeft();
    // QRect's right is the last column inside, hence the +1: an area from 0 to 1279 and an outer
    // width of 908 allow x up to 372. The inner max keeps the upper limit from falling below the
    // lower one, which std::clamp requires; an oversized window then sits at the left edge.
    corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    move(corner);
}

QString previewTitle() {
    return QStringLiteral("Vista previa de impresión");
}

// Stops the timer before releasing the document, and drops the rendered page too, so a closed
// preview holds no report in memory.
void ReportPreview::closeEvent(QCloseEvent* event) {
    m_layoutTimer->stop();
    m_document.reset();
    m_shown = QImage();
    m_pageView->clear();
    QWidget::closeEvent(event);
}

// Replaces the current document; null is accepted and empties the view. The page is reset before
// refresh, as the old index may not exist in the new report.
void ReportPreview::setDocument(std::unique_ptr<ReportDocument> document) {
    m_document = std::move(document);
    m_page = 0;
    setWindowTitle(previewTitle());
    // Only the first page is laid out here, so a long report appears without waiting for its end.
    if (m_document) m_document->ensurePage(0);
    refresh();
    if (m_document && !m_document->isComplete())
        m_layoutTimer->start();
    else
        m_layoutTimer->stop();
    // A report already complete at this point never starts the timer, so layoutStep would not
    // announce it.
    if (m_document && m_document->isComplete()) emit layoutFinished(m_document->pagesLaidOut());
}

// One timer tick. When layoutMore returns false the timer is stopped, as an interval of 0 would
// otherwise keep firing with nothing to do. The controls are updated on each tick so the page
// count grows visibly.
void ReportPreview::layoutStep() {
    if (!m_document || !m_document->layoutMore(kPagesPerStep)) {
        m_layoutTimer->stop();
        if (m_document) emit layoutFinished(m_document->pagesLaidOut());
    }
    updateControls();
}

void ReportPreview::goToPage(int index) {
    if (!m_document || index < 0) return;
    // Lays out as far as the requested page. If the report ends sooner, the last page is used:
    // asking for page 50 of 12 arrives as index 49 and becomes 11.
    if (!m_document->ensurePage(index)) index = m_document->pagesLaidOut() - 1;
    // Even when the page stays the same, the box may still show the number typed and more pages
    // may have been laid out, so the controls are brought up to date without rendering again.
    if (index < 0 || index == m_page) {
        updateControls();
        return;
    }
    m_page = index;
    refresh();
}

// The last page is unknown until everything is laid out, so this finishes the layout in one go and
// the window waits for it. Stopping the timer is left to layoutStep.
void ReportPreview::lastPage() {
    if (!m_document) return;
    m_document->layoutAll();
    goToPage(m_document->pagesLaidOut() - 1);
}

// Returns a factor where 1.0 is actual size. A page 12240 twips wide is 8.5 inches, or 816 pixels
// at 96 dpi; in a viewport of 836 pixels, page width leaves 816 and gives 1.0. Fixed percentages
// have a floor of 10, which also stands in for page width when there is no document.
double ReportPreview::effectiveZoom() const {
    if (m_zoom > 0 || !m_document) return std::max(m_zoom, 10) / 100.0;
    const double pageInches = m_document->pageSizeTwips().width() / 1440.0;
    // Twenty pixels are left free beside the page, and a very narrow view counts as 100 so the
    // factor stays positive.
    const int room = std::max(100, m_scroll->viewport()->width() - 20);
    return room / (pageInches * logicalDpiX());
}

void ReportPreview::setZoom(int percent) {
    if (percent == m_zoom) return;
    // Stored before the list is touched, so code that reads the zoom from here on sees the new
    // value.
    m_zoom = percent;
    const int i = m_zoomBox->findData(percent);
    // Keeps the list in step when the zoom is set from code. The blocker stops the list from
    // calling back into setZoom. A percentage not in the list is still applied, and the list keeps
    // its former entry.
    if (i >= 0 && i != m_zoomBox->currentIndex()) {
        const QSignalBlocker block(m_zoomBox);
        m_zoomBox->setCurrentIndex(i);
    }
    refresh();
}

void ReportPreview::refresh() {
    if (!m_document || !m_document->ensurePage(m_page)) {
        m_shown = QImage();
        m_pageView->clear();
        updateControls();
        return;
    }
    // Rendered in physical pixels: 96 dpi at 150% on a screen with ratio 2 gives 288.
    const double dpi = logicalDpiX() * effectiveZoom() * devicePixelRatioF();
    m_shown = m_document->pageImage(m_page, dpi);
    // Tells Qt the image has extra pixels per logical one; without it the page would appear twice
    // as large on a screen with ratio 2.
    m_shown.setDevicePixelRatio(devicePixelRatioF());
    m_pageView->setPixmap(QPixmap::fromImage(m_shown));
    // The scroll area does not resize the label, so it has to take the new pixmap's size here for
    // the scroll range to be right.
    m_pageView->resize(m_pageView->sizeHint());
    // Starts at the top of the page after a page change, and after a zoom change as well.
    m_scroll->verticalScrollBar()->setValue(0);
    updateControls();
    emit pageShown(m_page);
}

QString ReportPreview::pageText() const {
    return m_pageCount->text();
}

void ReportPreview::updateControls() {
    const int laidOut = m_document ? m_document->pagesLaidOut() : 0;
    const bool complete = m_document && m_document->isComplete();
    {
        // Setting the maximum or the value would emit valueChanged and lead back into goToPage.
        const QSignalBlocker block(m_pageBox);
        // The maximum comes first because the box cuts its value to the range. While layout is
        // unfinished, the high limit lets the user ask for a page not laid out yet, which goToPage
        // then prepares.
        m_pageBox->setMaximum(std::max(1, complete ? laidOut : 999999));
        m_pageBox->setValue(m_page + 1);
    }
    // The plus sign marks a count that may still grow, as in "de 26+".
    m_pageCount->setText(complete ? QStringLiteral("de %1").arg(laidOut)
                                  : QStringLiteral("de %1+").arg(laidOut));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    // While the layout is unfinished a further page may exist, so both buttons stay enabled even
    // on the last page known.
    m_next->setEnabled(!complete || m_page + 1 < laidOut);
    m_last->setEnabled(!complete || m_page + 1 < laidOut);
}

void ReportPreview::printWithDialog() {
    if (!m_document) return;
    // With no printer installed the print dialog could only write a file, and a printing that
    // cannot start ends in errors of its own: one message says so and points to the PDF.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("No hay ninguna impresora instalada en esta computadora.\n\n"
                                                "Para guardar el informe y enviarlo o imprimirlo en otra, "
                                                "use \"Exportar a PDF...\". Para imprimir aquí, instale una "
                                                "impresora en el sistema."),
                                 host::vbInformation, QStringLiteral("Informe del sistema"), this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(m_document->pageSize());
    printer.setDocName(m_document->layout().caption.trimmed());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The dialog needs an upper limit; until the page count is final, 9999 takes its place.
    dialog.setMinMax(1, m_document->isComplete() ? m_document->pagesLaidOut() : 9999);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    QString error;
    // A failed file output shows the document's own message if it gave one. For a printer, general
    // advice naming it is shown instead.
    if (!printTo(printer, &error))
        host::MessageBoxes::show(
            toFile && !error.isEmpty()
                ? error
                : QStringLiteral("No se pudo imprimir el informe en \"%1\". Revise que la impresora esté "
                                 "encendida y conectada, o guarde el informe con \"Exportar a PDF...\".")
                      .arg(toFile ? printer.outputFileName() : printer.printerName()),
            host::vbCritical, QStringLiteral("Informe del sistema"), this);
}

// Without a document this returns false and leaves `error` untouched, so callers need a message of
// their own.
bool ReportPreview::printTo(QPrinter& printer, QString* error) {
    return m_document && m_document->print(printer, error);
}

// Where "Exportar a PDF" opens: the firm's Documentos folder beside its database, where the
// program keeps what it writes, not whatever folder the program was started from.
namespace {
QString exportFolder() {
#ifdef TORVANE_REPORT_WITH_DATA
    if (data::DataEnvironment::hasCurrent()) {
        const QString db = data::DataEnvironment::current().Connection1().path();
        if (!db.isEmpty()) {
            const QString documents =
                QDir(QFileInfo(db).absolutePath()).filePath(QStringLiteral("Documentos"));
            // The folder is used only if it already exists; otherwise, and in builds without the
            // data module, the home folder is offered.
            if (QFileInfo(documents).isDir()) return documents;
        }
    }
#endif
    return QDir::homePath();
}
} // namespace

void ReportPreview::exportPdfWithDialog() {
    if (!m_document) return;
    QString path = host::FileDialogs::saveFile(QStringLiteral("Exportar a PDF"), exportFolder(),
                                               QStringLiteral("Documentos PDF (*.pdf)"), this);
    // An empty path means no file was chosen, so this ends without a message.
    if (path.isEmpty()) return;
    // A name typed as informe becomes informe.pdf; one with an extension is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QString error;
    if (!exportPdfTo(path, &error))
        host::MessageBoxes::show(
            error.isEmpty() ? QStringLiteral("No se pudo escribir el archivo \"%1\".").arg(path) : error,
            host::vbCritical, QStringLiteral("Informe del sistema"), this);
}

bool ReportPreview::exportPdfTo(const QString& path, QString* error) {
    if (!m_document) return false;
    const bool ok = m_document->writePdf(path, error);
    // Updates the page count in case writing the document laid out further pages, whether or not
    // it succeeded.
    updateControls();
    return ok;
}

} // namespace report
