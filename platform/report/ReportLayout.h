#pragma once
// A banded report layout: the report's width, margins and default font, and its sections
// (report header, page header, detail, page footer, report footer) with their controls.
// Measures are twips. A layout is data: it is read from a JSON design and code changes only
// what callers are allowed to change before showing it (a label's caption, a picture).

#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace report {

enum class SectionKind { ReportHeader, PageHeader, Detail, PageFooter, ReportFooter };
enum class ControlKind { Label, TextBox, Function, Image, Line, Shape };
enum class Alignment { Left, Right, Center };

struct ReportControl {
    QString name;
    ControlKind kind = ControlKind::Label;
    QRect place;       // left, top, width, height in twips from the section's top-left corner
    QString caption;   // labels; "%p" prints the page number
    QString dataField; // text boxes and functions
    // How a text box or function turns its value into text: "", "date", "amount", "integer",
    // "text", "yesno" or "yesno:<true text>|<false text>". Empty: by the value's type.
    QString format;
    Alignment alignment = Alignment::Left;
    std::optional<host::OleFont> font; // none: the report's font
    host::OleColor foreColor = 0;      // text and rules
    host::OleColor fillColor = 0;      // shapes
    bool canGrow = false;
    QImage picture; // images; set by code before showing

    [[nodiscard]] bool isText() const {
        return kind == ControlKind::Label || kind == ControlKind::TextBox || kind == ControlKind::Function;
    }
};

struct ReportSection {
    QString name;
    SectionKind kind = SectionKind::Detail;
    int height = 0;
    // A row that fits on a page is not split across two pages.
    bool keepTogether = true;
    std::vector<ReportControl> controls;

    // Found without regard to case; nullptr when absent.
    [[nodiscard]] ReportControl* control(const QString& controlName);
    [[nodiscard]] const ReportControl* control(const QString& controlName) const;
};

struct LoadResult;

class ReportLayout {
public:
    QString name;
    QString caption;
    QString dataSource = QStringLiteral("DataEnvironment1");
    QString dataMember;
    int width = 0;
    int leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    host::OleFont font{QStringLiteral("Arial"), 8.25};
    std::vector<ReportSection> sections;

    // Found without regard to case ("reportHeader" finds "ReportHeader"); nullptr when absent.
    [[nodiscard]] ReportSection* section(const QString& sectionName);
    [[nodiscard]] const ReportSection* section(const QString& sectionName) const;
    [[nodiscard]] const ReportSection* sectionOfKind(SectionKind kind) const;
    [[nodiscard]] int indexOfKind(SectionKind kind) const;

    // The control `controlName` of section `sectionName`; nullptr when either is absent.
    [[nodiscard]] ReportControl* control(const QString& sectionName, const QString& controlName);
    [[nodiscard]] const ReportControl* control(const QString& sectionName, const QString& controlName) const;

    // A line printed once after the last row, across the paper's width, growing to as many lines
    // as its text takes (the rows a list leaves out, and why): the last control of the report
    // footer, a footer made for it where the layout has none. An empty text adds nothing.
    void addClosingLine(const QString& text);

    // The distinct fields that text boxes and functions read, in the order they appear.
    [[nodiscard]] QStringList boundFields() const;

    // Reads a layout from its JSON design. On failure the result holds no layout and a message.
    // Measures and font sizes outside what paper can hold are brought into range and named in
    // the result's `adjusted`.
    [[nodiscard]] static LoadResult fromJson(const QByteArray& json);

    // The largest measure of a layout in twips (22 inches, beyond any paper): report width,
    // margins, section heights, control places.
    static constexpr int kMaxTwips = 31680;
    static constexpr double kMaxFontSize = 1638.0; // points
    // Brings every measure and font size into range, for a layout built or changed in code;
    // returns what was changed, in Spanish (nothing for a sound layout).
    QStringList bringIntoRange();
    [[nodiscard]] QByteArray toJson() const;
};

struct LoadResult {
    std::optional<ReportLayout> layout;
    QString error;
    QStringList adjusted; // values out of range brought into range
};

[[nodiscard]] QString sectionKindName(SectionKind kind);
[[nodiscard]] std::optional<SectionKind> sectionKindFromName(const QString& name);

} // namespace report
