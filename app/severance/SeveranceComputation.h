#pragma once
// The dismissal indemnity of the calculator window, item by item. Every value lives as the text
// of one of the window's boxes: each routine reads the texts it needs, works in double precision
// from left to right, and writes its result back as text, so later items read what earlier ones
// wrote (the text round trip is part of the result, as on the firm's existing liquidations).

#include <QDate>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace app::severance {

// The calculator's boxes by their object names: texts (`XPText1`, `Text2` …), the four dates
// (`DTPicker1` … `DTPicker4`) and the check boxes' values (`xpCheckBox1` … `xpCheckBox11`).
struct Sheet {
    QHash<QString, QString> texts;
    QHash<QString, QDate> dates;
    QHash<QString, int> checks;

    [[nodiscard]] QString text(const QString& box) const { return texts.value(box); }
    void setText(const QString& box, const QString& text) { texts.insert(box, text); }
    [[nodiscard]] QDate date(const QString& picker) const { return dates.value(picker); }
    [[nodiscard]] int check(const QString& box) const { return checks.value(box, 0); }
};

// One item: its routine's result box, its report caption and (for the law items) its
// "No corresponde" box.
struct Item {
    const char* box;
    const char* caption;
    const char* notApplicable; // nullptr for items 1 to 11
};
// The twenty items in the order of the full computation.
[[nodiscard]] const Item (&items())[20];

// The window's state after loading: empty salary, every date today, month boxes "0", law 25561
// at "50%".
[[nodiscard]] Sheet defaultSheet(const QDate& today);

// True when the year is divisible by 4 (no century rule).
[[nodiscard]] bool LeapYear(int year);
// Days and English name of a month; a month outside 1 … 12 leaves both unchanged.
void MonthInfo(int monthNumber, int year, qint32& length, QString& name);
// One-month steps from bMonth forward to eMonth (12 steps to 1); 0 when bMonth is below 1.
[[nodiscard]] qint32 GetMonths(int bMonth, int eMonth);

// Round(x, n): x scaled by 10^n, rounded to the nearest whole number with ties to even, scaled back.
[[nodiscard]] double roundHalfEven(double x, int decimals);
// The general decimal text of a double: up to 15 significant digits, decimal comma, no grouping,
// no trailing zeros ("4500", "1234,5", "1E+16").
[[nodiscard]] QString numberText(double value);
// Reads a box as the program reads every typed amount ("1.500", "1234,5", "1.234,5", "1234.5"),
// and the figures numberText writes ("1E+16"); nullopt for anything else.
[[nodiscard]] std::optional<double> readNumber(const QString& text);

// The length of a period as whole years, months beyond them and days beyond those.
struct PeriodLength {
    qint32 years = 0;
    qint32 months = 0;
    qint32 days = 0;
};
[[nodiscard]] PeriodLength periodLength(const QDate& start, const QDate& end);
// "4 Año  11 Meses  26 Dias  ": only the parts above 0.
[[nodiscard]] QString periodText(const PeriodLength& length);

// The calculator's routines over one sheet.
class SeveranceCalculator {
public:
    explicit SeveranceCalculator(Sheet& sheet) : sheet_(sheet) {}

    // "Calcular": the checks, both period lengths, the twenty items and the report. A refused
    // input returns the message to show, and in `box` the box it refuses, and leaves every box as
    // it was.
    [[nodiscard]] std::optional<QString> calcular(QString* box = nullptr);
    // The law 25561 item alone (the window's one-shot timer); the report is left as it is.
    void ley25561();

    // Days from 1 January of the dismissal year to the dismissal date, as the last full
    // computation left it.
    [[nodiscard]] qint16 Texto() const { return texto_; }

    // The checks of the full computation; the message of the first one that fails, and in `box` the
    // name of the box it refuses.
    [[nodiscard]] std::optional<QString> validate(QString* box = nullptr) const;

    // The item routines, public for the window's tests; run alone they read what the sheet holds.
    void calculaindemnizacon();
    void calculasacantiguedad();
    void periodoadeudado();
    void indemnizacionsustpreaviso();
    void sacindemnizacionsustpreaviso();
    void diastrabajados();
    void integraciondias();
    void integracionmesdedewspido();
    void vacacionesproporcionales();
    void sacvacacionesproporcionales();
    void sacproporcional();
    void ley25345art43();
    void ley25345art45();
    void ley25323art1();
    void ley25323art2();
    void ley24013art8();
    void ley24013art9();
    void ley24013art10();
    void ley24013art15();

    static const QString kOwedBeforeHire;
    static const QString kSalaryEmpty;
    static const QString kSalaryNotNumber;
    static const QString kDismissalBeforeHire;
    static const QString kMonthsNotNumber;

private:
    // A text box read as a number; the checks have made sure it reads in a full computation.
    [[nodiscard]] double number(const QString& box) const;
    [[nodiscard]] double salary() const { return number(QStringLiteral("XPText1")); }
    // Items 1, 4 and 7 added in that order.
    [[nodiscard]] double dismissalItems() const;
    [[nodiscard]] bool notApplicable(const char* checkBox) const;
    void writePeriod(const QDate& start, const QDate& end, const char* years, const char* months,
                     const char* days, const char* lengthText);
    void lawMonths(const char* checkBox, const char* monthsBox, const char* resultBox, double divisor);
    void buildReport();

    Sheet& sheet_;
    qint16 texto_ = 0;
};

} // namespace app::severance
