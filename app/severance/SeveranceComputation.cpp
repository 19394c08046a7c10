/*
 * Works out a dismissal settlement from four dates, a salary and a set of check boxes, using the
 * sheet's named texts as its store. A full run validates first, then writes the two period
 * lengths, the twenty items and the report that joins them. Items pass amounts to each other as
 * text through numberText and readNumber, so what one item writes, rounding included, is what the
 * next one reads. Only the day count in texto_ bypasses the sheet, going from the vacation item to
 * the one after the next. Moving a routine in that sequence can therefore change amounts without
 * any error.
 */
#include "SeveranceComputation.h"

#include "host/Locale.h"

#include <QRegularExpression>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>

namespace app::severance {

namespace {

// salary() in the header spells this name out again, so a renamed box has to change in both
// places.
const QString kSalaryBox = QStringLiteral("XPText1");

QString s(const char* latin1) {
    return QString::fromLatin1(latin1);
}

constexpr double kSacPercent = 8.33; // the nearest double to 8.33, not 100 / 12

// Vacation days a year by whole years of service.
int vacationDays(double years) {
    // The limits are not symmetrical: exactly 10 years still gives 21 days, while exactly 20
    // already gives 35.
    if (years < 5) return 14;
    if (years <= 10) return 21;
    if (years < 20) return 28;
    return 35;
}

} // namespace

const QString SeveranceCalculator::kOwedBeforeHire =
    QStringLiteral("¡La fecha de periodos adeudados no puede ser menor a la fecha de ingreso al trabajo!");
const QString SeveranceCalculator::kSalaryEmpty =
    QStringLiteral("No puede el campo de sueldo estar vacio o en cero");
const QString SeveranceCalculator::kSalaryNotNumber =
    QStringLiteral("El sueldo debe ser un número (por ejemplo 1500,50).");
const QString SeveranceCalculator::kDismissalBeforeHire =
    QStringLiteral("¡La fecha de despido no puede ser menor a la fecha de ingreso al trabajo!");
const QString SeveranceCalculator::kMonthsNotNumber =
    QStringLiteral("Los meses de las leyes deben ser números (por ejemplo 0 o 3).");

// The order of the rows is the order of the report's lines. The item routines name their own
// result and check boxes, so a renamed box has to change both here and in its routine.
const Item (&items())[20] {
    static const Item table[20] = {
        {"XPText3", "Indemmizacion por Antiguedad:", nullptr},
        {"XPText2", "S.A.C. sobre Antiguedad:", nullptr},
        {"XPText4", "Periodo Adeudado:", nullptr},
        {"XPText7", "Indemmizacion sustitutiva de preaviso:", nullptr},
        {"XPText8", "S.A.C. Indemmizacion sustitutiva de preaviso:", nullptr},
        {"XPText9", "Dias Trabajados de", nullptr},
        {"XPText10", "Integracion mes de despido:", nullptr},
        {"XPText11", "S.A.C. Integracion mes de despido:", nullptr},
        {"XPText12", "Vacaciones Proporcionales:", nullptr},
        {"XPText13", "S.A.C. Vacaciones Proporcionales:", nullptr},
        {"XPText14", "S.A.C. Proporcional:", nullptr},
        {"XPText15", "Ley 25561, art. 16:", "xpCheckBox1"},
        {"XPText16", "Ley 25345, art. 43(art 132 bis LCT):", "xpCheckBox2"},
        {"XPText17", "Ley 25345, art. 45(art 80 bis LCT):", "xpCheckBox3"},
        {"XPText18", "Ley 25323, art. 1:", "xpCheckBox4"},
        {"XPText19", "Ley 25323, art. 2:", "xpCheckBox5"},
        {"XPText20", "Ley 24013, art. 8:", "xpCheckBox6"},
        {"XPText21", "Ley 24013, art. 9:", "xpCheckBox7"},
        {"XPText22", "Ley 24013, art.10:", "xpCheckBox8"},
        {"XPText23", "Ley 24013, art. 15:", "xpCheckBox9"},
    };
    return table;
}

Sheet defaultSheet(const QDate& today) {
    Sheet sheet;
    for (int i = 1; i <= 4; ++i)
        sheet.dates.insert(QStringLiteral("DTPicker%1").arg(i), today);
    // The salary box gets no entry, so it reads as an empty text and validate refuses the sheet
    // until a salary is set.
    for (const char* box : {"XPText6", "XPText27", "XPText28", "XPText29", "XPText5"})
        sheet.setText(s(box), QStringLiteral("0"));
    // Box 10 is the half option of ley25561; every other box starts at 0, which means that all the
    // law items apply.
    for (int i = 1; i <= 11; ++i)
        sheet.checks.insert(QStringLiteral("xpCheckBox%1").arg(i), i == 10 ? 1 : 0);
    return sheet;
}

// ---------------------------------------------------------------- calendar

bool LeapYear(int year) {
    return year % 4 == 0;
}

void MonthInfo(int monthNumber, int year, qint32& length, QString& name) {
    static const std::array<const char*, 12> names = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
    static const std::array<qint32, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The guard also protects the array lookups below, which subtract 1 from the month.
    if (monthNumber < 1 || monthNumber > 12) return;
    length = lengths[monthNumber - 1];
    if (monthNumber == 2 && LeapYear(year)) length = 29;
    name = s(names[monthNumber - 1]);
}

// Walks forward round the year, so the order of the months does not matter: from 11 to 2 it passes
// 12, 1 and 2 and returns 3. Equal months give 0. The limit of 12 steps ends the loop when eMonth
// is not a month and would never be met.
qint32 GetMonths(int bMonth, int eMonth) {
    if (bMonth < 1) return 0;
    qint32 steps = 0;
    int m = bMonth;
    while (m != eMonth && steps < 12) {
        m = m == 12 ? 1 : m + 1;
        ++steps;
    }
    return steps;
}

// Takes plain differences of year, month and day, then borrows where the end falls short of the
// start. From 10 March 2015 to 5 February 2020 the years drop from 5 to 4, the months from 11 to
// 10, and the days are 29 - 10 + 5 = 24.
PeriodLength periodLength(const QDate& start, const QDate& end) {
    const int d1 = start.day(), m1 = start.month(), y1 = start.year();
    const int d2 = end.day(), m2 = end.month(), y2 = end.year();
    PeriodLength p;
    p.years = y2 - y1;
    if (m1 > m2 || (m1 == m2 && d1 > d2)) --p.years;
    p.months = GetMonths(m1, m2);
    if (d1 > d2) --p.months;
    // Happens when both dates share a month but the end day is earlier: 20 March 2018 to 5 March
    // 2020 gives 0 - 1 months, which becomes 11, beside the 1 year left after its own borrow.
    if (p.months == -1) p.months = 11;
    // Equal days match neither branch and leave the days at their initial 0.
    if (d1 < d2) {
        p.days = d2 - d1;
    } else if (d1 > d2) {
        // The days run to the end month's length (kept as the firm's liquidations show it).
        qint32 length = 0;
        QString name;
        MonthInfo(m2, y2, length, name);
        p.days = length - d1 + d2;
    }
    return p;
}

// Each part brings its own two trailing spaces, so parts can be joined without separators. A
// period with no part above 0 gives an empty text, not "0".
QString periodText(const PeriodLength& length) {
    QString text;
    if (length.years > 0) text += QString::number(length.years) + QStringLiteral(" Año  ");
    if (length.months > 0)
        text += QString::number(length.months) +
                (length.months == 1 ? QStringLiteral(" Mes  ") : QStringLiteral(" Meses  "));
    if (length.days > 0)
        text += QString::number(length.days) +
                (length.days == 1 ? QStringLiteral(" Dia  ") : QStringLiteral(" Dias  "));
    return text;
}

// ---------------------------------------------------------------- numbers

double roundHalfEven(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const int mode = std::fegetround();
    // nearbyint follows the thread's current rounding mode, and ties go to even only under
    // FE_TONEAREST. The caller's mode is put back afterwards. So 2.5 to 0 decimals gives 2 and 3.5
    // gives 4. A tie is judged on the scaled double: 1.005 * 100 falls just below 100.5, so it
    // rounds to 1.00.
    std::fesetround(FE_TONEAREST);
    const double whole = std::nearbyint(x * scale);
    std::fesetround(mode);
    return whole / scale;
}

QString numberText(double value) {
    // Without this a negative zero would be printed as "-0".
    if (value == 0) return QStringLiteral("0"); // also -0
    char buffer[40];
    // The G format drops trailing zeros and changes to an exponent once the number needs more than
    // fifteen digits before the point. This limit is also what trims the noise of binary
    // arithmetic whenever an item is stored and read back.
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::optional<double> readNumber(const QString& text) {
    // Ordinary amounts end here; only a text that readAmount does not accept goes on to the
    // exponent form below.
    if (const host::AmountReading typed = host::readAmount(text, host::AmountKind::Figure); typed.value)
        return typed.value;
    // The calculator's own figures past fifteen digits, as numberText writes them.
    static const QRegularExpression written(QStringLiteral("^-?\\d+(,\\d+)?E[+-]\\d+$"));
    const QString t = text.trimmed();
    if (!written.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- calculator

double SeveranceCalculator::number(const QString& box) const {
    // An unreadable or missing box counts as 0 here. Routines run on their own, without validate
    // before them, therefore produce amounts from zeros and do not stop.
    return readNumber(sheet_.text(box)).value_or(0.0);
}

bool SeveranceCalculator::notApplicable(const char* checkBox) const {
    // Any value other than 0 counts as ticked, and a box missing from the sheet reads as 0, so its
    // item applies.
    return sheet_.check(s(checkBox)) != 0;
}

// Reads the sheet without changing it and stops at the first failure, so the order of the checks
// decides which message the user sees when several inputs are wrong. The box pointer may be null
// and is written only on a refusal.
std::optional<QString> SeveranceCalculator::validate(QString* box) const {
    const auto refuse = [box](const QString& name, const QString& text) {
        if (box) *box = name;
        return std::optional<QString>(text);
    };
    const QDate hire = sheet_.date(QStringLiteral("DTPicker1"));
    const QDate dismissal = sheet_.date(QStringLiteral("DTPicker2"));
    // Only an earlier date is refused; an owed period may start on the day of hire itself.
    if (sheet_.date(QStringLiteral("DTPicker3")) < hire)
        return refuse(QStringLiteral("DTPicker3"), kOwedBeforeHire);
    const QString salaryText = sheet_.text(kSalaryBox);
    if (salaryText.isEmpty() || salaryText == QLatin1String("0")) return refuse(kSalaryBox, kSalaryEmpty);
    // A salary is a sum of money a firm can pay: nothing negative, nothing past the largest amount.
    if (const host::AmountReading salary =
            host::readAmount(salaryText, host::AmountKind::Money, host::AmountSign::NotNegative);
        !salary.value)
        return refuse(kSalaryBox, salary.reason == host::AmountProblem::NotANumber
                                      ? kSalaryNotNumber
                                      : QStringLiteral("Sueldo: ") + salary.problem);
    if (dismissal < hire) return refuse(QStringLiteral("DTPicker2"), kDismissalBeforeHire);
    // A month box counts only when its law item applies.
    const std::pair<const char*, const char*> monthBoxes[] = {{"XPText6", "xpCheckBox2"},
                                                              {"XPText27", "xpCheckBox6"},
                                                              {"XPText28", "xpCheckBox7"},
                                                              {"XPText29", "xpCheckBox8"}};
    for (const auto& [monthBox, check] : monthBoxes)
        if (!notApplicable(check) && !readNumber(sheet_.text(s(monthBox))))
            return refuse(s(monthBox), kMonthsNotNumber);
    return std::nullopt;
}

// The four names are result boxes. The numeric ones feed the items: years go to items 1, 4 and 9,
// months to 1 or 3, and days to 6.
void SeveranceCalculator::writePeriod(const QDate& start, const QDate& end, const char* years,
                                      const char* months, const char* days, const char* lengthText) {
    const PeriodLength p = periodLength(start, end);
    // Parts below 1, such as the years of a period that ends before it starts, are stored as "0",
    // so the items never multiply by a negative length.
    auto count = [](qint32 v) { return v < 1 ? QStringLiteral("0") : QString::number(v); };
    sheet_.setText(s(years), count(p.years));
    sheet_.setText(s(months), count(p.months));
    sheet_.setText(s(days), count(p.days));
    sheet_.setText(s(lengthText), periodText(p));
}

std::optional<QString> SeveranceCalculator::calcular(QString* box) {
    // Has to come before the first write: this is what leaves the sheet untouched when an input is
    // refused.
    if (auto refusal = validate(box)) return refusal;
    writePeriod(sheet_.date(QStringLiteral("DTPicker1")), sheet_.date(QStringLiteral("DTPicker2")), "Text2",
                "Text3", "Text4", "XPText24");
    writePeriod(sheet_.date(QStringLiteral("DTPicker3")), sheet_.date(QStringLiteral("DTPicker4")), "Text5",
                "Text6", "Text7", "XPText25");
    // Each item must follow the ones it reads. Item 1 feeds 2, 12, 15, 16 and 20; item 4 feeds 5,
    // 12, 16 and 20; item 6 feeds 7, which feeds 8, 12, 16 and 20; item 9 feeds 10 and sets the
    // day count for 11.
    calculaindemnizacon();
    calculasacantiguedad();
    periodoadeudado();
    indemnizacionsustpreaviso();
    sacindemnizacionsustpreaviso();
    diastrabajados();
    integraciondias();
    integracionmesdedewspido();
    vacacionesproporcionales();
    sacvacacionesproporcionales();
    sacproporcional();
    ley25561();
    ley25345art43();
    ley25345art45();
    ley25323art1();
    ley25323art2();
    ley24013art8();
    ley24013art9();
    ley24013art10();
    ley24013art15();
    buildReport();
    return std::nullopt;
}

// Copies the box texts as they stand, with no number formatting of its own, so it must run after
// the last item. Lines are separated by a carriage return and line feed, with none after the last.
void SeveranceCalculator::buildReport() {
    QString report;
    bool first = true;
    for (const Item& item : items()) {
        if (!first) report += QStringLiteral("\r\n");
        first = false;
        report += s(item.caption) + QLatin1Char(' ') + sheet_.text(s(item.box));
    }
    sheet_.setText(QStringLiteral("Text1"), report);
}

// 1. Seniority: a salary a whole year, one more from three months beyond them.
void SeveranceCalculator::calculaindemnizacon() {
    // With a salary of 1500, 4 years and 2 months give 6000, while 4 years and 3 months give 7500.
    // The first amount is stored and then read back for the addition, and no rounding to cents
    // takes place here.
    const double years = number(QStringLiteral("Text2"));
    sheet_.setText(QStringLiteral("XPText3"), numberText(years * salary()));
    if (number(QStringLiteral("Text3")) >= 3)
        sheet_.setText(QStringLiteral("XPText3"), numberText(salary() + number(QStringLiteral("XPText3"))));
}

// 2.
void SeveranceCalculator::calculasacantiguedad() {
    // For a seniority amount of 7500 this is 7500 * 8.33 / 100 = 624,75.
    sheet_.setText(QStringLiteral("XPText2"),
                   numberText(roundHalfEven(number(QStringLiteral("XPText3")) * kSacPercent / 100, 2)));
}

// 3. Only the months of the owed period count.
void SeveranceCalculator::periodoadeudado() {
    // Kept as text because the caption below shows the month count exactly as the box holds it.
    const QString months = sheet_.text(QStringLiteral("Text6"));
    sheet_.setText(QStringLiteral("XPText4"),
                   numberText(roundHalfEven(number(QStringLiteral("Text6")) * salary(), 0)));
    sheet_.setText(QStringLiteral("XPText26"),
                   QStringLiteral("Por ") + months + QStringLiteral(" meses adeudados"));
}

// 4. Two salaries beyond five years, else the salary as typed.
void SeveranceCalculator::indemnizacionsustpreaviso() {
    // Exactly 5 years still falls in the other branch. There the typed text is copied unformatted,
    // so a salary entered as "1.500" appears in the box and the report as "1.500", whereas the
    // doubled one is written as "3000".
    if (number(QStringLiteral("Text2")) > 5)
        sheet_.setText(QStringLiteral("XPText7"), numberText(roundHalfEven(salary() + salary(), 2)));
    else
        sheet_.setText(QStringLiteral("XPText7"), sheet_.text(kSalaryBox));
}

// 5.
void SeveranceCalculator::sacindemnizacionsustpreaviso() {
    sheet_.setText(QStringLiteral("XPText8"),
                   numberText(roundHalfEven(number(QStringLiteral("XPText7")) * kSacPercent / 100, 2)));
}

// 6.
void SeveranceCalculator::diastrabajados() {
    // The divisor is 31 whatever the month. Text4 holds the days beyond the whole months of
    // service: 10 of them at a salary of 1500 give 483,87.
    sheet_.setText(QStringLiteral("XPText9"),
                   numberText(roundHalfEven(salary() / 31 * number(QStringLiteral("Text4")), 2)));
}

// 7. The salary and the days worked are both in cents, and so is their difference: rounded to
// cents it is that difference exactly, without the remainder a binary subtraction leaves in the
// fifteenth digit ("9677,42000000001").
void SeveranceCalculator::integraciondias() {
    sheet_.setText(QStringLiteral("XPText10"),
                   numberText(roundHalfEven(salary() - number(QStringLiteral("XPText9")), 2)));
}

// 8.
void SeveranceCalculator::integracionmesdedewspido() {
    sheet_.setText(QStringLiteral("XPText11"),
                   numberText(roundHalfEven(number(QStringLiteral("XPText10")) * kSacPercent / 100, 2)));
}

// 9. Sets the days since 1 January of the dismissal year first.
void SeveranceCalculator::vacacionesproporcionales() {
    const QDate dismissal = sheet_.date(QStringLiteral("DTPicker2"));
    const QDate newYear(dismissal.year(), 1, 1);
    // 1 January itself counts as 0 and the last day of a leap year as 365, so the value fits the
    // 16 bits. Item 11 uses it again.
    texto_ = qint16(newYear.daysTo(dismissal));
    const int days = vacationDays(number(QStringLiteral("Text2")));
    // The result is rounded before the next statement reads it back, so the money follows the
    // two-decimal figure. For 1 July 2023 and under 5 years of service, 181 * 14 / 360 gives 7,04
    // days, and a salary of 1500 then gives 340,65.
    sheet_.setText(QStringLiteral("XPText5"), numberText(roundHalfEven(double(texto_) * days / 360, 2)));
    sheet_.setText(QStringLiteral("XPText12"),
                   numberText(roundHalfEven(salary() / 31 * number(QStringLiteral("XPText5")), 2)));
}

// 10.
void SeveranceCalculator::sacvacacionesproporcionales() {
    sheet_.setText(QStringLiteral("XPText13"),
                   numberText(roundHalfEven(number(QStringLiteral("XPText12")) * kSacPercent / 100, 2)));
}

// 11.
void SeveranceCalculator::sacproporcional() {
    // Depends on item 9 having set texto_; on a fresh calculator it is 0 and so is the result.
    // With 181 days and a salary of 1500 it is 754,17.
    sheet_.setText(QStringLiteral("XPText14"), numberText(roundHalfEven(salary() / 360 * double(texto_), 2)));
}

// 12. Half or twice items 1, 4 and 7. A step whose inputs do not read is skipped.
void SeveranceCalculator::ley25561() {
    // Also run alone from the window's timer, where it uses whatever items 1, 4 and 7 last left in
    // the sheet. With 6000, 3000 and 1000 there, half gives 5000 and twice gives 20000.
    const QString box = QStringLiteral("XPText15");
    if (notApplicable("xpCheckBox1")) {
        sheet_.setText(box, QStringLiteral("0"));
        return;
    }
    const bool half = sheet_.check(QStringLiteral("xpCheckBox10")) == 1;
    const bool twice = sheet_.check(QStringLiteral("xpCheckBox11")) == 1;
    if (!half && !twice) {
        // Nothing chosen: no amount, rather than one left over from an earlier computation.
        sheet_.setText(box, QStringLiteral("0"));
        return;
    }
    const auto si = readNumber(sheet_.text(QStringLiteral("XPText3")));
    const auto ni = readNumber(sheet_.text(QStringLiteral("XPText7")));
    const auto in = readNumber(sheet_.text(QStringLiteral("XPText10")));
    // Leaves the amount already in the box. Reading the three texts directly, not through
    // number(), is what tells an unreadable input from a real 0.
    if (!si || !ni || !in) return;
    if (half) sheet_.setText(box, numberText(roundHalfEven(((*si + *ni) + *in) / 2, 2)));
    // Comes second, so it overwrites the half amount if both boxes are ticked.
    if (twice) sheet_.setText(box, numberText(roundHalfEven(((*si + *ni) + *in) * 2, 2)));
}

// 13.
void SeveranceCalculator::ley25345art43() {
    if (notApplicable("xpCheckBox2")) {
        sheet_.setText(QStringLiteral("XPText16"), QStringLiteral("0"));
        return;
    }
    sheet_.setText(QStringLiteral("XPText16"),
                   numberText(roundHalfEven(salary() * number(QStringLiteral("XPText6")), 2)));
}

// 14.
void SeveranceCalculator::ley25345art45() {
    sheet_.setText(QStringLiteral("XPText17"), notApplicable("xpCheckBox3")
                                                   ? QStringLiteral("0")
                                                   : numberText(roundHalfEven(salary() * 3, 2)));
}

// 15. A copy of item 1.
void SeveranceCalculator::ley25323art1() {
    // Copies the text itself, so the figure matches item 1 digit for digit with no further
    // rounding.
    sheet_.setText(QStringLiteral("XPText18"), notApplicable("xpCheckBox4")
                                                   ? QStringLiteral("0")
                                                   : sheet_.text(QStringLiteral("XPText3")));
}

// Unlike ley25561, an unreadable item counts as 0 here and the sum still goes ahead. The grouping
// fixes the order of addition, which can affect the last digits of a double.
double SeveranceCalculator::dismissalItems() const {
    return (number(QStringLiteral("XPText3")) + number(QStringLiteral("XPText7"))) +
           number(QStringLiteral("XPText10"));
}

// 16.
void SeveranceCalculator::ley25323art2() {
    if (notApplicable("xpCheckBox5")) {
        sheet_.setText(QStringLiteral("XPText19"), QStringLiteral("0"));
        return;
    }
    const double sum = dismissalItems();
    // Takes half of the three items: 6000, 3000 and 1000 give 5000.
    sheet_.setText(QStringLiteral("XPText19"), numberText(roundHalfEven(sum / 2, 2)));
}

// Shared by the three items that differ only in their boxes. Months multiply the salary before the
// division and rounding comes last: 1500 * 6 / 4 gives 2250. A month box of "0" gives "0", the
// same text as a ticked check box.
void SeveranceCalculator::lawMonths(const char* checkBox, const char* monthsBox, const char* resultBox,
                                    double divisor) {
    if (notApplicable(checkBox)) {
        sheet_.setText(s(resultBox), QStringLiteral("0"));
        return;
    }
    sheet_.setText(s(resultBox), numberText(roundHalfEven(salary() * number(s(monthsBox)) / divisor, 2)));
}

// 17 to 19: a quarter of a salary a month.
void SeveranceCalculator::ley24013art8() {
    lawMonths("xpCheckBox6", "XPText27", "XPText20", 4);
}
void SeveranceCalculator::ley24013art9() {
    lawMonths("xpCheckBox7", "XPText28", "XPText21", 4);
}
void SeveranceCalculator::ley24013art10() {
    lawMonths("xpCheckBox8", "XPText29", "XPText22", 4);
}

// 20.
void SeveranceCalculator::ley24013art15() {
    if (notApplicable("xpCheckBox9")) {
        sheet_.setText(QStringLiteral("XPText23"), QStringLiteral("0"));
        return;
    }
    const double sum = dismissalItems();
    // Takes the whole sum, twice what ley25323art2 gives before rounding.
    sheet_.setText(QStringLiteral("XPText23"), numberText(roundHalfEven(sum, 2)));
}

} // namespace app::severance
