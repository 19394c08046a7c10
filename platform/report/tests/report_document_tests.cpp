#include "host/tests/ChildProgram.h"
#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include "host/OleFont.h"
#include "host/tests/ProcessorTime.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;

namespace {

ReportControl label(const QString& name, const QString& caption, QRect place) {
    ReportControl c;
    c.name = name;
    c.kind = ControlKind::Label;
    c.caption = caption;
    c.place = place;
    return c;
}

ReportControl textBox(const QString& name, const QString& field, QRect place, bool canGrow = false) {
    ReportControl c;
    c.name = name;
    c.kind = ControlKind::TextBox;
    c.dataField = field;
    c.place = place;
    c.canGrow = canGrow;
    return c;
}

// A4 with no margins: a 1000-twip page header, 1000-twip rows and a 500-twip page footer leave
// room for 15 rows a page.
ReportLayout fixtureLayout() {
    ReportLayout l;
    l.name = QStringLiteral("Fixture");
    l.caption = QStringLiteral("Prueba");
    l.width = 11000;
    ReportSection rh{
        QStringLiteral("ReportHeader"),
        SectionKind::ReportHeader,
        2000,
        true,
        {label(QStringLiteral("Titulo"), QStringLiteral("Listado de prueba"), QRect(0, 0, 5000, 300))}};
    ReportSection ph{QStringLiteral("PageHeader"),
                     SectionKind::PageHeader,
                     1000,
                     true,
                     {label(QStringLiteral("Cabecera"), QStringLiteral("Nombre"), QRect(0, 0, 3000, 240))}};
    ReportSection d{
        QStringLiteral("rows_Detail"),
        SectionKind::Detail,
        1000,
        true,
        {textBox(QStringLiteral("txtnombre"), QStringLiteral("nombre"), QRect(0, 0, 3000, 240)),
         textBox(QStringLiteral("txtnotas"), QStringLiteral("notas"), QRect(3100, 0, 2000, 240), true),
         label(QStringLiteral("Debajo"), QStringLiteral("debajo"), QRect(3100, 600, 2000, 240)),
         label(QStringLiteral("AlLado"), QStringLiteral("al lado"), QRect(6000, 100, 2000, 240))}};
    ReportControl total;
    total.name = QStringLiteral("Total");
    total.kind = ControlKind::Function;
    total.dataField = QStringLiteral("monto");
    total.place = QRect(0, 0, 3000, 240);
    ReportSection pf{QStringLiteral("PageFooter"),
                     SectionKind::PageFooter,
                     500,
                     true,
                     {label(QStringLiteral("Pagina"), QStringLiteral("Página %p"), QRect(0, 0, 3000, 240))}};
    ReportSection rf{QStringLiteral("ReportFooter"), SectionKind::ReportFooter, 800, true, {total}};
    l.sections = {rh, ph, d, pf, rf};
    return l;
}

std::shared_ptr<MemoryRowSource> fixtureRows(int n, const QString& notes = {}) {
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"nombre", "NOTAS", "monto"});
    for (int i = 0; i < n; ++i)
        rows->addRow({QStringLiteral("Fila %1").arg(i + 1), notes, 10.25 * (i + 1)});
    return rows;
}

std::vector<int> rowsOn(const ReportPage& page) {
    std::vector<int> rows;
    for (const PageBand& b : page.bands)
        if (b.section == 2) rows.push_back(b.row);
    return rows;
}

