#pragma once
// Pieces shared by the library's dialogs: the themed buttons with the dialogs' settings, labels
// placed in twips, and the dialog window itself (borderless, modal, coloured background).

#include "XPButton.h"

#include <QDialog>
#include <QLabel>

namespace qkxp {

// A push button with the settings of the dialogs: the XP look, system colours, engraved caption.
XPButton* makeDialogButton(QWidget* parent, const QString& name, const QString& caption,
                           const QString& fontName, const QRect& twips);
// A transparent label that sizes itself to its text.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& fontName, double points, bool bold,
                  const QColor& colour, QPoint twips);
void setTwipsGeometry(QWidget* w, double left, double top, double width, double height);
void setBackground(QWidget* w, host::OleColor colour);
// A label's size in twips.
[[nodiscard]] double twipsWidth(const QWidget* w);
[[nodiscard]] double twipsHeight(const QWidget* w);
// Shows a dialog modally and returns when it has closed.
int runModal(QDialog* dialog);

} // namespace qkxp
