/*
 * Checks the severance computation without a window, from its calendar, rounding and period
 * helpers up to whole computed cases. A test fills a Sheet with texts, dates and check values,
 * gives it to a SeveranceCalculator, runs the computation and reads the results from that same
 * Sheet, which must therefore outlive the calculator. The computation returns a refusal message
 * when it rejects the input, so a false result means success. Expected amounts are compared as
 * displayed text, with a decimal comma, so a change in rounding or formatting fails here as well
 * as a change in a formula.
 */
#include "severance/SeveranceComputation.h"

#include <gtest/gtest.h>

using namespace app::severance;

namespace {

// The fixed date keeps the default sheet independent of the day the tests run. An owed date left
// out is invalid and becomes the hire date, which makes the owed period empty: 0 months and an
// amount of 0.
Sheet sheetFor(const QString& salary, QDate hire, QDate dismissal, QDate owedStart = {}, QDate owedEnd = {}) {
    Sheet sheet = defaultSheet(QDate(2026, 1, 1));
    sheet.setText(QStringLiteral("XPText1"), salary);
    sheet.dates[QStringLiteral("DTPicker1")] = hire;
    sheet.dates[QStringLiteral("DTPicker2")] = dismissal;
    sheet.dates[QStringLiteral("DTPicker3")] = owedStart.isValid() ? owedStart : hire;
    sheet.dates[QStringLiteral("DTPicker4")] = owedEnd.isValid() ? owedEnd : hire;
    return sheet;
}

// The twenty item boxes in the order of the computation.
QStringList itemTexts(const Sheet& sheet) {
    // The boxes are found through items(), so expected lists depend on its order: a reordered or
    // inserted item shifts all the lists that follow, and the mid(11) slices too.
    QStringList texts;
    for (const Item& item : items())
        texts << sheet.text(QString::fromLatin1(item.box));
    return texts;
}

// The separator is a semicolon because the amounts themselves contain commas.
QStringList split(const char* semicolonSeparated) {
    return QString::fromUtf8(semicolonSeparated).split(QLatin1Char(';'));
}

} // namespace

// The leap rule is looser than the Gregorian one: 1900 and 2100 count as leap, and February 1900
// has 29 days. Period lengths build on this, as the 2099 to 2100 case below shows.
TEST(SeveranceCalendar, LeapYearMonthInfoAndGetMonths) {
    for (int year : {1900, 2000, 2016, 2020, 2100})
        EXPECT_TRUE(LeapYear(year)) << year;
    for (int year : {2015, 2019, 2021})
        EXPECT_FALSE(LeapYear(year)) << year;

    const struct {
        int month, year, length;
        const char* name;
    } months[] = {{1, 2015, 31, "January"},  {2, 2015, 28, "February"}, {2, 2016, 29, "February"},
                  {2, 1900, 29, "February"}, {4, 2015, 30, "April"},    {9, 2015, 30, "September"},
                  {12, 2015, 31, "December"}};
    for (const auto& m : months) {
        qint32 length = 0;
        QString name;
        MonthInfo(m.month, m.year, length, name);
        EXPECT_EQ(length, m.length) << m.month << "/" << m.year;
        EXPECT_EQ(name, QString::fromLatin1(m.name));
    }
    // A month outside 1 to 12 must leave both outputs as they were; the values 7 and "x" are there
    // to show any write.
    qint32 length = 7;
    QString name = QStringLiteral("x");
    MonthInfo(13, 2015, length, name);
    MonthInfo(0, 2015, length, name);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(name, QStringLiteral("x"));

    // Each row is from, to, steps. Counting goes forward and wraps at the year's end: 11→2 passes
    // 12, 1 and 2, which is 3, and 5→4 is 11. A starting month of 0 or below gives 0.
    const int steps[][3] = {{3, 3, 0}, {11, 2, 3}, {12, 1, 1}, {1, 12, 11},
                            {0, 5, 0}, {-1, 5, 0}, {5, 4, 11}};
    for (const auto& s : steps)
        EXPECT_EQ(GetMonths(s[0], s[1]), s[2]) << s[0] << "→" << s[1];
}

