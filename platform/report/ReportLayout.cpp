#include "report/ReportLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace report {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct KindName {
    ControlKind kind;
    const char* name;
};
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
    if (s.isEmpty() || sameName(s, QStringLiteral("left"))) return Alignment::Left;
    if (sameName(s, QStringLiteral("right"))) return Alignment::Right;
    if (sameName(s, QStringLiteral("center")) || sameName(s, QStringLiteral("centre")))
        return Alignment::Center;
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

} // namespace

ReportControl* ReportSection::control(const QString& controlName) {
    for (ReportControl& c : controls)
        if (sameName(c.name, controlName)) return &c;
    return nullptr;
}

const ReportControl* ReportSection::control(const QString& controlName) const {
    return const_cast<ReportSection*>(this)->control(controlName);
}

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

int ReportLayout::indexOfKind(SectionKind kind) const {
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].kind == kind) return int(i);
    return -1;
}

ReportControl* ReportLayout::control(const QString& sectionName, const QString& controlName) {
    ReportSection* s = section(sectionName);
    return s ? s->control(controlName) : nullptr;
}

const ReportControl* ReportLayout::control(const QString& sectionName, const QString& controlName) const {
    return const_cast<ReportLayout*>(this)->control(sectionName, controlName);
}

QStringList ReportLayout::boundFields() const {
    QStringList fields;
    for (const ReportSection& s : sections)
        for (const ReportControl& c : s.controls)
            if ((c.kind == ControlKind::TextBox || c.kind == ControlKind::Function) &&
                !c.dataField.isEmpty() && !fields.contains(c.dataField, Qt::CaseInsensitive))
                fields << c.dataField;
    return fields;
}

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

std::optional<SectionKind> sectionKindFromName(const QString& name) {
    for (SectionKind k : {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::Detail,
                          SectionKind::PageFooter, SectionKind::ReportFooter})
        if (sameName(sectionKindName(k), name)) return k;
    return std::nullopt;
}

LoadResult ReportLayout::fromJson(const QByteArray& json) {
    LoadResult result;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.error = QStringLiteral("Diseño de informe ilegible: %1").arg(parseError.errorString());
        return result;
    }
    const QJsonObject root = doc.object();
    ReportLayout layout;
    layout.name = root.value(QLatin1String("name")).toString();
    layout.caption = root.value(QLatin1String("caption")).toString();
    layout.dataSource = root.value(QLatin1String("dataSource")).toString(layout.dataSource);
    layout.dataMember = root.value(QLatin1String("dataMember")).toString();
    layout.width = root.value(QLatin1String("width")).toInt();
    const QJsonArray margins = root.value(QLatin1String("margins")).toArray();
    if (layout.name.isEmpty() || layout.width <= 0 || margins.size() != 4) {
        result.error =
            QStringLiteral("Diseño de informe incompleto: faltan el nombre, el ancho o los márgenes");
        return result;
    }
    layout.leftMargin = margins[0].toInt();
    layout.rightMargin = margins[1].toInt();
    layout.topMargin = margins[2].toInt();
    layout.bottomMargin = margins[3].toInt();
    if (root.contains(QLatin1String("font")))
        layout.font = host::parseOleFont(root.value(QLatin1String("font")).toString());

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
        section.height = so.value(QLatin1String("height")).toInt();
        section.keepTogether = so.value(QLatin1String("keepTogether")).toBool(true);
        for (const QJsonValue& cv : so.value(QLatin1String("controls")).toArray()) {
            const QJsonObject co = cv.toObject();
            ReportControl c;
            c.name = co.value(QLatin1String("name")).toString();
            const QString where = layout.name + QLatin1Char('.') + section.name + QLatin1Char('.') + c.name;
            const auto ck = controlKindFromName(co.value(QLatin1String("kind")).toString());
            const QJsonArray place = co.value(QLatin1String("place")).toArray();
            const auto align = alignmentFromName(co.value(QLatin1String("align")).toString());
            if (!ck || c.name.isEmpty() || place.size() != 4 || !align) {
                result.error = QStringLiteral("%1: control incompleto").arg(where);
                return result;
            }
            if (section.control(c.name)) {
                result.error = QStringLiteral("%1: dos controles con el mismo nombre").arg(where);
                return result;
            }
            c.kind = *ck;
            c.place = QRect(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
            c.caption = co.value(QLatin1String("caption")).toString();
            c.dataField = co.value(QLatin1String("field")).toString();
            c.format = co.value(QLatin1String("format")).toString();
            c.alignment = *align;
            c.canGrow = co.value(QLatin1String("canGrow")).toBool(false);
            if (co.contains(QLatin1String("font")))
                c.font = host::parseOleFont(co.value(QLatin1String("font")).toString());
            if (!readColor(co, "foreColor", &c.foreColor, &result.error, where) ||
                !readColor(co, "fillColor", &c.fillColor, &result.error, where))
                return result;
            if ((c.kind == ControlKind::TextBox || c.kind == ControlKind::Function) &&
                c.dataField.isEmpty()) {
                result.error = QStringLiteral("%1: falta el campo").arg(where);
                return result;
            }
            section.controls.push_back(std::move(c));
        }
        layout.sections.push_back(std::move(section));
    }
    result.layout = std::move(layout);
    return result;
}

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
        if (!s.keepTogether) so.insert(QLatin1String("keepTogether"), false);
        QJsonArray controlArray;
        for (const ReportControl& c : s.controls) {
            QJsonObject co;
            co.insert(QLatin1String("name"), c.name);
            co.insert(QLatin1String("kind"), controlKindName(c.kind));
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
