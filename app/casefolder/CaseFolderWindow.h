#pragma once
// Form5, the case folder ("Carpetas"): the cédulas, mandamientos and oficios of one case (case
// mode, ContextoCliente = 1) or of the whole firm from today on (firm-wide mode), the case files
// of the client or of the firm, and the writings of the case with a viewer. One detail panel shows
// at a time at the right, revealed by the window-show effect; the options panel below it holds
// the listings, the searches by number and the court round.

#include "CaseFolderQueries.h"
#include "courts/CourtNames.h"
#include "data/Recordset.h"
#include "forms/DesignedWindow.h"
#include "forms/FilledBoxes.h"

#include <QPointer>
#include <QtGlobal>
#include <array>
#include <optional>

class QAbstractItemModel;

namespace host {
class TypedValueGuard;
}
namespace report {
class ReportLayout;
}
namespace widgets {
class DataGrid;
}

namespace app {

class CaseFolderWindow : public DesignedWindow {
    Q_OBJECT
public:
    using Kind = casefolder::Kind;

    explicit CaseFolderWindow(QWidget* parent = nullptr);
    ~CaseFolderWindow() override;

    // The window's load: modes and panel flags to 0, the three notice lists and the writings of
    // the mode. Runs at creation and again on "Ver todo".
    void Load();
    // Whether the last load found what it needs (a case-mode load without a client does not).
    [[nodiscard]] bool loaded() const { return loaded_; }

    // Notice grids and panels.
    void noticeSelected(Kind kind); // RowSelected of DataGrid1/2/3
    void newNotice(Kind kind);      // "Nueva Cedula", "Nuevo Mandamiento", "Nuevo Oficio"
    void saveNotice(Kind kind);     // "Guardar"
    void openWriting(Kind panel);   // "Ver o crear Escrito"

    // Case-file panel.
    void showCaseFiles();     // " Ver expedientes"
    void listAllCases();      // "  Ver todos los expedientes"
    void listCasesToReturn(); // "Ver expedientes a devolver"
    void printCases();        // "Imprimir los expedientes"
    void caseSelected();      // RowSelected of DataGrid4

    // Options panel.
    void searchByNumber(Kind kind); // change of XPText9/10/11
    void printListing(Kind kind);   // "Todas las Cedulas" …
    void openCourtRound();          // " Recorrido por Juzgado"
    void courtPicked();             // change of DataCombo5
    void printCourtRound();         // "Imprimir "
    void closeCourtRound();         // "Sacar" of xpFrame8

    // Writings.
    void writingSelected(); // RowSelected of DataGrid5
    void closeWritings();   // "Sacar" of the viewer
    void getrecord2();      // the current writing into the viewer

    // Form-level state, as the handlers keep it.
    qint16 ModoCedula = 0, ModoMandamiento = 0, ModoOficio = 0;
    bool noticesEditable_ = false; // the folder opened for a case: its notices are stored from it
    qint16 CedulaVisible = 0, MandamientoVisible = 0, OficioVisible = 0, ExpedientesVisible = 0;
    qint16 EscritosVisible = 0;
    qint16 CargandoExpediente = 0;

    [[nodiscard]] qint16 mode(Kind kind) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Panel { Cedula, Mandamiento, Oficio, Expedientes, Escritos };
    class InputHold;
    void switchTo(Panel panel);
    void hidePanel(Panel panel);
    qint16& flagOf(Panel panel);
    qint16& modeOf(Kind kind);
    [[nodiscard]] QWidget* panelWidget(Panel panel) const;