TEST(SeveranceNumbers, RoundingTextAndReading) {
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit, 0.12. The ties
    // 2.5 and 3.5 go to 2 and 4 for the same reason.
    EXPECT_EQ(roundHalfEven(0.125, 2), 0.12);
    EXPECT_EQ(roundHalfEven(2.5, 0), 2.0);
    EXPECT_EQ(roundHalfEven(3.5, 0), 4.0);
    EXPECT_EQ(roundHalfEven(-2.5, 0), -2.0);
    EXPECT_EQ(roundHalfEven(1.005, 2), 1.0); // 1.005 × 100 is just below the half

    // The text hides binary noise: 0.1 + 0.2 shows as 0,3 and 1612.8999999999996 as 1612,9.
    // Negative zero loses its sign, and very large or very small values change to exponent form.
    const std::pair<double, const char*> texts[] = {
        {4500, "4500"},     {1234.5, "1234,5"},
        {0.1 + 0.2, "0,3"}, {1612.8999999999996, "1612,9"},
        {-0.0, "0"},        {-12.5, "-12,5"},
        {1e16, "1E+16"},    {0.00001, "1E-05"},
        {0.0001, "0,0001"}, {123456789012345.0, "123456789012345"}};
    for (const auto& [value, text] : texts)
        EXPECT_EQ(numberText(value), QString::fromLatin1(text)) << value;

    // A point can be a decimal sign, as in 1500.5, or a thousands mark when a comma follows, as in
    // 1.500,5. Outer blanks are ignored.
    const std::pair<const char*, double> readable[] = {{"1500,5", 1500.5},  {"1500.5", 1500.5},
                                                       {"1.500,5", 1500.5}, {" 12 ", 12},
                                                       {"1E+16", 1e16},     {"0,0", 0}};
    for (const auto& [text, value] : readable) {
        const auto v = readNumber(QString::fromLatin1(text));
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(*v, value) << text;
    }
    // The whole text has to be one finite number: trailing letters, a second comma, a blank
    // between digits and the words for infinity or not-a-number are all refused.
    for (const char* text : {"", "abc", "12a", "1,5,5", "inf", "nan", "--1", "1 000"})
        EXPECT_FALSE(readNumber(QString::fromLatin1(text))) << text;
}

// When the end day is before the start day, a month is borrowed with the length of the end month,
// not of the month before it. From 15 March 2010 to 10 March 2015 the days are 31 − 15 + 10 = 26,
// where the calendar counts 23 from 15 February.
TEST(SeverancePeriods, LengthsAndTexts) {
    const struct {
        QDate start, end;
        int years, months, days;
        const char* text;
    } cases[] = {
        {{2010, 3, 15}, {2015, 3, 10}, 4, 11, 26, "4 Año  11 Meses  26 Dias  "},
        {{2015, 1, 31}, {2015, 3, 1}, 0, 1, 1, "1 Mes  1 Dia  "},
        {{2015, 6, 4}, {2015, 6, 4}, 0, 0, 0, ""},
        {{2015, 1, 15}, {2015, 4, 15}, 0, 3, 0, "3 Meses  "},
        {{2015, 1, 31}, {2015, 4, 30}, 0, 2, 29, "2 Meses  29 Dias  "}, // days by the end month
        {{2019, 1, 30}, {2020, 2, 10}, 1, 0, 9, "1 Año  9 Dias  "},     // February of a leap year
        {{2020, 1, 30}, {2021, 2, 10}, 1, 0, 8, "1 Año  8 Dias  "},
        {{2099, 1, 30}, {2100, 2, 10}, 1, 0, 9, "1 Año  9 Dias  "}, // 2100 counts as leap
        {{2016, 2, 29}, {2017, 2, 28}, 0, 11, 27, "11 Meses  27 Dias  "},
        {{2010, 5, 1}, {2030, 5, 1}, 20, 0, 0, "20 Año  "},
        {{2015, 1, 10}, {2016, 4, 10}, 1, 3, 0, "1 Año  3 Meses  "},
    };
    for (const auto& c : cases) {
        const PeriodLength p = periodLength(c.start, c.end);
        EXPECT_EQ(p.years, c.years) << qPrintable(c.start.toString()) << " → "
                                    << qPrintable(c.end.toString());
        EXPECT_EQ(p.months, c.months)
            << qPrintable(c.start.toString()) << " → " << qPrintable(c.end.toString());
        EXPECT_EQ(p.days, c.days) << qPrintable(c.start.toString()) << " → " << qPrintable(c.end.toString());
        // Parts that are zero are left out, each remaining part ends in two spaces, and the word
        // for years stays singular even for 20. An empty period gives an empty text.
        EXPECT_EQ(periodText(p), QString::fromUtf8(c.text));
    }
}

