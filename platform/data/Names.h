#pragma once
// Names of the firm's lists (courts, judicial departments, users) that the user reads as the same
// are the same: "Juzgado de Paz", "JUZGADO DE PAZ" and " juzgado de paz " name one court. Letter
// case is folded for every letter the firm types (Á and á, Ñ and ñ, as comparisons of text fold
// it), blanks around the name do not count, and a run of blanks inside it reads as one. Accents
// still count: "Garantías" and "Garantias" are two names.

#include "SpanishText.h"

#include <QString>

namespace data::names {

// What two names must share to be the same name.
[[nodiscard]] inline QString key(const QString& name) {
    return spanish::searchKey(name.simplified());
}

[[nodiscard]] inline bool same(const QString& a, const QString& b) {
    return key(a) == key(b);
}

} // namespace data::names
