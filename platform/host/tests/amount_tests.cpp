// The one reader of typed amounts: what an Argentine user writes, and what is refused.

#include "host/Locale.h"

#include <gtest/gtest.h>

#include <cmath>

using host::AmountKind;
using host::AmountSign;
using host::formatAmountShortest;
using host::readAmount;

TEST(AmountReader, ReadsWhatAnArgentineUserWrites) {
    const std::pair<const char*, double> cases[] = {
        {"1.500", 1500},
        {"1.500,00", 1500},
        {"1.234,50", 1234.5},
        {"1500,5", 1500.5},
        {"1500.5", 1500.5},
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"1.50", 1.5},
        {"0.500", 0.5}, // a leading zero groups no thousands
        {"0,500", 0.5},
        {",5", 0.5},
        {".5", 0.5},
        {"1.5000", 1.5},
        {"12.500", 12500},
        {"123.456", 123456},
        {"1.234.567", 1234567},
        {"1.234.567,89", 1234567.89},
        {"1,234.50", 1234.5}, // both marks: the last one is the decimal mark
        {"1,234,567.5", 1234567.5},
        {"1500", 1500},
        {"  1.500  ", 1500},
        {"-1.500,25", -1500.25},
        {"+7", 7},
        {"0", 0},
        {"-0", 0},
        {"1500,", 1500},
        {"999.999.999.999,99", 999999999999.99},
    };
    for (const auto& [text, value] : cases) {
        const auto r = readAmount(QString::fromUtf8(text));
        ASSERT_TRUE(r.value.has_value()) << text << ": " << r.problem.toStdString();
        EXPECT_DOUBLE_EQ(*r.value, value) << text;
        EXPECT_TRUE(r.problem.isEmpty()) << text;
        EXPECT_FALSE(std::signbit(*r.value) && *r.value == 0) << text << " reads as -0";
    }
}

TEST(AmountReader, RefusesWhatIsNoSumOfMoneyAndSaysWhy) {
    const char* const refused[] = {
        "doce",
        "NaN",
        "nan",
        "inf",
        "-inf",
        "Infinity",
        "1,8E+308",
        "1e5",
        "0x10",
        "$ 5",
        "5 000",
        "1,2,3",
        "1.23,5",
        "1.2345,5",
        "1,234,5",
        "12.34.56",
        "1.500.5",
        "--5",
        "-",
        ".",
        ",",
        "1.500,5,0",
        "١٢",
        "1.000.000.000.000",
        "99999999999999999999999",
        "5-",
    };
    for (const char* text : refused) {
        const auto r = readAmount(QString::fromUtf8(text));
        EXPECT_FALSE(r.value.has_value()) << text << " read as " << r.value.value_or(0);
        EXPECT_FALSE(r.problem.isEmpty()) << text;
    }
    EXPECT_FALSE(readAmount(QString(400, QLatin1Char('9'))).value.has_value());
    EXPECT_TRUE(
        readAmount(QStringLiteral("1.000.000.000.000")).problem.contains(QStringLiteral("demasiado grande")));

    // The example a refusal gives reads in the same box.
    const auto notANumber = readAmount(QStringLiteral("doce"));
    EXPECT_TRUE(notANumber.problem.contains(QStringLiteral("1.234,50")));
    EXPECT_DOUBLE_EQ(*readAmount(QStringLiteral("1.234,50")).value, 1234.5);

    // An empty box is no refusal: the window decides what it means.
    for (const char* empty : {"", "   "}) {
        const auto r = readAmount(QString::fromLatin1(empty));
        EXPECT_FALSE(r.value.has_value());
        EXPECT_TRUE(r.problem.isEmpty());
    }
}

TEST(AmountReader, AThousandsCommaStaysAmbiguousAndBothTypeableFormsAreOffered) {
    const struct {
        const char* text;
        const char* thousands;
        const char* decimals;
    } cases[] = {
        {"1,500", "1.500", "1,50"},
        {"-1,000", "-1.000", "-1,00"},
        {"999,100", "999.100", "999,10"},
    };
    for (const auto& c : cases) {
        const auto r = readAmount(QString::fromLatin1(c.text));
        EXPECT_FALSE(r.value.has_value()) << c.text;
        EXPECT_TRUE(r.problem.contains(QString::fromLatin1(c.thousands))) << r.problem.toStdString();
        EXPECT_TRUE(r.problem.contains(QString::fromLatin1(c.decimals))) << r.problem.toStdString();
        // Each offered form reads without a question, and the two differ by a thousand.
        const auto a = readAmount(QString::fromLatin1(c.thousands));
        const auto b = readAmount(QString::fromLatin1(c.decimals));
        ASSERT_TRUE(a.value && b.value) << c.text;
        EXPECT_NEAR(*a.value, *b.value * 1000, 1e-6) << c.text;
    }
}