// Worked cases: every item's text after "Calcular".
TEST(SeveranceComputation, WorkedCases) {
    // In the first case the days worked are the 26 left over in the length of service, not the day
    // of the month: 10000 ÷ 31 × 26 = 8387,1. Integration is the rest of the salary, 1612,9, and
    // the 833 beside the notice is 10000 × 0,0833. Vacation pay uses the already rounded day
    // count: 2,64 × 10000 ÷ 31 = 851,61. The last item adds seniority, notice and integration:
    // 50000 + 10000 + 1612,9 = 61612,9, and the law 25561 item is half of that.
    const struct {
        const char* salary;
        QDate hire, dismissal, owedStart, owedEnd;
        const char* items; // the twenty boxes
        const char* service;
        const char* vacationDays; // XPText5
        const char* owedText;     // XPText26
    } cases[] = {
        // 4 years 11 months 26 days: five salaries; 68 days into the year.
        {"10000",
         {2010, 3, 15},
         {2015, 3, 10},
         {2010, 3, 15},
         {2010, 3, 15},
         "50000;4165;0;10000;833;8387,1;1612,9;134,35;851,61;70,94;1888,89;30806,45;0;30000;50000;30806,45;0;"
         "0;0;"
         "61612,9",
         "4 Año  11 Meses  26 Dias  ",
         "2,64",
         "Por 0 meses adeudados"},
        // Hired and dismissed on 1 January: nothing of seniority, days or vacation.
        {"12345,67",
         {2015, 1, 1},
         {2015, 1, 1},
         {2015, 1, 1},
         {2015, 1, 1},
         "0;0;0;12345,67;1028,39;0;12345,67;1028,39;0;0;0;12345,67;0;37037,01;0;12345,67;0;0;0;24691,34",
         "",
         "0",
         "Por 0 meses adeudados"},
        // 3 years 1 month: three salaries; owed 1 year 3 months counts 3 months.
        {"15000",
         {2012, 2, 10},
         {2015, 3, 20},
         {2014, 1, 10},
         {2015, 4, 10},
         "45000;3748,5;45000;15000;1249,5;4838,71;10161,29;846,44;1466,13;122,13;3250;35080,65;0;45000;45000;"
         "35080,65;0;0;0;70161,29",
         "3 Año  1 Mes  10 Dias  ",
         "3,03",
         "Por 3 meses adeudados"},
    };
    for (const auto& c : cases) {
        // The owed period is measured like the service period, but only its months count: 10
        // January 2014 to 10 April 2015 gives 3 × 15000 = 45000, with the full year left out.
        Sheet sheet = sheetFor(QString::fromUtf8(c.salary), c.hire, c.dismissal, c.owedStart, c.owedEnd);
        SeveranceCalculator calc(sheet);
        ASSERT_FALSE(calc.calcular()) << c.salary;
        EXPECT_EQ(itemTexts(sheet), split(c.items)) << c.salary;
        EXPECT_EQ(sheet.text(QStringLiteral("XPText24")), QString::fromUtf8(c.service));
        EXPECT_EQ(sheet.text(QStringLiteral("XPText5")), QString::fromLatin1(c.vacationDays));
        EXPECT_EQ(sheet.text(QStringLiteral("XPText26")), QString::fromLatin1(c.owedText));
    }
}

