/*
 * Tests the stored report layouts and the text that field values print as. The layout tests mostly
 * load designs by name through stored(), which hands out a separate copy, then find sections and
 * controls by name and compare captions, places, fonts and growth flags. One test works on the
 * shared objects of Reports instead, which keep changes between calls, so it resets before and
 * after. Others pass design text straight to ReportLayout::fromJson to see what it refuses and
 * what it brings into range. The last runs formatFieldValue over a table of values and formats,
 * with no layout involved.
 */
#include "report/FieldFormat.h"
#include "report/Reports.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Returns its own copy, so a test may keep pointers into it only while that copy lives. A failed
// load is recorded with the loader's message and yields an empty layout. EXPECT is used because
// the ASSERT macros of gtest return without a value and so cannot stand in a function that returns
// one.
ReportLayout stored(const QString& name) {
    LoadResult r = loadStoredLayout(name);
    EXPECT_TRUE(r.layout.has_value()) << qPrintable(r.error);
    return r.layout ? *r.layout : ReportLayout{};
}

} // namespace

// The table pins the exact spelling of captions and data members, odd ones included: "ceddula"
// also gives the section name "ceddula_Detail", which other tests look up.
TEST(ReportLayouts, TheFourteenLoadWithCaptionAndDataMember) {
    struct Case {
        const char* name;
        // A QString rather than a char pointer because one caption is built at run time: 89 spaces
        // followed by "Carta documento".
        QString caption;
        const char* member;
    };
    const Case cases[] = {
        {"DataReport1", "Cuentacorriente", "cuentacor"},
        {"DataReport2", "Clientes", "Command1"},
        {"DataReport3", "Compras", "compras"},
        {"DataReport5", "Pagos Parciales", "pagoparcial"},
        {"Oficio", "Oficios", "oficio"},
        {"mandamiento", "Mandamientos", "mandamiento"},
        {"Cedula", "Cedula", "ceddula"},
        {"expediente", "Expedientes", "expediente"},
        {"Deudores", "Deudores", "deudores"},
        {"Deudorcuentacorr", "Deuda a cliente", "deudacuentacorr"},
        {"pagoparcialdeudor", "Pagos parciales de deudores", "pagpparcialdeuda"},
        {"escritos", "DataReport4", "escrito"},
        {"cartadocumento", QString(89, QLatin1Char(' ')) + "Carta documento", "deudacartadoc"},
        {"Tarea", "Tareas", "Agenda2"}};
    // The table has fourteen rows too, so a new layout needs both a row here and a higher count;
    // the loop alone would not notice a layout that is absent from the table.
    ASSERT_EQ(storedLayoutNames().size(), 14);
    for (const Case& c : cases) {
        const ReportLayout l = stored(QLatin1String(c.name));
        EXPECT_EQ(l.name, QLatin1String(c.name));
        EXPECT_EQ(l.caption, c.caption) << c.name;
        EXPECT_EQ(l.dataMember, QLatin1String(c.member)) << c.name;
        EXPECT_EQ(l.dataSource, QStringLiteral("DataEnvironment1"));
        EXPECT_EQ(l.font.name, QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(l.font.size, 8.25);
        // The detail section is named after the data member; everything fits across A4.
        const ReportSection* detail = l.sectionOfKind(SectionKind::Detail);
        // Stops the whole test rather than this case, because the next line dereferences the
        // pointer.
        ASSERT_NE(detail, nullptr) << c.name;
        EXPECT_EQ(detail->name, QLatin1String(c.member) + QStringLiteral("_Detail"));
        // Measures are in twips, 1440 to the inch, so 11906 is the 210 mm width of A4. A layout
        // 11340 wide, such as Cedula, leaves 566 twips for both side margins together.
        EXPECT_LE(l.width + l.leftMargin + l.rightMargin, 11906) << c.name;
        // The right edge is computed as left plus width because QRect::right() gives one less, for
        // historical reasons in Qt.
        for (const ReportSection& s : l.sections)
            for (const ReportControl& ctl : s.controls)
                EXPECT_LE(ctl.place.left() + ctl.place.width(), l.width)
                    << c.name << " " << qPrintable(ctl.name);
    }
}

TEST(ReportLayouts, FirmBlockStandsInTheSectionItsCallersName) {
    const struct {
        const char* layout;
        const char* section; // as the printing windows ask for it
    } withBlock[] = {{"DataReport1", "PageHeader"},  {"DataReport2", "PageHeader"},
                     {"DataReport3", "PageHeader"},  {"Oficio", "PageHeader"},
                     {"mandamiento", "PageHeader"},  {"Cedula", "PageHeader"},
                     {"Deudores", "PageHeader"},     {"Deudorcuentacorr", "PageHeader"},
                     {"escritos", "PageHeader"},     {"DataReport5", "ReportHeader"},
                     {"expediente", "reportHeader"}, {"pagoparcialdeudor", "ReportHeader"}};
    // Section and control names are matched without regard to case: "reportHeader", "image1" and
    // "ETIQUETA2" are spelled here in ways that differ from other lookups of the same names, and
    // must still be found.
    for (const auto& c : withBlock) {
        ReportLayout l = stored(QLatin1String(c.layout));
        ReportSection* s = l.section(QLatin1String(c.section));
        ASSERT_NE(s, nullptr) << c.layout;
        ReportControl* image = s->control(QStringLiteral("image1"));
        ReportControl* shadow = s->control(QStringLiteral("Etiqueta1"));
        ReportControl* name = s->control(QStringLiteral("ETIQUETA2"));
        // All three pointers are checked together before use, since the checks below read through
        // them.
        ASSERT_TRUE(image && shadow && name) << c.layout;
        EXPECT_EQ(image->kind, ControlKind::Image);
        EXPECT_EQ(image->place.size(), QSize(2670, 2670));
        EXPECT_EQ(shadow->foreColor, 0x80000006u) << c.layout;
        EXPECT_EQ(name->foreColor, host::rgbOle(192, 0, 0)) << c.layout;
        EXPECT_DOUBLE_EQ(name->font->size, 48.0);
        // The red name lies 90 twips left of and 30 twips above its shadow, listed after it.
        EXPECT_EQ(shadow->place.left() - name->place.left(), 90) << c.layout;
        EXPECT_EQ(shadow->place.top() - name->place.top(), 30) << c.layout;
        // Subtracting the address of the first control turns each pointer into its index in the
        // section's list. This holds because both controls belong to the same contiguous list.
        EXPECT_GT(name - &s->controls.front(), shadow - &s->controls.front());
    }
    // The remaining two layouts have no firm logo, and the search covers all their sections, not
    // just the headers.
    for (const char* none : {"cartadocumento", "Tarea"}) {
        const ReportLayout l = stored(QLatin1String(none));
        for (const ReportSection& s : l.sections)
            EXPECT_EQ(s.control(QStringLiteral("Image1")), nullptr) << none;
    }
    // Logo positions that differ from the others.
    EXPECT_EQ(stored(QStringLiteral("escritos"))
                  .section(QStringLiteral("PageHeader"))
                  ->control(QStringLiteral("Image1"))
                  ->place.left(),
              135);
    EXPECT_EQ(stored(QStringLiteral("DataReport2"))
                  .section(QStringLiteral("PageHeader"))
                  ->control(QStringLiteral("Image1"))
                  ->place.left(),
              15);
}

TEST(ReportLayouts, NotesGrowInOficioAndCedulaButNotInMandamiento) {
    // The temporary layout lives until the end of the full expression, so the pointer that
    // control() returns is still valid when canGrow is read. Storing that pointer in a variable
    // would leave it dangling, which is why later tests keep a named layout.
    EXPECT_TRUE(stored(QStringLiteral("Oficio"))
                    .control(QStringLiteral("oficio_Detail"), QStringLiteral("txtnotas"))
                    ->canGrow);
    EXPECT_TRUE(stored(QStringLiteral("Cedula"))
                    .control(QStringLiteral("ceddula_Detail"), QStringLiteral("txtnotas"))
                    ->canGrow);
    EXPECT_FALSE(stored(QStringLiteral("mandamiento"))
                     .control(QStringLiteral("mandamiento_Detail"), QStringLiteral("txtnotas"))
                     ->canGrow);
    const ReportLayout cedula = stored(QStringLiteral("Cedula"));
    // The two spaces before "Devolucion" belong to the stored caption and are compared exactly.
    EXPECT_EQ(cedula.section(QStringLiteral("PageHeader"))->control(QStringLiteral("Etiqueta9"))->caption,
              QStringLiteral("Fecha de  Devolucion"));
    EXPECT_EQ(cedula.width, 11340);
    EXPECT_EQ(cedula.section(QStringLiteral("ceddula_Detail"))->height, 1185);
}

// The controls that other windows fill before showing, reached the way those windows ask.
TEST(ReportLayouts, LabelsThatPrintingWindowsFillAreWhereTheyLook) {
    // The ledger and partial-payment prints put their title into Etiqueta5 of the report header:
    // it is the title across the page, not a column heading.
    for (const char* name : {"DataReport5", "pagoparcialdeudor"}) {
        const ReportLayout l = stored(QLatin1String(name));
        const ReportControl* title = l.control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5"));
        ASSERT_NE(title, nullptr) << name;
        EXPECT_EQ(title->caption, QStringLiteral("Monto ")) << name;
        // A title as wide as the layout, together with centred alignment, is what puts the text in
        // the middle of the page.
        EXPECT_EQ(title->place.width(), l.width) << name;
        EXPECT_EQ(title->alignment, Alignment::Center) << name;
        EXPECT_TRUE(title->canGrow) << name;
        EXPECT_DOUBLE_EQ(title->font->size, 12.0) << name;
        // indexOfKind answers -1 when no section has that kind. These two layouts have neither a
        // page header nor a page footer, so the report header is the place to look for the title.
        EXPECT_EQ(l.indexOfKind(SectionKind::PageHeader), -1) << name;
        EXPECT_EQ(l.indexOfKind(SectionKind::PageFooter), -1) << name;
    }
    // The agenda titles its task listing through Etiqueta2 of "pageHeader"; "Tareas" is Etiqueta1.
    const ReportLayout tarea = stored(QStringLiteral("Tarea"));
    const ReportControl* banner = tarea.control(QStringLiteral("pageHeader"), QStringLiteral("Etiqueta1"));
    const ReportControl* title = tarea.control(QStringLiteral("pageHeader"), QStringLiteral("Etiqueta2"));
    ASSERT_TRUE(banner && title);
    EXPECT_EQ(banner->caption, QStringLiteral("Tareas"));
    EXPECT_EQ(banner->foreColor, host::rgbOle(255, 255, 255));
    // The stored caption is empty, so the title shows nothing until a caller fills it.
    EXPECT_TRUE(title->caption.isEmpty());
    // The editor fills the sixteen address labels of the page header and the letter in the detail.
    const ReportLayout carta = stored(QStringLiteral("cartadocumento"));
    // The numbers have gaps, so they are listed rather than counted through. Etiqueta17 is left
    // out because it sits in the detail section and is checked below.
    for (int n : {1, 2, 3, 4, 10, 12, 13, 14, 16, 18, 19, 20, 21, 22, 23, 24}) {
        const ReportControl* c =
            carta.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta%1").arg(n));
        ASSERT_NE(c, nullptr) << n;
        EXPECT_EQ(c->kind, ControlKind::Label);
        // These labels carry their own font, which differs from the Arial that the layout has as
        // its default.
        EXPECT_EQ(c->font->name, QStringLiteral("Courier New"));
    }
    const ReportControl* letter =
        carta.control(QStringLiteral("deudacartadoc_Detail"), QStringLiteral("Etiqueta17"));
    const ReportControl* inscrip =
        carta.control(QStringLiteral("deudacartadoc_Detail"), QStringLiteral("txtinscrip"));
    ASSERT_TRUE(letter && inscrip);
    EXPECT_TRUE(letter->canGrow);
    EXPECT_EQ(inscrip->dataField, QStringLiteral("inscrip"));
    // 30 twips is 1.5 points, far less than a line of text needs.
    EXPECT_EQ(inscrip->place.height(), 30);
}

TEST(ReportLayouts, OneObjectPerNameForTheWholeRun) {
    // Starts from unchanged layouts, so edits made earlier through Reports cannot affect the
    // captions compared here.
    Reports::reset();
    ReportLayout* a = Reports::layout(QStringLiteral("Cedula"));
    ASSERT_NE(a, nullptr);
    a->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta2"))->caption = QStringLiteral("Firma");
    // Compares addresses, not contents: "cedula" and "Cedula" must lead to the same object, or a
    // caption set through one spelling would be lost to a reader using the other.
    EXPECT_EQ(Reports::layout(QStringLiteral("cedula")), a);
    EXPECT_EQ(Reports::layout(QStringLiteral("Cedula"))
                  ->control(QStringLiteral("pageheader"), QStringLiteral("etiqueta2"))
                  ->caption,
              QStringLiteral("Firma"));
    // An unknown name gives a null pointer, so callers have to check before use.
    EXPECT_EQ(Reports::layout(QStringLiteral("NoExiste")), nullptr);
    // Keeps the caption "Firma" from reaching later users of the shared layout. The pointer held
    // in a is not used after this.
    Reports::reset();
}

TEST(ReportLayouts, BadDesignsAreRefusedWithAMessage) {
    const char* bad[] = {
        "{", R"({"name":"x","width":100})",
        R"({"name":"x","width":100,"margins":[0,0,0,0],"sections":[{"name":"s","kind":"Nope"}]})",
        R"({"name":"x","width":100,"margins":[0,0,0,0],"sections":[{"name":"s","kind":"Detail",
                             "controls":[{"name":"t","kind":"textbox","place":[0,0,10,10]}]}]})",
        // Names reach sections and controls, so each is given once (without regard to case).
        R"({"name":"x","width":100,"margins":[0,0,0,0],"sections":[{"name":"s","kind":"Detail",
                             "controls":[{"name":"Etiqueta5","kind":"label","place":[0,0,10,10]},
                                         {"name":"etiqueta5","kind":"label","place":[0,20,10,10]}]}]})",
        R"({"name":"x","width":100,"margins":[0,0,0,0],"sections":[{"name":"s","kind":"Detail"},
                                                                {"name":"S","kind":"PageFooter"}]})"};
    // Refusal has two parts: no layout and a non-empty error. The wording is left open here, so
    // messages may change without touching this loop.
    for (const char* json : bad) {
        const LoadResult r = ReportLayout::fromJson(QByteArray(json));
        EXPECT_FALSE(r.layout.has_value()) << json;
        EXPECT_FALSE(r.error.isEmpty());
    }
    // A stored layout survives a round trip through its design text.
    const ReportLayout oficio = stored(QStringLiteral("Oficio"));
    // Both sides of the comparison come from toJson(), so the spacing and key order of the stored
    // design file play no part. What matters is that writing, reading and writing again gives the
    // same text.
    const LoadResult again = ReportLayout::fromJson(oficio.toJson());
    ASSERT_TRUE(again.layout);
    EXPECT_EQ(again.layout->toJson(), oficio.toJson());
}

