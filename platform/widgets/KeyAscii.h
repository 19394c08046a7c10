#pragma once
// KeyPress for text boxes: the typed character's code goes to the host by reference; the host may
// replace it (the box then types the new character) or set it to 0 (the key is dropped).

#include "host/EventArg.h"

#include <functional>

class QKeyEvent;
class QLineEdit;

namespace widgets {

// The character code KeyPress reports for a key: Enter 13, Backspace 8, Escape 27, a printable
// character its code; 0 for keys that raise no KeyPress (arrows, function keys ...).
[[nodiscard]] short keyAsciiOf(const QKeyEvent* e);

// Raises KeyPress for the key through `raise` and applies the host's answer to `edit`.
// Returns true when the key has been dealt with (dropped or replaced) and must not reach the edit.
bool applyKeyPress(QLineEdit* edit, const QKeyEvent* e, const std::function<void(host::KeyAsciiArg&)>& raise);

} // namespace widgets