// Items that depend on the years of service: the notice substitute and the vacation days.
TEST(SeveranceComputation, SeniorityThresholds) {
    // The rows sit on both sides of the limits. The second notice salary needs more than 5 years,
    // while 21 vacation days are already due at exactly 5. The dismissal date is the same for all
    // rows, so only the seniority changes the results.
    const struct {
        QDate hire;
        const char* notice;       // XPText7
        const char* vacationDays; // XPText5: Texto (180 days) × days a year ÷ 360
        const char* seniority;    // XPText3
    } cases[] = {
        {{2011, 6, 30}, "1000,5", "7", "4002"},      // 4 years: 14 days
        {{2010, 6, 30}, "1000,5", "10,5", "5002,5"}, // exactly 5 years: the salary as typed, 21 days
        {{2009, 6, 30}, "2001", "10,5", "6003"},     // 6 years: two salaries
        {{2005, 6, 30}, "2001", "10,5", "10005"},    // 10 years: still 21 days
        {{2004, 6, 30}, "2001", "14", "11005,5"},    // 11 years: 28 days
        {{1995, 6, 30}, "2001", "17,5", "20010"},    // 20 years: 35 days
    };
    for (const auto& c : cases) {
        Sheet sheet = sheetFor(QStringLiteral("1000,5"), c.hire, QDate(2015, 6, 30));
        SeveranceCalculator calc(sheet);
        ASSERT_FALSE(calc.calcular());
        // 1 January to 30 June 2015 is 180 days, half of the 360-day year used for the vacation
        // share: 180 × 14 ÷ 360 = 7.
        EXPECT_EQ(calc.Texto(), 180);
        EXPECT_EQ(sheet.text(QStringLiteral("XPText7")), QString::fromLatin1(c.notice)) << c.hire.year();
        EXPECT_EQ(sheet.text(QStringLiteral("XPText5")), QString::fromLatin1(c.vacationDays))
            << c.hire.year();
        EXPECT_EQ(sheet.text(QStringLiteral("XPText3")), QString::fromLatin1(c.seniority)) << c.hire.year();
    }
    // Exactly three months beyond the years add a salary; two months do not.
    for (const auto& [dismissal, seniority] :
         {std::pair{QDate(2015, 4, 15), "1000,5"}, {QDate(2015, 3, 15), "0"}}) {
        // 15 January to 15 April is 3 months and 0 days, so the limit itself counts and gives one
        // salary with no full year served.
        Sheet sheet = sheetFor(QStringLiteral("1000,5"), QDate(2015, 1, 15), dismissal);
        SeveranceCalculator calc(sheet);
        ASSERT_FALSE(calc.calcular());
        EXPECT_EQ(sheet.text(QStringLiteral("XPText3")), QString::fromLatin1(seniority));
    }
}

TEST(SeveranceComputation, LawItemsMonthsAndNotApplicable) {
    // Each month box feeds one item. The 3 in XPText6 gives 3 × 1000 = 3000, while XPText27 to
    // XPText29 count quarter salaries: 1 × 250, 2,5 × 250 = 625 and 7 × 250 = 1750.
    Sheet sheet = sheetFor(QStringLiteral("1000"), QDate(2014, 1, 1), QDate(2015, 1, 1));
    sheet.setText(QStringLiteral("XPText6"), QStringLiteral("3"));
    sheet.setText(QStringLiteral("XPText27"), QStringLiteral("1"));
    sheet.setText(QStringLiteral("XPText28"), QStringLiteral("2,5"));
    sheet.setText(QStringLiteral("XPText29"), QStringLiteral("7"));
    SeveranceCalculator calc(sheet);
    ASSERT_FALSE(calc.calcular());
    // 1 year: seniority 1000, notice 1000, integration 1000 (no days worked).
    EXPECT_EQ(itemTexts(sheet).mid(11), split("1500;3000;3000;1000;1500;250;625;1750;3000"));

    // Every law item "No corresponde": "0" in its box and its report line; the month boxes are
    // not read then.
    for (int i = 1; i <= 9; ++i)
        sheet.checks[QStringLiteral("xpCheckBox%1").arg(i)] = 1;
    // A text that is no number would normally refuse the whole computation; here it has to pass,
    // because the item that uses it is marked as not applicable.
    sheet.setText(QStringLiteral("XPText6"), QStringLiteral("tres"));
    ASSERT_FALSE(calc.calcular());
    EXPECT_EQ(itemTexts(sheet).mid(11), split("0;0;0;0;0;0;0;0;0"));
    // Report lines follow the order of the item boxes, so index 11 is the first law item and 19
    // the last.
    const QStringList lines = sheet.text(QStringLiteral("Text1")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[11], QStringLiteral("Ley 25561, art. 16: 0"));
    EXPECT_EQ(lines[19], QStringLiteral("Ley 24013, art. 15: 0"));
}