// A design is outside input: numbers beyond any paper are brought into range and named, and
// valid JSON that is no report says so.
TEST(ReportLayouts, ExtremeMeasuresAreBroughtIntoRangeAndNamed) {
    // 1e300 fits a double but no int, and converting it directly would be undefined in C++, so
    // limits have to be applied before the conversion. The other extremes include both ends of the
    // 32-bit int range. Margins are read with left first, right second and bottom last.
    const QByteArray json = R"({"name":"x","width":1e300,"margins":[-1e300,"diez",0,2147483647],
        "font":"Arial,1e300",
        "sections":[{"name":"s","kind":"Detail","height":2147483647,
                     "controls":[{"name":"t","kind":"label","place":[-2147483648,1e300,40000000,-5],
                                  "font":"Arial,5000"},
                                 {"name":"ok","kind":"label","place":[10,20,300,240]}]}]})";
    const LoadResult r = ReportLayout::fromJson(json);
    ASSERT_TRUE(r.layout) << r.error.toStdString();
    const ReportLayout& l = *r.layout;
    EXPECT_EQ(l.width, ReportLayout::kMaxTwips);
    // A negative margin is raised to 0, and the text "diez" also becomes 0. Neither makes the
    // design fail to load.
    EXPECT_EQ(l.leftMargin, 0);
    EXPECT_EQ(l.rightMargin, 0);
    EXPECT_EQ(l.bottomMargin, ReportLayout::kMaxTwips);
    EXPECT_DOUBLE_EQ(l.font.size, ReportLayout::kMaxFontSize);
    const ReportSection& s = l.sections.at(0);
    EXPECT_EQ(s.height, ReportLayout::kMaxTwips);
    // Traced by part: left -2147483648 becomes -31680, top 1e300 becomes 31680, width 40000000
    // becomes 31680 and height -5 becomes 0. Positions may be negative, sizes may not.
    EXPECT_EQ(s.controls[0].place,
              QRect(-ReportLayout::kMaxTwips, ReportLayout::kMaxTwips, ReportLayout::kMaxTwips, 0));
    ASSERT_TRUE(s.controls[0].font);
    EXPECT_DOUBLE_EQ(s.controls[0].font->size, ReportLayout::kMaxFontSize);
    // A control with ordinary values comes through unchanged beside one that was adjusted.
    EXPECT_EQ(s.controls[1].place, QRect(10, 20, 300, 240));
    // Each value brought into range is named, in Spanish, in the design's order.
    const QString notes = r.adjusted.join(QLatin1Char('\n'));
    // The eleven are the width, three margins (the 0 is valid), the layout font, the section
    // height, four parts of the first control's place, and that control's font.
    EXPECT_EQ(r.adjusted.size(), 11) << notes.toStdString();
    // The number is printed from its parsed value, hence "1e+300" where the design has "1e300".
    // The width starts at 1, not 0.
    EXPECT_TRUE(
        r.adjusted.first().startsWith(QStringLiteral("x: width: 1e+300 fuera del rango de 1 a 31680 twips")))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("x: margen derecho: no es una medida"))) << notes.toStdString();
    // The path before the message grows with depth: "x" for the report, "x.s" for its section,
    // "x.s.t" for a control in it.
    EXPECT_TRUE(notes.contains(QStringLiteral("x.s: height: 2147483647 fuera del rango")))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("x.s.t: tamaño de letra 5000 fuera de rango; se toma 1638")))
        << notes.toStdString();

    // The stored layouts need no adjusting.
    for (const QString& name : storedLayoutNames()) {
        // Reads the resource directly because stored() returns just the layout and drops the list
        // of adjustments. Inside this loop the name stored means the local result, not the helper.
        QFile f(QStringLiteral(":/reports/%1.json").arg(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const LoadResult stored = ReportLayout::fromJson(f.readAll());
        EXPECT_TRUE(stored.adjusted.isEmpty())
            << name.toStdString() << ": " << stored.adjusted.join(", ").toStdString();
    }

    // Valid JSON that is not a report: a message that says so, not "no error occurred".
    const LoadResult list = ReportLayout::fromJson("[]");
    EXPECT_FALSE(list.layout);
    EXPECT_EQ(list.error, QStringLiteral("Diseño de informe ilegible: no describe un informe."));
    for (const char* notReport : {"42", "\"informe\"", "[{}]"}) {
        // Only the shared opening of the message is fixed for these inputs; the rest may vary with
        // the reason.
        const LoadResult bad = ReportLayout::fromJson(notReport);
        EXPECT_FALSE(bad.layout) << notReport;
        EXPECT_TRUE(bad.error.startsWith(QStringLiteral("Diseño de informe ilegible: "))) << notReport;
        EXPECT_FALSE(bad.error.contains(QStringLiteral("no error"))) << bad.error.toStdString();
    }
}

TEST(FieldFormat, PrintsValuesAsUsersExpect) {
    struct Case {
        // A QVariant lets the table vary the type as well as the value, since the same day arrives
        // as a date, a date with time or text.
        QVariant value;
        const char* format;
        QString text;
    };
    // With an empty format the value's type decides: a midnight date-time prints as a plain date,
    // 09:05 adds the time with seconds, and the text "00123" keeps its zeros. Under "date", text
    // is read day first when it has slashes ("5/3/26" is 5 March 2026), and an impossible day such
    // as 2023-02-29 is printed as it came. "yesno" takes any non-zero value as yes, so -1 gives
    // "Sí" or the word before the bar, while null prints nothing rather than "No".
    const Case cases[] = {
        {QDate(2026, 3, 5), "", "05/03/2026"},
        {QDate(2026, 3, 5), "date", "05/03/2026"},
        {QStringLiteral("2026-03-05"), "date", "05/03/2026"},
        {QStringLiteral("2026-03-05 00:00:00"), "date", "05/03/2026"},
        {QVariant(), "date", ""},
        {QDate(1000, 1, 1), "date", "01/01/1000"},
        {QDate(9999, 12, 31), "date", "31/12/9999"},
        {QDate(999, 12, 31), "date", "31/12/0999"},
        {QStringLiteral("2024-02-29"), "date", "29/02/2024"},
        {QStringLiteral("2023-02-29"), "date", "2023-02-29"},
        {QStringLiteral("5/3/26"), "date", "05/03/2026"},
        {QDateTime(QDate(2026, 11, 30), QTime(0, 0)), "", "30/11/2026"},
        {QDateTime(QDate(2026, 11, 30), QTime(9, 5)), "", "30/11/2026 09:05:00"},
        {1234.5, "amount", "1.234,50"},
        {QStringLiteral("1250.5"), "amount", "1.250,50"},
        {-3, "amount", "-3,00"},
        {0, "amount", "0,00"},
        {-1, "yesno", "Sí"},
        {0, "yesno", "No"},
        {true, "yesno", "Sí"},
        {-1, "yesno:Negativa|Positiva", "Negativa"},
        {0, "yesno:Negativa|Positiva", "Positiva"},
        {QVariant(), "yesno", ""},
        {1042.0, "integer", "1042"},
        {QStringLiteral("00123"), "", "00123"},
        {12.0, "", "12"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the message shows value and format
    // because the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(formatFieldValue(c.value, QLatin1String(c.format)), c.text)
            << qPrintable(c.value.toString()) << " / " << c.format;
}