int countOf(const ReportPage& page, int section) {
    return int(std::count_if(page.bands.begin(), page.bands.end(),
                             [&](const PageBand& b) { return b.section == section; }));
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // However loaded the machine, the tool is given its time: a hang is ended by the tests' runner.
    if (!testtime::ended(p)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportPagination, HeadersFootersAndRowsPerPage) {
    // Page 1 also carries the 2000-twip report header: 13 rows; then 15 a page.
    ReportDocument doc(fixtureLayout(), fixtureRows(40));
    ASSERT_EQ(doc.pageCount(), 3);
    const std::vector<int> sizes{13, 15, 12};
    int next = 0;
    for (int p = 0; p < 3; ++p) {
        const ReportPage& page = *doc.page(p);
        EXPECT_EQ(page.number, p + 1);
        const std::vector<int> rows = rowsOn(page);
        ASSERT_EQ(int(rows.size()), sizes[size_t(p)]) << "page " << p + 1;
        for (int r : rows)
            EXPECT_EQ(r, next++);
        EXPECT_EQ(countOf(page, 0), p == 0 ? 1 : 0);
        EXPECT_EQ(countOf(page, 1), 1);
        EXPECT_EQ(countOf(page, 3), 1);
        EXPECT_EQ(countOf(page, 4), p == 2 ? 1 : 0);
        // The page footer stands at the foot of the paper, whatever the page holds.
        EXPECT_EQ(page.bands.back().section, 3);
        EXPECT_EQ(page.bands.back().y, 16838 - 500);
        EXPECT_EQ(doc.controlText(doc.layout().sections[3].controls[0], -1, page.number),
                  QStringLiteral("Página %1").arg(p + 1));
    }
    // The report footer sums `monto` over every row: 10.25 * (1 + ... + 40).
    EXPECT_DOUBLE_EQ(doc.sum(QStringLiteral("Monto")), 10.25 * 820);
    EXPECT_EQ(doc.controlText(doc.layout().sections[4].controls[0], 39, 3), QStringLiteral("8.405,00"));
}

TEST(ReportPagination, ReportFooterMovesToANewPageWhenItDoesNotFit) {
    // 28 rows fill pages 1 and 2 exactly; the footer needs a third page.
    ReportDocument doc(fixtureLayout(), fixtureRows(28));
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_TRUE(rowsOn(*doc.page(2)).empty());
    EXPECT_EQ(countOf(*doc.page(2), 4), 1);
    EXPECT_EQ(countOf(*doc.page(2), 1), 1); // the page header repeats on it
}

TEST(ReportPagination, EmptyListingPrintsOnePageOfHeaders) {
    ReportDocument doc(fixtureLayout(), fixtureRows(0));
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(countOf(*doc.page(0), 0), 1);
    EXPECT_EQ(countOf(*doc.page(0), 4), 1);
    EXPECT_EQ(doc.controlText(doc.layout().sections[4].controls[0], -1, 1), QStringLiteral("0,00"));
    // So does a layout over a closed recordset (no source at all).
    ReportDocument closed(fixtureLayout(), nullptr);
    EXPECT_EQ(closed.pageCount(), 1);
}

TEST(ReportPagination, CanGrowBoxesGrowTheirSectionAndPushWhatLiesBelow) {
    const QString longNotes =
        QStringLiteral("una nota bastante larga que no entra en una sola línea del recuadro ").repeated(6);
    ReportDocument doc(fixtureLayout(), fixtureRows(3, longNotes));
    const SectionGeometry plain =
        ReportDocument(fixtureLayout(), fixtureRows(1, QStringLiteral("corta"))).measureSection(2, 0);
    EXPECT_EQ(plain.height, 1000);
    const SectionGeometry grown = doc.measureSection(2, 0);
    const int growth = grown.rects[1].height() - 240;
    EXPECT_GT(growth, 240 * 4);
    EXPECT_EQ(grown.height, 1000 + growth);
    EXPECT_EQ(grown.rects[0], QRect(0, 0, 3000, 240));      // beside it: unchanged
    EXPECT_EQ(grown.rects[2].top(), 600 + growth);          // wholly below it: pushed down
    EXPECT_EQ(grown.rects[3], QRect(6000, 100, 2000, 240)); // overlapping its rows: stays
    // Rows of the grown height take the place of more rows on a page.
    doc.layoutAll();
    EXPECT_EQ(doc.page(0)->bands[3].y - doc.page(0)->bands[2].y, grown.height);
}

TEST(ReportPagination, StoredLayoutsGrowNotesInCedulaButNotInMandamiento) {
    const QString notes =
        QStringLiteral("Diligenciada en el domicilio denunciado, se fijó en la puerta. ").repeated(12);
    for (const char* name : {"Cedula", "mandamiento"}) {
        ReportLayout l = *loadStoredLayout(QLatin1String(name)).layout;
        auto rows = std::make_shared<MemoryRowSource>(QStringList{"notas"});
        rows->addRow({notes});
        ReportDocument doc(l, rows);
        const SectionGeometry g = doc.measureSection(l.indexOfKind(SectionKind::Detail), 0);
        const ReportSection& detail = *l.sectionOfKind(SectionKind::Detail);
        if (QLatin1String(name) == QLatin1String("Cedula"))
            EXPECT_GT(g.height, detail.height) << name;
        else
            EXPECT_EQ(g.height, detail.height) << name;
    }
}

// The diligence column of the notice listings: a notice whose result was never recorded prints
// nothing rather than "Positiva".
TEST(ReportFields, NoticeListingsPrintNoResultForANullDiligence) {
    for (const char* name : {"Cedula", "mandamiento"}) {
        ReportLayout l = *loadStoredLayout(QLatin1String(name)).layout;
        const ReportControl* result =
            l.sectionOfKind(SectionKind::Detail)->control(QStringLiteral("txtpositivo"));
        ASSERT_NE(result, nullptr) << name;
        auto rows = std::make_shared<MemoryRowSource>(QStringList{"positivo"});
        for (const QVariant& v : {QVariant(-1), QVariant(0), QVariant(), QVariant(QMetaType::fromType<int>()),
                                  QVariant(QString()), QVariant(QStringLiteral(" "))})
            rows->addRow({v});
        ReportDocument doc(l, rows);
        const QStringList expected{"Negativa", "Positiva", "", "", "", ""};
        for (int row = 0; row < int(expected.size()); ++row)
            EXPECT_EQ(doc.controlText(*result, row, 1), expected[row]) << name << " row " << row;
    }
}

// The "expediente:" caption over the case number prints on one line, inside the report's width and
// clear of the notes beside it.
TEST(ReportFields, CaseNumberCaptionOfTheNoticeListingsFitsOnOneLine) {
    for (const char* name : {"Cedula", "mandamiento", "Oficio"}) {
        const ReportLayout l = *loadStoredLayout(QLatin1String(name)).layout;
        const ReportSection& detail = *l.sectionOfKind(SectionKind::Detail);
        const ReportControl* caption = nullptr;
        for (const ReportControl& c : detail.controls)
            if (c.kind == ControlKind::Label && c.caption == QLatin1String("expediente:")) caption = &c;
        ASSERT_NE(caption, nullptr) << name;
        // Fonts are measured in twips, as the report draws them.
        QFont font = host::toQFont(caption->font.value_or(l.font));
        font.setPixelSize(int(std::lround(caption->font.value_or(l.font).size * 20.0)));
        font.setHintingPreference(QFont::PreferNoHinting);
        // On the screen and on a printer with hinting each letter may take up to a whole pixel at
        // 96 dpi (15 twips) more than its exact width: the caption still fits.
        const qreal exact = QFontMetricsF(font).horizontalAdvance(caption->caption);
        EXPECT_LE(exact + 15.0 * caption->caption.size(), caption->place.width()) << name;
        EXPECT_LE(caption->place.right(), l.width) << name;
        for (const ReportControl& other : detail.controls) {
            if (&other == caption) continue;
            EXPECT_FALSE(other.place.intersects(caption->place)) << name << ": " << qPrintable(other.name);
        }
    }
}

// The listings of clients and debtors who owe print their heading, logo and rows inside the
// paper's margins: nothing is drawn in the outer 0.3 inch of an A4 page.
TEST(ReportRendering, HoldersInDebtListingsPrintInsideTheMargins) {
    for (const char* name : {"DataReport2", "Deudores"}) {
        ReportLayout l = *loadStoredLayout(QLatin1String(name)).layout;
        QImage logo(64, 64, QImage::Format_RGB32);
        logo.fill(QColor(0, 0, 255));
        l.control(QStringLiteral("PageHeader"), QStringLiteral("Image1"))->picture = logo;
        for (const char* firm : {"Etiqueta1", "Etiqueta2"})
            l.control(QStringLiteral("PageHeader"), QLatin1String(firm))->caption = QStringLiteral("Quarnel");
        auto rows = std::make_shared<MemoryRowSource>(l.boundFields());
        rows->addRow(std::vector<QVariant>(size_t(l.boundFields().size()),
                                           QStringLiteral("Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww")));
        ReportDocument doc(l, rows);
        const QImage page = doc.pageImage(0, 96);
        ASSERT_EQ(page.width(), 794) << name;
        const int margin = 29; // 0.3 inch at 96 dpi
        int left = page.width(), right = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) != QColor(Qt::white)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GE(left, margin) << name;
        EXPECT_LT(right, page.width() - margin) << name;
    }
}