TEST(SeveranceComputation, Law25561Options) {
    Sheet sheet = sheetFor(QStringLiteral("1000"), QDate(2014, 1, 1), QDate(2015, 1, 1));
    SeveranceCalculator calc(sheet);
    // Run before any computation: nothing to read, the box stays empty.
    calc.ley25561();
    // Called on its own, the law item has no earlier results to work from, and an empty box must
    // not turn into a "0".
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QString());

    // The default sheet already has xpCheckBox10 chosen, which is why half is paid without setting
    // any check here.
    ASSERT_FALSE(calc.calcular());
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QStringLiteral("1500")); // half of 3000
    sheet.checks[QStringLiteral("xpCheckBox11")] = 1;                          // both chosen: 100% wins
    calc.ley25561();
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QStringLiteral("6000"));
    // Running the law item alone rewrites its box but not the report text, which still has the
    // 1500 of the last full computation.
    const QString report = sheet.text(QStringLiteral("Text1"));
    EXPECT_TRUE(report.contains(QStringLiteral("Ley 25561, art. 16: 1500\r\n")))
        << "the report waits for Calcular";

    // Neither chosen: no amount left over from the earlier computation.
    sheet.checks[QStringLiteral("xpCheckBox10")] = 0;
    sheet.checks[QStringLiteral("xpCheckBox11")] = 0;
    calc.ley25561();
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QStringLiteral("0"));
    sheet.checks[QStringLiteral("xpCheckBox11")] = 1;
    // The "No corresponde" check outranks a chosen percentage, so the box goes to "0" although
    // xpCheckBox11 is on.
    sheet.checks[QStringLiteral("xpCheckBox1")] = 1;
    calc.ley25561();
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QStringLiteral("0"));
    // A value other than 1 does not select a percentage.
    sheet.checks[QStringLiteral("xpCheckBox1")] = 0;
    sheet.checks[QStringLiteral("xpCheckBox11")] = 2;
    calc.ley25561();
    EXPECT_EQ(sheet.text(QStringLiteral("XPText15")), QStringLiteral("0"));
}

// The labels are compared letter for letter, so rewording a report line means changing it here
// too.
TEST(SeveranceComputation, Report) {
    Sheet sheet = sheetFor(QStringLiteral("15000"), QDate(2012, 2, 10), QDate(2015, 3, 20));
    SeveranceCalculator calc(sheet);
    ASSERT_FALSE(calc.calcular());
    const QString report = sheet.text(QStringLiteral("Text1"));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Indemmizacion por Antiguedad: 45000\r\nS.A.C. sobre "
                                                 "Antiguedad: 3748,5\r\nPeriodo Adeudado: 0\r\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\r\nLey 24013, art. 15: 70161,29")));
    // Twenty lines have 19 breaks between them; the last line ends without one.
    EXPECT_EQ(report.count(QStringLiteral("\r\n")), 19);
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nDias Trabajados de 4838,71\r\n")));
}

