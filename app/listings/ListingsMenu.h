#pragma once
// mail ("Sistema de Mails"): the menu form of the listings and the circulars. It is never shown:
// other windows pop up its six menus (inser, ofice, manda, cedul, jusga, editorlegal) and its items
// print the listings of notices, case files and writings, open a writing in the editor, or write
// to the clients. Its owner-drawn menu control draws the menus; its hidden Picture3 is the logo
// box of the listings; Text22 and Text23 hold the circulars' recipients and body.

#include "forms/DesignedWindow.h"
#include "forms/UnreadableDates.h"
#include "listings/ListingQueries.h"
#include "listings/MassMailing.h"

#include <QPoint>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;

namespace report {
class ReportLayout;
}

namespace app {

class ListingsMenu : public DesignedWindow {
    Q_OBJECT
public:
    explicit ListingsMenu(QWidget* parent = nullptr);

    // The six menus in their stored order, and one by name (nullptr when unknown).
    [[nodiscard]] QList<QMenu*> menus() const { return menus_; }
    [[nodiscard]] QMenu* menu(const QString& name) const;

    // Pops a menu up at a point of the screen; returns at once (a click runs its item).
    bool popUp(const QString& menuName, const QPoint& globalPos);

    // The Click of a menu item, by its name.
    void itemClick(const QString& item);

    // The listings.
    void printListing(const QString& item);
    void printCourtRound(listings::Round round);
    void printAllWritings();
    void openWritingInEditor();
    // The circulars to the clients.
    void sendCircular(mailing::Circular circular);

    // Tests: every layout shown, by name, in order (instead of or besides the preview).
    using ShowSpy = std::function<void(const QString& layout)>;
    static void setShowSpy(ShowSpy spy);

private:
    void buildMenus();
    // Stamps the firm header with this form's logo box; tells the user when the firm record is
    // missing.
    bool stampHeader(report::ReportLayout& layout, const QString& section);
    // Prints the listing; the rows it leaves out for a date that cannot be read are named at the
    // foot of its paper and added to `leftOut`, for the user to be told of them once.
    bool print(const listings::ListingQuery& query, std::vector<UnreadableDates>& leftOut);
    void showLayout(report::ReportLayout& layout);
    std::optional<listings::RoundScope> roundScope();
    void setBuffer(const char* name, const QString& text);

    QList<QMenu*> menus_;
};

// The one menu form of the run, made on first use (the listings module).
ListingsMenu& listingsMenuForm();
void registerListings();

} // namespace app