// Money is kept in pesos and cents: a sum with cents of three figures is refused, offering its
// cents, and never stored a tenth of a cent off what the box goes on to show. A figure of a
// calculation keeps its decimals.
TEST(AmountReader, ASumOfMoneyTakesTwoDecimals) {
    const struct {
        const char* text;
        const char* offered; // an amount the message offers, which the box takes
    } refused[] = {
        {"1.500,505", "1.500,51"},
        {"1500,505", "1.500,51"},
        {"0,125", "0,13"},
        {"1.5005", "1,50"},
        {"-2,9999", "-3,00"},
        {"1,234.567", "1.234,57"},
        // A lone comma before three figures: no cents, and the thousands reading is offered.
        {"12,345", "12.345"},
        {"1,125", "1.125"},
    };
    for (const auto& [text, offered] : refused) {
        SCOPED_TRACE(text);
        const auto r = readAmount(QString::fromLatin1(text));
        EXPECT_FALSE(r.value.has_value()) << *r.value;
        EXPECT_TRUE(r.problem.contains(QString::fromLatin1(offered))) << r.problem.toStdString();
        EXPECT_TRUE(readAmount(QString::fromLatin1(offered)).value.has_value());
    }
    // Zeros after the cents are no figure of cents.
    for (const auto& [text, value] :
         {std::pair{"1.500,500", 1500.5}, std::pair{"0,500", 0.5}, std::pair{"1.5000", 1.5}}) {
        const auto r = readAmount(QString::fromLatin1(text));
        ASSERT_TRUE(r.value.has_value()) << text << ": " << r.problem.toStdString();
        EXPECT_DOUBLE_EQ(*r.value, value);
    }
    // A figure of a calculation, and a rate, keep what they have.
    EXPECT_DOUBLE_EQ(*readAmount(QStringLiteral("1.500,505"), AmountKind::Figure).value, 1500.505);
    EXPECT_DOUBLE_EQ(*readAmount(QStringLiteral("0,125"), AmountKind::Rate).value, 0.125);
}

// A rate's marks read as in every amount box: "1.500" is fifteen hundred there, and so no rate
// here, which the message says. A lone comma before three digits is no question in a rate: its
// thousands reading would lie beyond a hundred.
TEST(AmountReader, RatesReadTheirMarksAsAmountsAndStayWithinAHundred) {
    const std::pair<const char*, double> rates[] = {
        {"0,1", 0.1}, {"0.1", 0.1}, {"1,125", 1.125}, {"1,1250", 1.125}, {"0.125", 0.125},
        {"1.5", 1.5}, {"5", 5},     {"100", 100},     {"0", 0},          {"100,00", 100},
    };
    for (const auto& [text, value] : rates) {
        const auto r = readAmount(QString::fromLatin1(text), AmountKind::Rate);
        ASSERT_TRUE(r.value.has_value()) << text << ": " << r.problem.toStdString();
        EXPECT_DOUBLE_EQ(*r.value, value) << text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"-0,1", "de 0 a 100"},
        {"100,5", "de 0 a 100"},
        {"1.125", "se lee 1.125, con el punto de los miles"},
        {"1.500", "se lee 1.500"},
        {"1.234,5", "se lee 1.234,5"},
        {"1.000.000", "se lee 1.000.000"},
        {"NaN", "no es una tasa"},
        {"inf", "no es una tasa"},
        {"1e2", "no es una tasa"},
        {"abc", "no es una tasa"},
    };
    for (const auto& [text, told] : refused) {
        const auto r = readAmount(QString::fromLatin1(text), AmountKind::Rate);
        EXPECT_FALSE(r.value.has_value()) << text;
        EXPECT_TRUE(r.problem.contains(QString::fromUtf8(told))) << text << ": " << r.problem.toStdString();
    }
}

TEST(AmountReader, ANotNegativeAmountRefusesWhatLiesBelowZero) {
    for (const char* text : {"-1", "-0,01", "-1.500"}) {
        const auto r = readAmount(QString::fromLatin1(text), AmountKind::Money, AmountSign::NotNegative);
        EXPECT_FALSE(r.value.has_value()) << text;
        EXPECT_TRUE(r.problem.contains(QStringLiteral("negativo"))) << text;
    }
    for (const char* text : {"0", "0,00", "-0", "0,01"})
        EXPECT_TRUE(readAmount(QString::fromLatin1(text), AmountKind::Money, AmountSign::NotNegative).value)
            << text;
}

TEST(AmountReader, APositiveAmountRefusesZeroAndWhatLiesBelow) {
    const std::pair<const char*, const char*> refused[] = {
        {"0", "mayor que cero"}, {"0,00", "mayor que cero"}, {"-0", "mayor que cero"},
        {"-5", "negativo"},      {"-0,01", "negativo"},
    };
    for (const auto& [text, told] : refused) {
        const auto r = readAmount(QString::fromLatin1(text), AmountKind::Money, AmountSign::Positive);
        EXPECT_FALSE(r.value.has_value()) << text;
        EXPECT_TRUE(r.problem.contains(QString::fromUtf8(told))) << text << ": " << r.problem.toStdString();
    }
    for (const char* text : {"0,01", "5", "1.500"})
        EXPECT_TRUE(readAmount(QString::fromLatin1(text), AmountKind::Money, AmountSign::Positive).value)
            << text;
}

TEST(AmountReader, WhatTheWindowsShowReadsBackAsTheSameAmount) {
    const std::pair<double, const char*> cases[] = {
        {1500, "1.500"},
        {1234.5, "1.234,5"},
        {1500.5 * 0.1 * 1 / 100, "1,5005"},
        {1500.1 - 500.03, "1.000,07"},
        {0.1 + 0.2, "0,3"},
        {-1, "-1"},
        {-0.0, "0"},
        {1.125, "1,1250"},
        {0.125, "0,125"},
        {1234567.891, "1.234.567,891"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatAmountShortest(value), QString::fromLatin1(text)) << value;
        // Read as a figure: a computed sum may have more than the cents a typed sum of money takes.
        const auto back = readAmount(formatAmountShortest(value), AmountKind::Figure);
        ASSERT_TRUE(back.value.has_value()) << text;
        EXPECT_DOUBLE_EQ(*back.value, QString::number(value, 'g', 15).toDouble()) << text;
    }
}