// Refused inputs: the message, and every box as it was.
TEST(SeveranceComputation, RefusedInputsChangeNothing) {
    // Apart from the field under test, each row is a valid input, so the message shows which check
    // refused it. An owed period may start on the hire date but not a day earlier.
    const QDate hire(2012, 2, 10), dismissal(2015, 3, 20);
    const struct {
        const char* salary;
        QDate hire, dismissal, owedStart;
        const char* months; // XPText27
        QString message;
    } cases[] = {
        {"15000", hire, dismissal, hire.addDays(-1), "0", SeveranceCalculator::kOwedBeforeHire},
        {"", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryEmpty},
        {"0", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryEmpty},
        {"15000", hire, dismissal, hire.addDays(-1), "0", SeveranceCalculator::kOwedBeforeHire},
        {"quince mil", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryNotNumber},
        // Only a sum of money a firm can pay is a salary.
        {"1,8E+308", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryNotNumber},
        {"1e308", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryNotNumber},
        {"NaN", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryNotNumber},
        {"inf", hire, dismissal, hire, "0", SeveranceCalculator::kSalaryNotNumber},
        {"-15000", hire, dismissal, hire, "0",
         QStringLiteral("Sueldo: «-15000» no sirve: el monto no puede ser negativo.")},
        {"1.000.000.000.000", hire, dismissal, hire, "0",
         QStringLiteral("Sueldo: «1.000.000.000.000» es demasiado grande para un monto: el mayor es "
                        "999.999.999.999,99.")},
        {"15000", hire, hire.addDays(-1), hire, "0", SeveranceCalculator::kDismissalBeforeHire},
        {"15000", hire, dismissal, hire, "", SeveranceCalculator::kMonthsNotNumber},
        {"15000", hire, dismissal, hire, "2 meses", SeveranceCalculator::kMonthsNotNumber},
    };
    for (const auto& c : cases) {
        Sheet sheet = sheetFor(QString::fromUtf8(c.salary), c.hire, c.dismissal, c.owedStart, c.hire);
        sheet.setText(QStringLiteral("XPText27"), QString::fromLatin1(c.months));
        // The marker texts stand for the results of an earlier run. Input has to be checked in
        // full before the first box is written: a bad month box, used only by a late item, must
        // still leave the seniority box at "previo".
        sheet.setText(QStringLiteral("XPText3"), QStringLiteral("previo"));
        sheet.setText(QStringLiteral("Text1"), QStringLiteral("informe previo"));
        // The copy is taken after the markers are set and before the run, so the comparison covers
        // all the texts, including the input boxes.
        const Sheet before = sheet;
        SeveranceCalculator calc(sheet);
        const auto refusal = calc.calcular();
        ASSERT_TRUE(refusal) << c.salary;
        EXPECT_EQ(*refusal, c.message) << c.salary;
        EXPECT_EQ(sheet.texts, before.texts) << c.salary;
    }
    // The thousands point as the user writes it: five salaries of fifteen hundred, not of 1.5.
    {
        // Service is 4 years 11 months, which counts as five salaries: 5 × 1500 = 7500. Read as a
        // decimal point, the same text would give 7,5.
        Sheet thousands = sheetFor(QStringLiteral("1.500"), QDate(2010, 3, 15), QDate(2015, 3, 10));
        SeveranceCalculator calc(thousands);
        ASSERT_FALSE(calc.calcular());
        EXPECT_EQ(thousands.text(QStringLiteral("XPText3")), QStringLiteral("7500"));
    }
    // A zero written with decimals passes and computes zeros.
    Sheet sheet = sheetFor(QStringLiteral("0,0"), hire, dismissal);
    // The salary text "0" is refused as empty, but "0,0" is not, so this input goes through the
    // whole calculation.
    SeveranceCalculator calc(sheet);
    ASSERT_FALSE(calc.calcular());
    EXPECT_EQ(sheet.text(QStringLiteral("XPText3")), QStringLiteral("0"));
    EXPECT_EQ(sheet.text(QStringLiteral("XPText23")), QStringLiteral("0"));
}
