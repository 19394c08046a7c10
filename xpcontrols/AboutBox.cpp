/*
 * Shows a modal About box and starts the desktop's system information tool. ShowAboutBox stores
 * its texts in the shared DialogRequest instance, and the AboutDialog constructor reads them back
 * from there, so the request must be filled before the dialog is built. The constructor lays out
 * the fixed design in twips, configures the XPForm skin, and then loads the request's texts. The
 * System Info button leads to LaunchSystemInformation, which tries a list of programs in order and
 * falls back to a message box.
 */
#include "AboutBox.h"

#include "DialogParts.h"
#include "DialogRequest.h"
#include "ImageList.h"
#include "XPButton.h"
#include "XPForm.h"
#include "host/Services.h"
#include "host/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardPaths>
#include <memory>

namespace qkxp {

namespace {

// Positions are in twips. A rectangle with zero width skips the geometry call, so the label keeps
// the position given to makeLabel and the caller has to size it once its text is known.
QLabel* boxLabel(QWidget* parent, const QString& name, const QString& font, double points, bool bold,
                 QColor colour, QRect twips, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    QLabel* l = makeLabel(parent, name, font, points, bold, colour, twips.topLeft());
    l->setAlignment(align);
    if (twips.width() > 0) setTwipsGeometry(l, twips.x(), twips.y(), twips.width(), twips.height());
    return l;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frm_About"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setProperty("BorderStyle", 0);
    setBackground(this, 0xFFFFFF);
    resize(host::twipsToPixels(5685), host::twipsToPixels(3660));

    // Widgets created here are children of the dialog, so Qt deletes them with it. Those kept only
    // in locals get their content once and are not touched again.
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(QPixmap::fromImage(ImageList::picture(152)));
    setTwipsGeometry(logo, 0, 495, 1995, 915);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon"));
    // The icon is stretched to fill its 600 by 600 twip square, whereas the logo above is drawn at
    // its own size.
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap::fromImage(ImageList::picture(63)));
    setTwipsGeometry(icon, 4830, 675, 600, 600);

    const QString verdana = QStringLiteral("Verdana");
    title_ = boxLabel(this, QStringLiteral("LblTitle"), QStringLiteral("Arial"), 14.25, false,
                      QColor(0, 0, 255), {1755, 705, 3090, 300}, Qt::AlignHCenter | Qt::AlignTop);
    version_ = boxLabel(this, QStringLiteral("LbVersion"), verdana, 9.75, true, QColor(0, 128, 0),
                        {1755, 1005, 3090, 300}, Qt::AlignHCenter | Qt::AlignTop);
    auto* heading = boxLabel(this, QStringLiteral("LbHeading"), verdana, 8.25, true, QColor(0xC0, 0, 0xC0),
                             {210, 1425, 1935, 255});
    heading->setText(QStringLiteral("Developed by :"));
    developer_ = boxLabel(this, QStringLiteral("LbDevelover"), verdana, 8.25, true, QColor(0, 0, 255),
                          {210, 1665, 1935, 255});
    email_ = boxLabel(this, QStringLiteral("LbEmail"), verdana, 6.75, false, Qt::black, {210, 1905, 0, 0});
    phone_ = boxLabel(this, QStringLiteral("LbPhone"), verdana, 6.75, false, Qt::black, {210, 2085, 0, 0});
    auto* notice = boxLabel(this, QStringLiteral("LbNotice"), verdana, 6.75, false, QColor(0x80, 0x80, 0x80),
                            {210, 2385, 5190, 945});
    notice->setWordWrap(true);
    notice->setText(
        QStringLiteral("This library of controls is provided as is. Its pictures, looks and texts "
                       "belong to their authors; copying it in whole or in part is allowed only "
                       "under the terms of its licence."));
    ok_ = makeDialogButton(this, QStringLiteral("Command1"), QStringLiteral("OK"), verdana,
                           {4230, 1470, 1230, 375});
    info_ = makeDialogButton(this, QStringLiteral("command2"), QStringLiteral("System Info"), verdana,
                             {4230, 1875, 1230, 375});
    connect(ok_, &XPButton::Click, this, [this] { close(); });
    // Starting the information tool does not close the About box.
    connect(info_, &XPButton::Click, this, [] { LaunchSystemInformation(); });

