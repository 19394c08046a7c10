#pragma once
// The one record through which the library's message-box class, its message and input dialogs
// and its about box pass a request and its answer (user-interface thread only; a request made
// while a dialog is open overwrites the fields of the first).

#include "host/OleColor.h"

#include <QString>

namespace qkxp {

struct DialogRequest {
    static constexpr host::OleColor kDefaultBackColor = 14215660; // &HD8E9EC

    QString Title;
    QString Message;
    bool ShowIcon = false;
    bool YesNo = false;
    int Answer = 0; // message dialog: 1 for Yes, 0 otherwise
    host::OleColor BackColor = kDefaultBackColor;
    QString InputResult; // input dialog: the typed text, or empty
    QString AboutTitle, AboutDeveloper, AboutVersion, AboutEmail, AboutPhone;

    static DialogRequest& instance();
};

// The library's own title, used where a caller gives none.
[[nodiscard]] inline QString libraryTitle() {
    return QStringLiteral("QKXPCntrl");
}
// The library's version: major, minor and revision.
[[nodiscard]] inline QString libraryVersion() {
    return QStringLiteral("2.0.6");
}

} // namespace qkxp
