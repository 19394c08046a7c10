// The one reader of the number boxes that take no amount: documents and the numbers a court gives,
// as an Argentine user writes them, and what stays ambiguous refused with an example the box takes.

#include "host/Locale.h"

#include <gtest/gtest.h>

using host::NumberKind;
using host::NumberProblem;
using host::readNumber;

// Runs tables of typed texts through readNumber and checks the parts of its answer: the digits as
// text, the kind of document, the problem told to the user with its reason, and the numeric value.
// The first two tests cover what is accepted for a document and for a court's number, which follow
// different rules. The third covers refusals, and reads the example a refusal offers back through
// the same reader.
TEST(NumberReader, ReadsADocumentAsPeopleWriteIt) {
    // Separators and a leading label are dropped, and so are leading zeros, though "00" still
    // leaves one "0". The kind is filled only when the user typed it: "D.N.I." becomes "DNI",
    // while a bare "20-30111222-3" gives its eleven digits and no kind. Text that is no number
    // loses only its outer blanks, so "AB 12.3 " keeps its inner space and point.
    const struct {
        const char* typed;
        const char* number;
        const char* kind;
    } cases[] = {
        {"30111222", "30111222", ""},
        {"30.111.222", "30111222", ""},
        {"30.111.222.", "30111222", ""},
        {" 30.111.222. ", "30111222", ""},
        {"30 111 222", "30111222", ""},
        {"30,111,222", "30111222", ""},
        {"0777001", "777001", ""},
        {"0", "0", ""},
        {"00", "0", ""},
        {"Nº 30.111.222", "30111222", ""},
        {"N° 30111222", "30111222", ""},
        {"nro. 30.111.222", "30111222", ""},
        {"Número: 30111222", "30111222", ""},
        {"DNI 30.111.222", "30111222", "DNI"},
        {"DNI 30.111.222.", "30111222", "DNI"},
        {"D.N.I. Nº 30111222", "30111222", "DNI"},
        {"dni: 27 345 680", "27345680", "DNI"},
        {"DNI-30111222", "30111222", "DNI"},
        {"L.E. 4.567.890", "4567890", "LE"},
        {"CUIT 20-30111222-3", "20301112223", "CUIT"},
        {"C.U.I.L. 27-30111226-4", "27301112264", "CUIL"},
        {"20-30111222-3", "20301112223", ""},
        // A passport, or another document that is not a number, is kept as typed.
        {"AB 12.3 ", "AB 12.3", ""},
        {"AAA123456", "AAA123456", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The table holds characters outside ASCII, such as the one in "Nº", so the text is
        // decoded as UTF-8.
        const auto r = readNumber(QString::fromUtf8(c.typed), NumberKind::Document);
        EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
        EXPECT_EQ(r.number.toStdString(), c.number);
        EXPECT_EQ(r.kind.toStdString(), c.kind);
    }
    EXPECT_EQ(readNumber(QStringLiteral("DNI 30.111.222"), NumberKind::Document).value(), 30111222);
    // No problem does not mean there is a value: a passport is accepted as text, so a caller must
    // test value() before using it.
    EXPECT_FALSE(readNumber(QStringLiteral("AAA123456"), NumberKind::Document).value());
}

TEST(NumberReader, ReadsTheNumberACourtGivesAsPeopleWriteIt) {
    // The last row is the largest number accepted, eighteen nines. One more is refused as too
    // large in the next test, although a qint64 could still hold it.
    const std::pair<const char*, qint64> cases[] = {
        {"5001", 5001},
        {"5.001", 5001},
        {"5 001", 5001},
        {" 5.001. ", 5001},
        {"Nº 5.001", 5001},
        {"N° 5001", 5001},
        {"Expte. 5.001", 5001},
        {"Expte Nº 5.001", 5001},
        {"expediente 5001", 5001},
        {"12.345.678", 12345678},
        {"05001", 5001},
        {"0", 0},
        {"999.999.999.999.999.999", 999999999999999999},
    };
    for (const auto& [typed, value] : cases) {
        SCOPED_TRACE(typed);
        const auto r = readNumber(QString::fromUtf8(typed), NumberKind::CaseFile);
        EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
        // value() is optional, and an empty one equals no number, so a text that was not read
        // fails here without being dereferenced.
        EXPECT_EQ(r.value(), value);
    }
}

// What stays ambiguous is refused, and the example the message gives reads, in the same box, as
// the number the user most likely meant.
TEST(NumberReader, RefusesWhatStaysAmbiguousWithAnExampleTheBoxTakes) {
    // The same text can be right for one kind and refused for the other: "30,111,222" is a
    // document but "5,001" is no court number, and "20-30111222-3" is accepted only as a document.
    // For ambiguous text the example comes from what was typed: the part before a slash, so
    // "5.001/23" offers 5001, or all the digits joined, so "5.1" offers 51 and "5.001 2" offers
    // 50012. Text that is not a number gets a fixed example for its kind.
    const struct {
        NumberKind kind;
        const char* typed;
        NumberProblem reason;
        const char* example; // nullptr: the message's own example, which the box takes as well
    } cases[] = {
        {NumberKind::Document, "30111222/1", NumberProblem::Ambiguous, "30111222"},
        {NumberKind::Document, "30.111.222 / 1", NumberProblem::Ambiguous, "30111222"},
        {NumberKind::Document, "DNI 30111222/2", NumberProblem::Ambiguous, "30111222"},
        {NumberKind::Document, "abc", NumberProblem::NotANumber, "30.111.222"},
        {NumberKind::Document, "DNI", NumberProblem::NotANumber, "30.111.222"},
        {NumberKind::CaseFile, "5001/2023", NumberProblem::Ambiguous, "5001"},
        {NumberKind::CaseFile, "5.001/23", NumberProblem::Ambiguous, "5001"},
        {NumberKind::CaseFile, "5,001", NumberProblem::Ambiguous, "5001"},
        {NumberKind::CaseFile, "5.1", NumberProblem::Ambiguous, "51"},
        {NumberKind::CaseFile, "5.001 2", NumberProblem::Ambiguous, "50012"},
        {NumberKind::CaseFile, "12a", NumberProblem::NotANumber, "5.001"},
        {NumberKind::CaseFile, "-5", NumberProblem::NotANumber, "5.001"},
        {NumberKind::CaseFile, "20-30111222-3", NumberProblem::NotANumber, "5.001"},
        {NumberKind::CaseFile, "1'2", NumberProblem::NotANumber, "5.001"},
        {NumberKind::CaseFile, "1.000.000.000.000.000.000", NumberProblem::TooLarge, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = readNumber(QString::fromUtf8(c.typed), c.kind);
        // A refusal hands back neither digits nor value, so nothing half-read can be used by
        // mistake.
        EXPECT_TRUE(r.number.isEmpty()) << r.number.toStdString();
        EXPECT_FALSE(r.value().has_value());
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.problem.contains(QString::fromUtf8(c.typed).trimmed())) << r.problem.toStdString();
        if (!c.example) continue;
        // The space in front makes the example start a word, so 51 is not matched at the tail of a
        // longer number.
        EXPECT_TRUE(r.problem.contains(QStringLiteral(" %1").arg(QString::fromLatin1(c.example))))
            << r.problem.toStdString();
        const auto example = readNumber(QString::fromLatin1(c.example), c.kind);
        EXPECT_TRUE(example.problem.isEmpty()) << c.example;
    }
    // An empty box is no refusal: the window decides what it means.
    for (const NumberKind kind : {NumberKind::Document, NumberKind::CaseFile}) {
        // Blanks alone count as empty. The number is empty here just as in a refusal, so only the
        // problem text tells the two apart.
        const auto r = readNumber(QStringLiteral("  "), kind);
        EXPECT_TRUE(r.number.isEmpty());
        EXPECT_TRUE(r.problem.isEmpty());
    }
}
