#pragma once
// Frm_About, the library's about box, and the launcher of the platform's system-information
// program behind its "System Info" button.

#include "QkxpExport.h"

#include <QDialog>
#include <QLabel>

namespace qkxp {

class XPButton;
class XPForm;

class QKXP_EXPORT AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    [[nodiscard]] XPForm* skin() const { return skin_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QLabel* versionLabel() const { return version_; }
    [[nodiscard]] QLabel* developerLabel() const { return developer_; }
    [[nodiscard]] QLabel* emailLabel() const { return email_; }
    [[nodiscard]] QLabel* phoneLabel() const { return phone_; }
    [[nodiscard]] XPButton* okButton() const { return ok_; }
    [[nodiscard]] XPButton* systemInfoButton() const { return info_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    XPForm* skin_;
    QLabel *title_, *version_, *developer_, *email_, *phone_;
    XPButton *ok_, *info_;
};

// Fills the about texts of the DialogRequest and shows the about box modally.
void ShowAboutBox(const QString& title, const QString& developer, const QString& version,
                  const QString& email, const QString& phone);

// Starts the platform's system-information program (with an argument list, never through a
// shell) when one is installed; otherwise tells the user that none is available. It reads and
// writes no system settings.
QKXP_EXPORT void LaunchSystemInformation();

// The programs tried, in order, each with its arguments.
struct SystemInfoProgram {
    QString program;
    QStringList arguments;
};
[[nodiscard]] QList<SystemInfoProgram> systemInformationPrograms();

} // namespace qkxp