TEST(ReportPagination, HeadersThatFillThePaperStillPrintEveryRowOncePerPage) {
    ReportLayout l = fixtureLayout();
    // A title grown past the foot of the paper.
    l.sections[1].controls[0].canGrow = true;
    l.sections[1].controls[0].caption = QStringLiteral("Tareas del dia 02/03/2026 del tipo ").repeated(400);
    ReportDocument doc(l, fixtureRows(5));
    ASSERT_LE(doc.pageCount(), 6);
    std::vector<int> seen;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (int r : rowsOn(*doc.page(p)))
            seen.push_back(r);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ReportPagination, StoredLayoutsPlaceTheFirmHeaderAndTotalsWhereTheyBelong) {
    const struct {
        const char* name;
        bool headerOnEveryPage; // the firm block in the page header rather than the report header
        bool total;             // a sum of `monto` after the last row
    } cases[] = {{"DataReport1", true, true},        {"DataReport3", true, true},
                 {"Deudorcuentacorr", true, true},   {"DataReport5", false, true},
                 {"pagoparcialdeudor", false, true}, {"expediente", false, false}};
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"monto", "descripcion"});
    for (int i = 0; i < 120; ++i)
        rows->addRow({100.5 * (i + 1), QStringLiteral("Causa %1").arg(i + 1)});
    for (const auto& c : cases) {
        ReportDocument doc(*loadStoredLayout(QLatin1String(c.name)).layout, rows);
        const ReportLayout& l = doc.layout();
        const int pages = doc.pageCount();
        ASSERT_GE(pages, 2) << c.name;
        const int block =
            l.indexOfKind(c.headerOnEveryPage ? SectionKind::PageHeader : SectionKind::ReportHeader);
        ASSERT_NE(l.sections[size_t(block)].control(QStringLiteral("Image1")), nullptr) << c.name;
        const int footer = l.indexOfKind(SectionKind::ReportFooter);
        for (int p = 0; p < pages; ++p) {
            EXPECT_EQ(countOf(*doc.page(p), block), c.headerOnEveryPage || p == 0 ? 1 : 0) << c.name << p;
            EXPECT_EQ(countOf(*doc.page(p), footer), p == pages - 1 ? 1 : 0) << c.name << p;
        }
        const ReportSection& end = l.sections[size_t(footer)];
        const auto sum = std::find_if(end.controls.begin(), end.controls.end(),
                                      [](const ReportControl& k) { return k.kind == ControlKind::Function; });
        ASSERT_EQ(sum != end.controls.end(), c.total) << c.name;
        // 100,5 * (1 + ... + 120) over all rows, not those of the last page.
        if (c.total) {
            EXPECT_EQ(doc.controlText(*sum, 119, pages), QStringLiteral("729.630,00")) << c.name;
        } else { // expediente prints its page number once, after the last case
            EXPECT_EQ(doc.controlText(*end.control(QStringLiteral("Etiqueta8")), 119, pages),
                      QString::number(pages));
        }
    }
}

