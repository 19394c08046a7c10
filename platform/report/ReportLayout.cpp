/*
 * Turns a JSON report design into a ReportLayout and back, looks up its sections and controls, and
 * brings its measures into range. Loading fills a local layout step by step and hands it to the
 * result at the very end, so a failure leaves a message and no layout. Structural faults stop the
 * load, while bad numbers are replaced and noted in Spanish. Both directions share the name
 * helpers, and the optional keys that toJson omits come back as the same defaults in fromJson.
 * bringIntoRange applies the loader's limits to a layout built or changed in code.
 */
#include "report/ReportLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

namespace {

// Decides equality both for the keywords of the JSON design and for section and control names, so
// "TextBox" reads as "textbox", and "Title" and "TITLE" count as duplicates.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct KindName {
    ControlKind kind;
    const char* name;
};
// Searched in both directions. A kind without a row here would be written as an empty string and
// refused when read back.
constexpr KindName kControlKinds[] = {{ControlKind::Label, "label"},       {ControlKind::TextBox, "textbox"},
                                      {ControlKind::Function, "function"}, {ControlKind::Image, "image"},
                                      {ControlKind::Line, "line"},         {ControlKind::Shape, "shape"}};

std::optional<ControlKind> controlKindFromName(const QString& s) {
    for (const KindName& k : kControlKinds)
        if (sameName(s, QLatin1String(k.name))) return k.kind;
    return std::nullopt;
}

QString controlKindName(ControlKind kind) {
    for (const KindName& k : kControlKinds)
        if (k.kind == kind) return QLatin1String(k.name);
    return {};
}

std::optional<Alignment> alignmentFromName(const QString& s) {
    // An absent "align" reaches this as an empty string and means left, which is why toJson can
    // omit the key for left-aligned controls.
    if (s.isEmpty() || sameName(s, QStringLiteral("left"))) return Alignment::Left;
    if (sameName(s, QStringLiteral("right"))) return Alignment::Right;
    // Both spellings are read but alignmentName writes "center", so a design with "centre" changes
    // its spelling when saved.
    if (sameName(s, QStringLiteral("center")) || sameName(s, QStringLiteral("centre")))
        return Alignment::Center;
    // An unknown word is not taken as left: fromJson rejects the control.
    return std::nullopt;
}

QString alignmentName(Alignment a) {
    switch (a) {
    case Alignment::Right:
        return QStringLiteral("right");
    case Alignment::Center:
        return QStringLiteral("center");
    case Alignment::Left:
        break;
    }
    return QStringLiteral("left");
}

// Returns false only for a colour that is present and cannot be parsed, with the message in
// `error`. An absent key leaves `out` as it was, so the caller's default stands. A JSON value that
// is not a string is handed to the parser as an empty string.
bool readColor(const QJsonObject& o, const char* key, host::OleColor* out, QString* error,
               const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    if (!host::parseOleColor(v.toString(), out)) {
        *error = QStringLiteral("%1: colour no válido en \"%2\"").arg(where, QLatin1String(key));
        return false;
    }
    return true;
}

// Works in double until the value is known to fit, so a number such as 1e300 is never converted to
// int. With limits 0 and 31680, 1440.6 gives 1441 without a note, while 31680.4 already counts as
// out of range and gives 31680 with one.
int clampTwips(const QJsonValue& v, int minimum, int maximum, const QString& what, QStringList* adjusted) {
    // A string, null or missing element turns into NaN here and so takes the minimum with a note,
    // rather than passing for a real 0.
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(d)) {
        *adjusted << QStringLiteral("%1: no es una medida; se toma %2").arg(what).arg(minimum);
        return minimum;
    }
    if (d < minimum || d > maximum) {
        const int to = d < minimum ? minimum : maximum;
        *adjusted << QStringLiteral("%1: %2 fuera del rango de %3 a %4 twips; se toma %5")
                         .arg(what)
                         .arg(d, 0, 'g', 15)
                         .arg(minimum)
                         .arg(maximum)
                         .arg(to);
        return to;
    }
    return int(std::lround(d));
}

