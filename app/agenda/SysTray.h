#pragma once
// The agenda's icon in the desktop's notification area: adds, changes and removes the icon,
// shows balloon messages, turns the icon's clicks into TrayMouseDown / TrayMouseUp /
// TrayDblClick (button 1 left, 2 right), and animates a window's caption between the window and
// the notification area when it is hidden to or brought back from the tray.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace agenda {

class SysTray : public QObject {
    Q_OBJECT
public:
    explicit SysTray(QObject* parent = nullptr);
    ~SysTray() override; // removes the icon

    void AgregarIcono(const QIcon& icon, const QString& toolTipText);
    // MsgStyle: 0 none, 1 information, 2 warning, 3 error.
    void MostrarGlobo(const QString& texto, qint32 msgStyle, const QString& title);
    void CambiarIcono(const QIcon& ico);
    void QuitarIcono();
    // Brings the program's top-level window with that caption back from the tray (normal state,
    // in front); false when no window has that caption.
    bool ActivateWindows(const QString& caption);
    // Hides the window towards the tray.
    void AnimateWindow(QWidget* frm);
    // The notification area in screen pixels; an empty rectangle at the screen's bottom-right
    // corner when it cannot be had.
    [[nodiscard]] QRect GetTrayRect() const;

    [[nodiscard]] bool hasIcon() const { return added_; }
    [[nodiscard]] QString toolTip() const { return tip_; }
    [[nodiscard]] QString balloonText() const { return balloonText_; }
    [[nodiscard]] QString balloonTitle() const { return balloonTitle_; }
    // What the shell reports for the icon, by the classic mouse-message number (513 left down …
    // 518 right double click); anything else raises nothing.
    void notify(int mouseMessage);

signals:
    void TrayDblClick(qint16& button);
    void TrayMouseUp(qint16& button);
    void TrayMouseDown(qint16& button);

private:
    void animate(const QRect& from, const QRect& to);

    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon picture_;
    QString tip_;
    QString balloonText_;
    QString balloonTitle_;
    bool added_ = false;
};

} // namespace agenda