TEST(ReportPagination, ARowTallerThanAPageContinuesOnTheNextWithoutLosingText) {
    ReportLayout l = fixtureLayout();
    const QString huge =
        QStringLiteral("Renglón de un escrito muy extenso que ocupa varias páginas. ").repeated(700);
    ReportDocument doc(l, fixtureRows(2, huge));
    const SectionGeometry g = doc.measureSection(2, 0);
    ASSERT_GT(g.height, 16838);
    doc.layoutAll();
    // Row 0 is printed in slices that follow each other with no gap, each cut between lines.
    int covered = 0;
    const SectionGeometry lines = doc.measureSection(2, 0, true);
    for (int p = 0; p < doc.pagesLaidOut(); ++p)
        for (const PageBand& b : doc.page(p)->bands)
            if (b.section == 2 && b.row == 0) {
                EXPECT_EQ(b.sliceTop, covered);
                covered += b.sliceHeight;
                for (const auto& [a, e] : lines.unbreakable)
                    EXPECT_FALSE(a < covered && covered < e && covered < g.height)
                        << "cut through a line at " << covered;
            }
    EXPECT_EQ(covered, g.height);
}

// A layout changed in code may hold any number: a section 2^31 - 1 twips high, places at the ends
// of int, a font of 1e300 points. The document brings them into range before it does any
// arithmetic, so pages stay few and fast, and nothing overflows.
TEST(ReportPagination, ExtremeLayoutsPaginateIntoFewPagesQuickly) {
    ReportLayout l = fixtureLayout();
    l.sections[2].height = std::numeric_limits<int>::max();
    // Corners at the ends of int: the width and height QRect would compute overflow.
    l.sections[2].controls[0].place =
        QRect(QPoint(std::numeric_limits<int>::max() - 10, std::numeric_limits<int>::min()),
              QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    l.sections[2].controls[1].font = host::OleFont{QStringLiteral("Arial"), 1e300};
    l.sections[1].height = std::numeric_limits<int>::max() / 2;
    l.topMargin = std::numeric_limits<int>::max();
    l.bottomMargin = std::numeric_limits<int>::min();
    testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
    ReportDocument doc(l, fixtureRows(3, QStringLiteral("nota")));
    const int pages = doc.pageCount();
    EXPECT_GT(pages, 0);
    EXPECT_LT(pages, 100);
    EXPECT_LT(t.elapsedMs(), 5000);
    const QRect place = doc.layout().sections[2].controls[0].place;
    EXPECT_EQ(place.left(), ReportLayout::kMaxTwips);
    EXPECT_EQ(place.top(), -ReportLayout::kMaxTwips);
    EXPECT_EQ(place.width(), 11);
    EXPECT_EQ(place.height(), ReportLayout::kMaxTwips);
    EXPECT_EQ(doc.layout().sections[2].height, ReportLayout::kMaxTwips);
    EXPECT_FALSE(doc.pageImage(0, 20).isNull());
}

TEST(ReportRendering, PdfCarriesHeadersValuesAndPageNumbers) {
    ReportLayout l = *loadStoredLayout(QStringLiteral("Cedula")).layout;
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta2"))->caption =
        QStringLiteral("Estudio Quarnel");
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta1"))->caption =
        QStringLiteral("Estudio Quarnel");
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"cedulaid", "monto", "fechaentrega",
                                                              "fechadevolucion", "jusgado", "carpetaid",
                                                              "positivo", "notas", "expediente"});
    for (int i = 0; i < 25; ++i)
        rows->addRow({7000 + i, 1430.5, QStringLiteral("2026-03-02"), QDate(2026, 4, 15),
                      QStringLiteral("Juzgado Laboral Nº 2"), 105, i == 0 ? -1 : 0,
                      QStringLiteral("Notificada"), 2001});
    ReportDocument doc(l, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cedulas.pdf"));
    ASSERT_TRUE(doc.writePdf(path));
    const int pages = doc.pageCount();
    ASSERT_GE(pages, 2);
    const QString text = pdfText(path);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    for (const char* expected :
         {"Nº de Cedula", "Fecha de Entrega:", "Juzgado Laboral Nº 2", "7024", "1.430,50", "02/03/2026",
          "15/04/2026", "Negativa", "Positiva", "Notificada"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Every page ends with its number.
    const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("Estudio Quarnel"))) << "page " << p + 1;
        EXPECT_EQ(pageTexts[p].trimmed().split(QLatin1Char('\n')).last().trimmed(), QString::number(p + 1));
    }
    // An unwritable path fails with a message instead of a file.
    QString error;
    EXPECT_FALSE(
        ReportDocument(l, rows).writePdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ReportRendering, PageImageShowsTheFirmNameInRedOverItsShadowAndTheLogo) {
    ReportLayout l = *loadStoredLayout(QStringLiteral("Oficio")).layout;
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(QColor(0, 0, 255));
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Image1"))->picture = logo;
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta2"))->caption = QStringLiteral("Quarnel");
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta1"))->caption = QStringLiteral("Quarnel");
    ReportDocument doc(l, nullptr);
    const QImage page = doc.pageImage(0, 96);
    EXPECT_EQ(page.size(), QSize(794, 1123)); // A4 at 96 dpi
    int red = 0, black = 0, blue = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c == QColor(192, 0, 0)) ++red;
            if (c == QColor(0, 0, 0)) ++black;
            if (c == QColor(0, 0, 255)) ++blue;
        }
    EXPECT_GT(red, 500);
    EXPECT_GT(black, 20);       // the shadow shows beside the red name
    EXPECT_GT(blue, 170 * 170); // the logo fills its 2670-twip square (178 px)
}

