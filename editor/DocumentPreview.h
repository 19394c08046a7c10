#pragma once
// The editor's print preview, frmPrintPreview ("Vista previa de impresión"): one page of a document at a
// time, fitted into the window, with the previous and next buttons, the page label and printing of a page
// range through the printer dialog. Modal; the document's caret ends at the start of the last page shown.

#include <QDialog>
#include <QPointer>
#include <optional>

#include "wordproc/WpTextControl.h"

class QLabel;
class QPushButton;

namespace editor {

// What the printer dialog answered: the pages (from, to; none for all) and the copies.
struct PrintChoice {
    std::optional<std::pair<int, int>> range;
    int copies = 1;
};

// The printer dialog for a document of `pages` pages; nullopt when cancelled. Tests script the
// answers (an empty optional cancels).
[[nodiscard]] std::optional<PrintChoice> askPrinter(int pages, QWidget* parent);
void scriptPrinterAnswers(const QList<std::optional<PrintChoice>>& answers);

// Prints the control's document through the printer dialog under the caption of the window that
// holds it (its path, or "Sin Titulo").
void PrintDocument(wordproc::WpTextControl* control, QWidget* parent);

class DocumentPreview : public QDialog {
    Q_OBJECT
public:
    explicit DocumentPreview(QWidget* parent = nullptr);
    ~DocumentPreview() override;

    // Prepares the preview of the control's document on page 1; exec() shows it.
    void ShowPreview(wordproc::WpTextControl* control);
    [[nodiscard]] int CurrentPage() const { return currentPage_; }
    [[nodiscard]] QLabel* lblPage() const { return label_; }
    [[nodiscard]] QPushButton* btnNext() const { return next_; }
    [[nodiscard]] QPushButton* btnPrevious() const { return previous_; }
    [[nodiscard]] QWidget* picPage1() const { return page_; }

    void nextPage();
    void previousPage();
    void printPages();
    // The zoom that fits the sheet, nullopt below 10 percent (nothing is drawn then).
    [[nodiscard]] std::optional<int> FitPreviewZoom() const;
    void LayoutPreview();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void done(int result) override;

private:
    friend class PreviewSheet;
    void PreparePreviewPage();
    // The sheet takes the paper of the page shown (a section may have other paper).
    void takePaperOfPage();
    void UpdatePageButtons();
    void RedrawPage();

    QPointer<wordproc::WpTextControl> control_;
    int currentPage_ = 1;
    bool framedFit_ = false;
    int wheelTurn_ = 0; // eighths of a degree the wheel turned short of a page
    int savedZoom_ = 100;
    int paperWidth_ = 12240;
    int paperHeight_ = 15840;
    QWidget* strip_;
    QWidget* main_;
    QWidget* page_;
    QLabel* label_;
    QPushButton* next_;
    QPushButton* previous_;
};

// Registers "editor.printPreview" and "editor.print" (argument: the document's control).
void registerPrintCommands();

} // namespace editor