    void bindNoticeGrid(Kind kind, bool withCaptions);
    void bindWritingsGrid();
    void bindCaseGrid();
    bool reopenNotices(Kind kind, const casefolder::Query& query, bool withCaptions);
    void reopenCases(const casefolder::Query& query);
    void loadCase(qint64 client, qint64 caseId);
    // The notice panels' boxes take typing only where a "Guardar" can store it: in a case.
    void keepNoticesEditable(bool editable);
    void keepNoticeEditable(Kind kind, bool editable);
    void fillNoticePanel(Kind kind, data::Recordset& rs);
    void clearNoticePanel(Kind kind);
    // The panel's boxes read back as they show the notice just filled in.
    [[nodiscard]] FilledBoxes filledBoxesOf(Kind kind) const;
    // The case a writing goes to: the one of the notice the panel shows, else the folder's own.
    void makeNoticeCaseCurrent(Kind kind);
    // Puts the kind's recordset on the notice its panel shows, found by its key in the list, or read
    // again alone when another list left it out; false when that notice is gone from the file.
    [[nodiscard]] bool standOnShownNotice(Kind kind);
    [[nodiscard]] bool stampFirmHeader(report::ReportLayout& layout, const QString& section);

    // The grids highlight only the row whose record the window shows (the notice in its panel,
    // the writing in the viewer, the case whose notices are listed): a highlighted row is
    // always the picked one.
    [[nodiscard]] bool showsCurrentRowOf(const widgets::DataGrid* grid) const;
    void refreshHighlight(widgets::DataGrid* grid);
    void refreshHighlights();
    void followGrid(widgets::DataGrid* grid);
    void followGrids();
    [[nodiscard]] std::array<widgets::DataGrid*, 5> grids() const;
    [[nodiscard]] std::optional<std::optional<qint64>> clientOfMode();
    void caseSearch(casefolder::CaseCriterion criterion, const QString& text);
    void caseDateSearch();
    void caseCourtSearch();
    void courtBoxActivated();
    [[nodiscard]] std::optional<qint64> clientOfCase(qint64 caseId) const;
    // The court of the courts list named as the text says (its case as the list writes it) and its
    // department (0 when several courts share the name); nullopt when no court has that name.
    [[nodiscard]] std::optional<courtnames::PickedCourt> courtNamed(const QString& court);
    // The court a round asks for by the text of its court box: the court's name as the list writes
    // it, nothing for every court ("De todos los Juzgados", or the box left empty), nullopt when the
    // text names no court.
    [[nodiscard]] std::optional<QString> roundCourt(const QString& text);
    // Whether the text is the beginning of a court's name, one the typing may still make whole.
    [[nodiscard]] bool beginsACourtsName(const QString& text);
    void say(const QString& text, int style);
    [[nodiscard]] QPoint optionsPoint(int dx, int dy) const;

    bool loaded_ = false;
    bool closePending_ = false;
    // The row each notice panel shows, by its key, so that "Guardar" writes that very row.
    std::array<std::optional<qint64>, 3> shownKey_{};
    // Each panel's notice as it showed it: a save writes what the user changed since.
    std::array<data::RowAsRead, 3> shownRow_{};
    // What each panel's boxes showed when the notice was filled in: a change writes the boxes the
    // user changed since.
    std::array<FilledBoxes, 3> noticeBoxes_{};
    // The writing the viewer shows, and the case whose notices the grids list.
    std::optional<qint64> shownWriting_;
    std::optional<qint64> listedCase_;
    // The court box's text as the user last found it: on entering the box, written by a pick, or
    // searched. Leaving the box with this text is no pick of a court.
    QString courtSettled_;
    // The round's court box refuses a name that is no court, beside itself, and gives back the
    // court it listed.
    QPointer<host::TypedValueGuard> roundCourt_;
    // The model each grid was last followed on (a grid gets a new model at every bind).
    std::array<QPointer<QAbstractItemModel>, 5> followed_{};
    // While a panel slides in or out the user's clicks and keys on this window are dropped, so
    // that no second switch starts inside the running one.
    InputHold* inputHold_ = nullptr;
    int switching_ = 0;
};

// Registers the window "Form5" with the module registry.
void registerCaseFolder();

} // namespace app