TEST(ReportPreviewWindow, ShowsTheFirstPageAtOnceAndCountsTheRestLater) {
    Reports::reset();
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"cedulaid"});
    for (int i = 0; i < 3000; ++i)
        rows->addRow({i});
    Reports::setRowProvider([rows](const ReportLayout&) { return rows; });
    ReportPreview* preview = Reports::show(QStringLiteral("Cedula"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vista previa de impresión"));
    EXPECT_FALSE(preview->shownImage().isNull());
    EXPECT_LT(preview->document()->pagesLaidOut(), 10); // not the whole listing yet
    EXPECT_TRUE(preview->pageText().endsWith(QLatin1Char('+')));
    preview->nextPage();
    EXPECT_EQ(preview->currentPage(), 1);
    EXPECT_EQ(preview->findChild<QSpinBox*>(QStringLiteral("pageBox"))->value(), 2);
    preview->lastPage();
    const int pages = preview->document()->pageCount();
    EXPECT_EQ(preview->currentPage(), pages - 1);
    EXPECT_EQ(preview->pageText(), QStringLiteral("de %1").arg(pages));
    preview->nextPage(); // past the end stays on the last page
    EXPECT_EQ(preview->currentPage(), pages - 1);
    preview->firstPage();
    EXPECT_EQ(preview->currentPage(), 0);
    const int width100 = preview->shownImage().width();
    preview->setZoom(50);
    EXPECT_NEAR(preview->shownImage().width(), width100 / 2, 2);
    // Closing lets the rows go; the next showing fills the same window again.
    preview->close();
    EXPECT_EQ(preview->document(), nullptr);
    EXPECT_EQ(Reports::openPreview(QStringLiteral("Cedula")), nullptr);
    EXPECT_EQ(Reports::show(QStringLiteral("Cedula")), preview);
    EXPECT_EQ(preview->document()->rows().rowCount(), 3000);
    Reports::reset();
}

// Every listing's preview has the one title of the program's previews, the editor's "Vista previa
// de impresión", whatever the listing is called (its name is on its paper): a table over every
// layout the program has.
TEST(ReportPreviewWindow, EveryListingsPreviewIsTitledAsTheProgramsPreviewsAre) {
    EXPECT_EQ(previewTitle(), QStringLiteral("Vista previa de impresión"));
    const QStringList names = storedLayoutNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Reports::reset();
        Reports::setRowProvider(
            [](const ReportLayout&) { return std::make_shared<MemoryRowSource>(QStringList{"id"}); });
        ReportPreview* preview = Reports::show(name);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vista previa de impresión"));
    }
    Reports::reset();
}

