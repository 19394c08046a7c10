#pragma once
// Where the main window shows what the user clicks, read from the window itself: a main window
// made from the program's design in this process (never shown), whose pictures, toolbar buttons
// and alert panel give their places inside the window. The driven program's window has the same
// design, so a place plus its window's origin on screen is where the user clicks.

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace windowbench {

class MainWindowPlaces {
public:
    // How the user closes what a click opened.
    enum class Close {
        WindowManager, // the window's close (as its title bar's cross): the main window comes back
        Escape,        // a menu
        PanelButton,   // a panel inside the main window: its own button
    };
    struct Place {
        QString what; // the caption the user reads
        QPoint at;    // inside the main window
        Close close = Close::WindowManager;
        QPoint closeAt;       // PanelButton: the panel's button, inside the main window
        bool opensOverMain{}; // the main window stays on screen (the agenda, a menu, a panel)
    };

    MainWindowPlaces();

    [[nodiscard]] QSize windowSize() const { return size_; }
    // The alert panel as it stands once the window is placed (inside the window).
    [[nodiscard]] QRect alertPanel() const { return alertPanel_; }
    // A picture button, by its design name ("Image2"), or a toolbar button (1-based).
    [[nodiscard]] Place picture(const QString& what, const char* picture) const;
    [[nodiscard]] Place toolbarButton(const QString& what, int button) const;
    // The case search panel's own button (its "close"), inside the main window.
    [[nodiscard]] QPoint caseSearchClose() const { return caseSearchClose_; }
    // The login window's password box, inside the login window (of the same design in every
    // release: what differs is where its focus starts, so the user's hand goes to the box).
    [[nodiscard]] QPoint loginPasswordBox() const { return loginPasswordBox_; }

private:
    QSize size_;
    QRect alertPanel_;
    QPoint caseSearchClose_;
    QPoint loginPasswordBox_;
    QHash<QString, QPoint> pictures_;
    QHash<int, QPoint> buttons_;
};

} // namespace windowbench
