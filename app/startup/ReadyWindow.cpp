/*
 * Builds a small fixed set of labels and a button in the constructor; the window keeps no state,
 * and its children belong to it through the layout.
 */
#include "ReadyWindow.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

ReadyWindow::ReadyWindow(const QString& dataFolder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmListo"));
    setWindowTitle(QStringLiteral("Torvane"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("La base de datos está lista."));
    title->setObjectName(QStringLiteral("lblListo"));
    QFont f = title->font();
    // Scales from the label's own font, so the title follows the desktop's size: 10 points become
    // 14.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* folder =
        new QLabel(QStringLiteral("Carpeta de datos: %1").arg(QDir::toNativeSeparators(dataFolder)));
    folder->setObjectName(QStringLiteral("lblCarpeta"));
    // Lets the user select the path with the mouse and copy it.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder);
    auto* close = new QPushButton(QStringLiteral("Salir"));
    close->setObjectName(QStringLiteral("cmdSalir"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(460, 140);
}

} // namespace app