    skin_ = new XPForm(this);
    skin_->setObjectName(QStringLiteral("XP"));
    // The skin takes its settings from a property bag, so the title icon and the minimize and
    // maximize buttons are turned off here, before LoadXP runs below.
    host::PropertyBag design;
    design.write(QStringLiteral("ShowMinimizeButton"), false);
    design.write(QStringLiteral("ShowMaximizeButton"), false);
    design.write(QStringLiteral("ShowTitleIcon"), false);
    skin_->readProperties(design, host::Ambient{});
    setTwipsGeometry(skin_, 0, 0, 5640, 3405);

    // The load.
    const DialogRequest& req = DialogRequest::instance();
    version_->setText(QStringLiteral("Version ") + libraryVersion());
    developer_->setText(req.AboutDeveloper);
    // NOVERSION, in any letter case, keeps the library version set above. Any other value replaces
    // the whole text without the prefix: "2.1" shows as "2.1", and an empty string leaves the
    // label blank.
    if (req.AboutVersion.compare(QLatin1String("NOVERSION"), Qt::CaseInsensitive) != 0)
        version_->setText(req.AboutVersion);
    email_->setText(req.AboutEmail);
    // This label was created with zero width, so it must be fitted after its text is set; the
    // phone label is handled the same way.
    email_->adjustSize();
    title_->setText(req.AboutTitle);
    phone_->setText(req.AboutPhone);
    phone_->adjustSize();
    skin_->setCaption(QStringLiteral("About ") + req.AboutTitle);
    skin_->move(0, 0);
    skin_->LoadXP(true, false);
}

void AboutDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QDialog::keyPressEvent(e);
}

void AboutDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    // A one-pixel rule just above the notice. Its width is the difference of two converted
    // positions, so it ends exactly where 5450 twips converts to, without a separate rounding of
    // the length.
    p.fillRect(QRect(host::twipsToPixels(225), host::twipsToPixels(2340),
                     host::twipsToPixels(5450) - host::twipsToPixels(225), 1),
               QColor(0xC0, 0xC0, 0xC0));
}

void ShowAboutBox(const QString& title, const QString& developer, const QString& version,
                  const QString& email, const QString& phone) {
    // The request is filled even when no dialog can be shown, and its values stay there after the
    // dialog closes.
    DialogRequest& req = DialogRequest::instance();
    req.AboutDeveloper = developer;
    req.AboutVersion = version;
    req.AboutEmail = email;
    req.AboutTitle = title;
    req.AboutPhone = phone;
    // Widgets need a QApplication; with only a core application, or none, the call returns without
    // showing anything.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // The active window may be null, which gives a dialog without a parent. The unique_ptr
    // destroys the dialog as soon as runModal returns.
    auto dialog = std::make_unique<AboutDialog>(QApplication::activeWindow());
    runModal(dialog.get());
}

// Order is preference: the first program found is the one tried.
QList<SystemInfoProgram> systemInformationPrograms() {
    return {{QStringLiteral("hardinfo2"), {}},
            {QStringLiteral("hardinfo"), {}},
            {QStringLiteral("kinfocenter"), {}},
            {QStringLiteral("gnome-control-center"), {QStringLiteral("system")}}};
}

void LaunchSystemInformation() {
    for (const SystemInfoProgram& candidate : systemInformationPrograms()) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        // Only a missing program moves the search on. If just kinfocenter is installed, the first
        // two lookups come back empty and the third is started.
        if (path.isEmpty()) continue;
        if (host::Launcher::start(path, candidate.arguments)) return;
        break; // found but would not start: say so, as the old launcher did
    }
    (void)host::MessageBoxes::show(
        QStringLiteral("La información del sistema no está disponible en este momento."), host::vbOKOnly,
        libraryTitle());
}

} // namespace qkxp