TEST(ReportPreviewWindow, EachLayoutHasOneWindowThatShowsTheLatestRows) {
    Reports::reset();
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"cedulaid", "mandamientosid", "carpetaid"});
    rows->addRow({1, 2, 3});
    Reports::setRowProvider([&rows](const ReportLayout&) { return rows; });
    ReportPreview* cedula = Reports::show(QStringLiteral("Cedula"));
    ReportPreview* mandamiento = Reports::show(QStringLiteral("mandamiento"));
    EXPECT_NE(cedula, mandamiento);
    EXPECT_TRUE(cedula->isVisible() && mandamiento->isVisible());
    EXPECT_EQ(Reports::openPreview(QStringLiteral("cedula")), cedula);
    // The open preview keeps its own copy of the rows: a later reopen of the source does not
    // change it, and showing the layout again puts the new rows into the same window.
    auto before = cedula->document();
    rows = std::make_shared<MemoryRowSource>(QStringList{"cedulaid"});
    rows->addRow({41});
    rows->addRow({42});
    EXPECT_EQ(before->rows().rowCount(), 1);
    EXPECT_EQ(Reports::show(QStringLiteral("Cedula")), cedula);
    EXPECT_EQ(cedula->document()->rows().rowCount(), 2);
    EXPECT_EQ(cedula->document()->rows().value(1, 0).toInt(), 42);
    // Rows in memory are read in place, not copied: rows added to the source after the showing do
    // not join the shown report, and columns the layout binds but the source lacks print empty.
    rows->addRow({43});
    EXPECT_EQ(cedula->document()->rows().rowCount(), 2);
    EXPECT_FALSE(cedula->document()->rows().hasRow(2));
    EXPECT_TRUE(cedula->document()->rows().value(2, 0).isNull());
    const int carpeta = cedula->document()->rows().columnIndex(QStringLiteral("carpetaid"));
    ASSERT_GE(carpeta, 0);
    EXPECT_TRUE(cedula->document()->rows().value(0, carpeta).isNull());
    Reports::reset();
}

