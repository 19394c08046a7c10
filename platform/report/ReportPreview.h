#pragma once
// The preview window of a report: modeless, titled as every print preview of the program is
// (previewTitle(); the listing's own name is on its paper), with page navigation, zoom, printing through the
// system's print dialog and export to PDF. Pages are laid out lazily: the first page shows at once and the
// rest are counted in idle time.

#include "report/ReportDocument.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolButton;

namespace report {

// The title of every print preview the program shows, the listings' and the editor's alike.
[[nodiscard]] QString previewTitle();

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows `document` from its first page; replaces what the window showed before.
    void setDocument(std::unique_ptr<ReportDocument> document);
    [[nodiscard]] ReportDocument* document() const { return m_document.get(); }

    [[nodiscard]] int currentPage() const { return m_page; } // 0-based
    void goToPage(int index);
    void nextPage() { goToPage(m_page + 1); }
    void previousPage() { goToPage(m_page - 1); }
    void firstPage() { goToPage(0); }
    void lastPage();

    // Zoom in percent of the paper's real size; 0 fits the page width to the window.
    void setZoom(int percent);
    [[nodiscard]] int zoom() const { return m_zoom; }
    [[nodiscard]] const QImage& shownImage() const { return m_shown; }
    [[nodiscard]] QString pageText() const;

    // Asks for a printer through the system's print dialog, then prints.
    void printWithDialog();
    [[nodiscard]] bool printTo(QPrinter& printer, QString* error = nullptr);
    // Asks for a file name, then writes the PDF; exportPdfTo writes without asking.
    void exportPdfWithDialog();
    [[nodiscard]] bool exportPdfTo(const QString& path, QString* error = nullptr);

signals:
    void pageShown(int index);
    void layoutFinished(int pageCount);

protected:
    // A closed preview lets go of its pages and rows; the next showing fills it again.
    void closeEvent(QCloseEvent* event) override;
    // The preview opens within the part of its screen that the desktop's panels leave free.
    void showEvent(QShowEvent* event) override;

private:
    void fitOnScreen();
    void layoutStep();
    void refresh();
    void updateControls();
    [[nodiscard]] double effectiveZoom() const;

    std::unique_ptr<ReportDocument> m_document;
    int m_page = 0;
    int m_zoom = 100;
    QImage m_shown;
    QTimer* m_layoutTimer = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageView = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
};

} // namespace report
