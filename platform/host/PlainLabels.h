#pragma once
// Text is text. Qt's labels, message boxes and tips guess from the text itself whether it is markup
// (Qt::AutoText): a court's name, a path, a holder's name in a claim file, a line of the settings
// that begins like a tag would be drawn as rich text, and a picture it names (a device, a pipe, a
// file of gigabytes) read to be drawn. So in every process that loads this library, a label left to
// guess (every QLabel, those inside Qt's message boxes, input boxes, progress windows, tips and
// the tray's notes included) is made plain text before it is first shown: whatever it holds is
// drawn as the characters it is. Markup is drawn only where the program wrote it itself, on a label
// it set to Qt::RichText, with every value in it escaped (host/BesideNote.cpp).

#include "host/HostExport.h"

class QLabel;

namespace host {

// Makes the label plain text when it was left to guess; a label set to rich text stays so. What
// the rule does to every label as it is polished, for a label whose text is set and measured
// before that.
TORVANE_HOST_EXPORT void keepPlain(QLabel* label);

} // namespace host