// A measure of the design in twips, within [minimum, maximum]; a number out of range (1e300, a
// section 2^31 - 1 twips high) is brought into range and named in `adjusted`. Missing: `fallback`.
int readTwips(const QJsonObject& o, const char* key, int fallback, int minimum, int maximum,
              const QString& where, QStringList* adjusted) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Null counts as missing and adds no note. A value of another wrong type, such as the string
    // "900", goes on to clampTwips and ends up as the minimum.
    if (v.isUndefined() || v.isNull()) return fallback;
    return clampTwips(v, minimum, maximum, where + QStringLiteral(": ") + QLatin1String(key), adjusted);
}

// Font sizes beyond what a printer can print are brought into range as measures are.
std::optional<host::OleFont> readFont(const QJsonObject& o, const QString& where, QStringList* adjusted) {
    // No value means the key is absent: a control then uses the report's font, and the report
    // keeps its default one.
    if (!o.contains(QLatin1String("font"))) return std::nullopt;
    host::OleFont f = host::parseOleFont(o.value(QLatin1String("font")).toString());
    // Written as a negated range test so that a NaN size fails it too. A size of 2000 becomes
    // 1638, but 0.5 or NaN becomes 8.25, the default size, since the lower limit of 1 point would
    // hardly be legible.
    if (!(f.size >= 1.0 && f.size <= ReportLayout::kMaxFontSize)) {
        const double to = f.size > ReportLayout::kMaxFontSize ? ReportLayout::kMaxFontSize : 8.25;
        *adjusted << QStringLiteral("%1: tamaño de letra %2 fuera de rango; se toma %3")
                         .arg(where)
                         .arg(f.size, 0, 'g', 15)
                         .arg(to);
        f.size = to;
    }
    return f;
}

} // namespace