TEST(ReportPreviewWindow, ExportsThePdfItShows) {
    Reports::reset();
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"descripcion", "jusgado"});
    rows->addRow(
        {QStringLiteral("Pérez c/ Gómez s/ cobro de pesos"), QStringLiteral("Juzgado de Familia Nº 3")});
    Reports::setRowProvider([rows](const ReportLayout&) { return rows; });
    ReportPreview* preview = Reports::show(QStringLiteral("expediente"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expedientes.pdf"));
    ASSERT_TRUE(preview->exportPdfTo(path));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Pérez c/ Gómez s/ cobro de pesos")));
    EXPECT_TRUE(text.contains(QStringLiteral("Numero de expediente:")));
    Reports::reset();
}

TEST(ReportPreviewWindow, ReportsAreLaidOutOnTheDefaultPrintersPaper) {
    Reports::reset();
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"inscrip"});
    rows->addRow({QStringLiteral("10")});
    Reports::setRowProvider([rows](const ReportLayout&) { return rows; });
    EXPECT_EQ(Reports::show(QStringLiteral("cartadocumento"))->document()->pageSizeTwips(),
              QSize(11906, 16838));
    // The editor puts legal paper in the printer before showing the carta documento.
    Reports::setDefaultPaper(QPageSize(QPageSize::Legal));
    ReportPreview* carta = Reports::show(QStringLiteral("cartadocumento"));
    EXPECT_EQ(carta->document()->pageSizeTwips(), QSize(12240, 20160));
    EXPECT_EQ(carta->document()->pageSize().id(), QPageSize::Legal);
    Reports::setDefaultPaper(QPageSize()); // not a paper: the last one stays
    EXPECT_EQ(Reports::defaultPaper().id(), QPageSize::Legal);
    Reports::reset();
    EXPECT_EQ(Reports::defaultPaper().id(), QPageSize::A4);
}

TEST(ReportRendering, PrintsThePagesOfThePrintersRange) {
    ReportLayout l = fixtureLayout();
    ReportDocument doc(l, fixtureRows(40));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("impreso.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(doc.print(printer));
    const QStringList pages = pdfText(printer.outputFileName()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Fila 14")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Página 3")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Listado de prueba"))); // the report header is on page 1
}