// Edits the layout in place and gathers one note for each value changed. The limits and wording
// match those of fromJson, and a second call in a row finds nothing left to change.
QStringList ReportLayout::bringIntoRange() {
    QStringList notes;
    // Takes the value by reference and overwrites it after the note has been built, so the note
    // still quotes the old number.
    auto clampInt = [&](int& v, int minimum, int maximum, const QString& what) {
        if (v >= minimum && v <= maximum) return;
        const int to = v < minimum ? minimum : maximum;
        notes << QStringLiteral("%1: %2 fuera del rango de %3 a %4 twips; se toma %5")
                     .arg(what)
                     .arg(v)
                     .arg(minimum)
                     .arg(maximum)
                     .arg(to);
        v = to;
    };
    auto clampFont = [&](host::OleFont& f, const QString& what) {
        if (f.size >= 1.0 && f.size <= kMaxFontSize) return;
        const double to = f.size > kMaxFontSize ? kMaxFontSize : 8.25;
        notes << QStringLiteral("%1: tamaño de letra %2 fuera de rango; se toma %3")
                     .arg(what)
                     .arg(f.size, 0, 'g', 15)
                     .arg(to);
        f.size = to;
    };
    // The width starts at 1 while margins may be 0: a layout made in code whose width is still the
    // default 0 becomes 1 twip wide, with a note.
    clampInt(width, 1, kMaxTwips, name + QStringLiteral(": width"));
    clampInt(leftMargin, 0, kMaxTwips, name + QStringLiteral(": margen izquierdo"));
    clampInt(rightMargin, 0, kMaxTwips, name + QStringLiteral(": margen derecho"));
    clampInt(topMargin, 0, kMaxTwips, name + QStringLiteral(": margen superior"));
    clampInt(bottomMargin, 0, kMaxTwips, name + QStringLiteral(": margen inferior"));
    clampFont(font, name + QStringLiteral(": font"));
    for (ReportSection& s : sections) {
        const QString where = name + QLatin1Char('.') + s.name;
        clampInt(s.height, 0, kMaxTwips, where + QStringLiteral(": height"));
        for (ReportControl& c : s.controls) {
            const QString at = where + QLatin1Char('.') + c.name;
            // QRect hands out its edges by value, so the position is clamped in local copies and
            // the rectangle is rebuilt below.
            int left = c.place.left(), top = c.place.top();
            // QRect keeps right and bottom: its width is right - left + 1, which overflows at
            // the ends of int; the stored numbers are read back through 64 bits.
            qint64 w = qint64(c.place.right()) - c.place.left() + 1;
            qint64 h = qint64(c.place.bottom()) - c.place.top() + 1;
            clampInt(left, -kMaxTwips, kMaxTwips, at + QStringLiteral(": left"));
            clampInt(top, -kMaxTwips, kMaxTwips, at + QStringLiteral(": top"));
            // clampInt takes an int, so the 64-bit size is first cut to what an int holds. Edges
            // at both ends of int give a width of 4294967296, which becomes 2147483647 here and
            // 31680 in the next step; the note quotes the middle number.
            int placeWidth =
                int(std::clamp<qint64>(w, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            int placeHeight =
                int(std::clamp<qint64>(h, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            clampInt(placeWidth, 0, kMaxTwips, at + QStringLiteral(": width"));
            clampInt(placeHeight, 0, kMaxTwips, at + QStringLiteral(": height"));
            // Rebuilding from position and size keeps the size when the position moves: left 40000
            // with width 500 becomes left 31680, still 500 wide. The right edge may therefore lie
            // beyond kMaxTwips, as it may after loading.
            c.place = QRect(left, top, placeWidth, placeHeight);
            // A control without a font of its own has nothing to clamp; the report's font was
            // handled above.
            if (c.font) clampFont(*c.font, at + QStringLiteral(": font"));
        }
    }
    return notes;
}

// Returns the first match. The pointer refers into the `controls` vector, so adding or removing
// controls can leave it dangling.
ReportControl* ReportSection::control(const QString& controlName) {
    for (ReportControl& c : controls)
        if (sameName(c.name, controlName)) return &c;
    return nullptr;
}

const ReportControl* ReportSection::control(const QString& controlName) const {
    // The non-const overload only searches and changes nothing, so the cast lets both share one
    // loop.
    return const_cast<ReportSection*>(this)->control(controlName);
}

// Places a growing label below whatever the report footer already holds and makes the footer
// taller to contain it. Each call adds another line beneath the previous one, under the same
// control name, so a lookup of "ClosingLine" finds the first.
void ReportLayout::addClosingLine(const QString& text) {
    if (text.isEmpty()) return;
    ReportSection* footer = nullptr;
    // The loop runs to the end, so with several report footers the last one takes the line.
    for (ReportSection& s : sections)
        if (s.kind == SectionKind::ReportFooter) footer = &s;
    if (!footer) {
        ReportSection made;
        made.name = QStringLiteral("ReportFooter");
        made.kind = SectionKind::ReportFooter;
        sections.push_back(std::move(made));
        // Taken after push_back, which may move the whole vector and would invalidate a pointer
        // obtained earlier. Pointers that callers hold from section() are subject to the same
        // move.
        footer = &sections.back();
    }
    // A blank line's height above it, one line of the report's font for a start.
    constexpr int kLine = 300;
    ReportControl line;
    line.name = QStringLiteral("ClosingLine");
    line.kind = ControlKind::Label;
    line.caption = text;
    line.canGrow = true;
    // In a footer 600 twips high the line starts at 750, half a line below the old end, and is 300
    // high. The lower bound on the width keeps the label from being empty when the layout's width
    // is still 0.
    line.place = QRect(0, footer->height + kLine / 2, std::max(kLine, width), kLine);
    footer->controls.push_back(std::move(line));
    // QRect's bottom is the last row inside, so one is added: top 750 and height 300 give bottom
    // 1049 and a footer height of 1050. The place is read from the stored control because `line`
    // has been moved from.
    footer->height = footer->controls.back().place.bottom() + 1;
}

// Returns the first match, as a pointer into `sections` that lasts only until that vector changes.
// fromJson also uses it to refuse duplicate names.
ReportSection* ReportLayout::section(const QString& sectionName) {
    for (ReportSection& s : sections)
        if (sameName(s.name, sectionName)) return &s;
    return nullptr;
}

const ReportSection* ReportLayout::section(const QString& sectionName) const {
    return const_cast<ReportLayout*>(this)->section(sectionName);
}

const ReportSection* ReportLayout::sectionOfKind(SectionKind kind) const {
    const int i = indexOfKind(kind);
    return i < 0 ? nullptr : &sections[size_t(i)];
}

// Gives the first section of the kind, or -1 when there is none. Loading refuses repeated names
// but not repeated kinds, so later sections of the same kind have to be reached by name or index.
int ReportLayout::indexOfKind(SectionKind kind) const {
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].kind == kind) return int(i);
    return -1;
}

// Control names are unique within a section, not across the layout, so the section has to be found
// first.
ReportControl* ReportLayout::control(const QString& sectionName, const QString& controlName) {
    ReportSection* s = section(sectionName);
    return s ? s->control(controlName) : nullptr;
}

const ReportControl* ReportLayout::control(const QString& sectionName, const QString& controlName) const {
    return const_cast<ReportLayout*>(this)->control(sectionName, controlName);
}

// Compares without regard to case and keeps the first spelling: "Total" followed by "TOTAL" yields
// just "Total". A field set on a label, image, line or shape is ignored, although the loader
// stores it.
QStringList ReportLayout::boundFields() const {
    QStringList fields;
    for (const ReportSection& s : sections)
        for (const ReportControl& c : s.controls)
            if ((c.kind == ControlKind::TextBox || c.kind == ControlKind::Function) &&
                !c.dataField.isEmpty() && !fields.contains(c.dataField, Qt::CaseInsensitive))
                fields << c.dataField;
    return fields;
}

// These spellings are what toJson writes and what sectionKindFromName compares against, so
// changing one makes existing designs unreadable.
QString sectionKindName(SectionKind kind) {
    switch (kind) {
    case SectionKind::ReportHeader:
        return QStringLiteral("ReportHeader");
    case SectionKind::PageHeader:
        return QStringLiteral("PageHeader");
    case SectionKind::Detail:
        return QStringLiteral("Detail");
    case SectionKind::PageFooter:
        return QStringLiteral("PageFooter");
    case SectionKind::ReportFooter:
        return QStringLiteral("ReportFooter");
    }
    return {};
}

// Searches through sectionKindName so the spellings exist once. A new kind must be added to this
// list as well as to the switch, or designs using it will fail to load.
std::optional<SectionKind> sectionKindFromName(const QString& name) {
    for (SectionKind k : {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::Detail,
                          SectionKind::PageFooter, SectionKind::ReportFooter})
        if (sameName(sectionKindName(k), name)) return k;
    return std::nullopt;
}

// Checks run from the outside in, and the first structural fault ends the load. The name is read
// first because the notes and messages that follow begin with it.
LoadResult ReportLayout::fromJson(const QByteArray& json) {
    LoadResult result;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("Diseño de informe ilegible: %1").arg(parseError.errorString());
        return result;
    }
    if (!doc.isObject()) { // valid JSON, but a list or a number: no error to quote
        result.error = QStringLiteral("Diseño de informe ilegible: no describe un informe.");
        return result;
    }
    const QJsonObject root = doc.object();
    ReportLayout layout;
    layout.name = root.value(QLatin1String("name")).toString();
    layout.caption = root.value(QLatin1String("caption")).toString();
    // Passing the current value as the default keeps the one set in the class when the key is
    // absent or not a string.
    layout.dataSource = root.value(QLatin1String("dataSource")).toString(layout.dataSource);
    layout.dataMember = root.value(QLatin1String("dataMember")).toString();
    // A reference into the result, so notes gathered before a failure are still returned next to
    // the error.
    QStringList& adjusted = result.adjusted;
    // The fallback 0 lies below the minimum 1 on purpose of the test that follows: a missing width
    // stays 0 and is refused, while a width given as 0 is raised to 1 and noted.
    layout.width = readTwips(root, "width", 0, 1, kMaxTwips, layout.name, &adjusted);
    const QJsonArray margins = root.value(QLatin1String("margins")).toArray();
    if (layout.name.isEmpty() || layout.width <= 0 || margins.size() != 4) {
        result.error =
            QStringLiteral("Diseño de informe incompleto: faltan el nombre, el ancho o los márgenes");
        return result;
    }
    // Both arrays follow the order of the JSON list, left, right, top, bottom, which toJson writes
    // too. Changing the order in one place alone would swap margins without any error.
    const char* marginNames[] = {"margen izquierdo", "margen derecho", "margen superior", "margen inferior"};
    int* marginFields[] = {&layout.leftMargin, &layout.rightMargin, &layout.topMargin, &layout.bottomMargin};
    for (int i = 0; i < 4; ++i)
        *marginFields[i] =
            clampTwips(margins[i], 0, kMaxTwips,
                       layout.name + QStringLiteral(": ") + QLatin1String(marginNames[i]), &adjusted);
    if (auto f = readFont(root, layout.name, &adjusted)) layout.font = *f;

    // A missing list reads as empty, so a design without sections loads. An element that is not an
    // object reads as an empty one and fails the kind check below.
    for (const QJsonValue& sv : root.value(QLatin1String("sections")).toArray()) {
        const QJsonObject so = sv.toObject();
        ReportSection section;
        section.name = so.value(QLatin1String("name")).toString();
        const auto kind = sectionKindFromName(so.value(QLatin1String("kind")).toString());
        if (!kind || section.name.isEmpty()) {
            result.error = QStringLiteral("%1: sección sin nombre o de tipo desconocido").arg(layout.name);
            return result;
        }
        // Callers reach sections and controls by name alone: a second one of the same name
        // could never be reached and would hide which of the two a caller changes.
        if (layout.section(section.name)) {
            result.error = QStringLiteral("%1: dos secciones llamadas \"%2\"").arg(layout.name, section.name);
            return result;
        }
        section.kind = *kind;
        // A missing height is 0 without a note; it does not stop the load.
        section.height = readTwips(so, "height", 0, 0, kMaxTwips,
                                   layout.name + QLatin1Char('.') + section.name, &adjusted);
        section.keepTogether = so.value(QLatin1String("keepTogether")).toBool(true);
        for (const QJsonValue& cv : so.value(QLatin1String("controls")).toArray()) {
            const QJsonObject co = cv.toObject();
            ReportControl c;
            c.name = co.value(QLatin1String("name")).toString();
            const QString where = layout.name + QLatin1Char('.') + section.name + QLatin1Char('.') + c.name;
            const auto ck = controlKindFromName(co.value(QLatin1String("kind")).toString());
            const QJsonArray place = co.value(QLatin1String("place")).toArray();
            const auto align = alignmentFromName(co.value(QLatin1String("align")).toString());
            // One message covers four faults: unknown kind, no name, a place without exactly four
            // elements, or an unknown alignment. A non-number among the four passes this test and
            // is replaced below.
            if (!ck || c.name.isEmpty() || place.size() != 4 || !align) {
                result.error = QStringLiteral("%1: control incompleto").arg(where);
                return result;
            }
            // `section` holds just the controls read so far, so the check is limited to this
            // section; another one may reuse the name.
            if (section.control(c.name)) {
                result.error = QStringLiteral("%1: dos controles con el mismo nombre").arg(where);
                return result;
            }
            c.kind = *ck;
            const char* placeNames[] = {"left", "top", "width", "height"};
            int placeValues[4];
            // Left and top may go down to -31680, to the left of or above the section's corner,
            // while width and height stop at 0.
            for (int i = 0; i < 4; ++i)
                placeValues[i] =
                    clampTwips(place[i], i < 2 ? -kMaxTwips : 0, kMaxTwips,
                               where + QStringLiteral(": ") + QLatin1String(placeNames[i]), &adjusted);
            c.place = QRect(placeValues[0], placeValues[1], placeValues[2], placeValues[3]);
            c.caption = co.value(QLatin1String("caption")).toString();
            c.dataField = co.value(QLatin1String("field")).toString();
            c.format = co.value(QLatin1String("format")).toString();
            c.alignment = *align;
            c.canGrow = co.value(QLatin1String("canGrow")).toBool(false);
            c.font = readFont(co, where, &adjusted);
            // The || stops at the first bad colour, so its message is not overwritten by the
            // second.
            if (!readColor(co, "foreColor", &c.foreColor, &result.error, where) ||
                !readColor(co, "fillColor", &c.fillColor, &result.error, where))
                return result;
            // Text boxes and functions take their value from a field, so one without a field is
            // refused. The other kinds may leave it empty.
            if ((c.kind == ControlKind::TextBox || c.kind == ControlKind::Function) &&
                c.dataField.isEmpty()) {
                result.error = QStringLiteral("%1: falta el campo").arg(where);
                return result;
            }
            section.controls.push_back(std::move(c));
        }
        layout.sections.push_back(std::move(section));
    }
    // The optional is filled only here, so its presence tells callers that the whole design was
    // accepted.
    result.layout = std::move(layout);
    return result;
}

// Writes optional values only where they differ from the defaults fromJson assumes, so changing a
// default means changing both. Pictures are not written, since they are set in code. Numbers are
// written as they stand, without a range check.
QByteArray ReportLayout::toJson() const {
    QJsonObject root;
    root.insert(QLatin1String("name"), name);
    root.insert(QLatin1String("caption"), caption);
    root.insert(QLatin1String("dataSource"), dataSource);
    root.insert(QLatin1String("dataMember"), dataMember);
    root.insert(QLatin1String("width"), width);
    root.insert(QLatin1String("margins"), QJsonArray{leftMargin, rightMargin, topMargin, bottomMargin});
    root.insert(QLatin1String("font"), host::formatOleFont(font));
    QJsonArray sectionArray;
    for (const ReportSection& s : sections) {
        QJsonObject so;
        so.insert(QLatin1String("name"), s.name);
        so.insert(QLatin1String("kind"), sectionKindName(s.kind));
        so.insert(QLatin1String("height"), s.height);
        // Absent reads as true, so only false has to be written.
        if (!s.keepTogether) so.insert(QLatin1String("keepTogether"), false);
        QJsonArray controlArray;
        for (const ReportControl& c : s.controls) {
            QJsonObject co;
            co.insert(QLatin1String("name"), c.name);
            co.insert(QLatin1String("kind"), controlKindName(c.kind));
            // Written as position and size, the form fromJson expects, not as QRect's stored right
            // and bottom edges.
            co.insert(QLatin1String("place"),
                      QJsonArray{c.place.left(), c.place.top(), c.place.width(), c.place.height()});
            if (!c.caption.isEmpty()) co.insert(QLatin1String("caption"), c.caption);
            if (!c.dataField.isEmpty()) co.insert(QLatin1String("field"), c.dataField);
            if (!c.format.isEmpty()) co.insert(QLatin1String("format"), c.format);
            if (c.alignment != Alignment::Left) co.insert(QLatin1String("align"), alignmentName(c.alignment));
            if (c.font) co.insert(QLatin1String("font"), host::formatOleFont(*c.font));
            if (c.foreColor != 0) co.insert(QLatin1String("foreColor"), host::formatOleColor(c.foreColor));
            if (c.fillColor != 0) co.insert(QLatin1String("fillColor"), host::formatOleColor(c.fillColor));
            if (c.canGrow) co.insert(QLatin1String("canGrow"), true);
            controlArray.append(co);
        }
        so.insert(QLatin1String("controls"), controlArray);
        sectionArray.append(so);
    }
    root.insert(QLatin1String("sections"), sectionArray);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace report
