// The layouts over the data environment: what a report prints is what the shared recordset
// holds, and the firm header comes from the firm record.
#include "host/tests/ChildProgram.h"
#include "report/FirmHeader.h"
#include "report/RecordsetRowSource.h"
#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"

#include "data/DataEnvironment.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

using namespace report;

namespace {

QByteArray bmpLogo(const QColor& colour) {
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    return bytes;
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // However loaded the machine, the tool is given its time: a hang is ended by the tests' runner.
    if (!testtime::ended(p)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A small firm: a few rows in every table that a layout prints.
struct SeededFirm : ::testing::Test {
    QTemporaryDir dir;
    data::DataEnvironment env;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok());
        data::DataEnvironment::setCurrent(&env);
        Reports::reset();
        exec("UPDATE DatosGim SET NombGinmasio = ?, logogim = ?",
             {QStringLiteral("Estudio Quarnel"), bmpLogo(Qt::blue)});
        const QDate d(2026, 3, 2);
        for (int i = 0; i < 4; ++i) {
            const QString court =
                i % 2 ? QStringLiteral("Juzgado Laboral Nº 2") : QStringLiteral("Juzgado Civil Nº 1");
            exec("INSERT INTO clientes (inscrip, apellido, nombre, Dir, tel, actividad) VALUES (?, ?, ?, ?, "
                 "?, ?)",
                 {QString::number(500 + i), QStringLiteral("Pérez %1").arg(i), QStringLiteral("Ana"),
                  QStringLiteral("Calle 7 Nº 12"), QStringLiteral("221-4000"), i % 2});
            exec("INSERT INTO cedula (cedulaid, monto, fechaentrega, fechadevolucion, jusgado, carpetaid, "
                 "expediente, "
                 "positivo, notas) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {1000 + i, 150.5 * (i + 1), d, d.addDays(10 + i), court, 1, 1, i == 0 ? -1 : 0,
                  QStringLiteral("Nota %1").arg(i)});
            exec("INSERT INTO mandamiento (mandamientosid, monto, fechadevolucion, jusgado, carpetaid, "
                 "positivo) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 {2000 + i, 99.99, d.addDays(i), court, 1, 0});
            exec("INSERT INTO oficios (oficiosid, monto, fechadevolucion, jusgado, caarpetaid, rechazada, "
                 "contestado) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {3000 + i, 10, d.addDays(i), court, 1, -1, 0});
            exec("INSERT INTO expediente (carpetaid, descripcion, jusgado, numexpediente, fechainicio, "
                 "fechadevuelve, "
                 "retirado) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {1, QStringLiteral("Pérez c/ Gómez s/ cobro de pesos %1").arg(i), court, 45000 + i, d,
                  d.addDays(30), -1});
            exec("INSERT INTO Escritos (idcuenta, expedienteid, tipo, fecha, fechamodifica, autos, detalle2) "
                 "VALUES ('1', '1', 'Escritos', ?, ?, ?, ?)",
                 {d, d, QStringLiteral("Pérez c/ Gómez"), QStringLiteral("Solicita audiencia %1").arg(i)});
            for (const char* ledger : {"cuentacorr", "pagosparcial", "deudacuentacorriente"})
                exec(
                    QStringLiteral("INSERT INTO %1 (inscrip, anno, detalle, monto, fecha, Estado, fechapago) "
                                   "VALUES ('1', 2026, ?, ?, ?, 'P', ?)")
                        .arg(QLatin1String(ledger)),
                    {QStringLiteral("Cuota %1").arg(i + 1), 1000.25, d, d.addDays(3)});
            exec("INSERT INTO gastos (anno, detalle, monto, fecha) VALUES (2026, 'Resmas', 12.5, ?)", {d});
            exec("INSERT INTO deudaclientes (autocliente, apellido, nombre, tel, localidad, prov, Pais, "
                 "actividad) "
                 "VALUES ('1', ?, 'Luis', '261-1', 'Godoy Cruz', 'Mendoza', 'Argentina', -1)",
                 {QStringLiteral("Núñez %1").arg(i)});
            exec("INSERT INTO agenda (id, Nota, fecha, hora, tipo) VALUES (?, ?, ?, '09:30 am', 'Llamado')",
                 {i, QStringLiteral("Llamar al cliente %1").arg(i), d});
        }
    }
    void TearDown() override {
        Reports::reset();
        data::DataEnvironment::setCurrent(nullptr);
    }
    void exec(const char* sql, const QVariantList& params = {}) { exec(QString::fromUtf8(sql), params); }
    void exec(const QString& sql, const QVariantList& params = {}) {
        const data::DbResult r = env.execute(sql, params);
        ASSERT_TRUE(r.ok()) << qPrintable(r.message());
    }
    data::Recordset& rs(const char* name) { return *env.recordset(QLatin1String(name)); }
};

QStringList rowValues(const RowSource& rows, const char* field) {
    QStringList out;
    const int c = rows.columnIndex(QLatin1String(field));
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, c).toString();
    return out;
}

} // namespace

TEST_F(SeededFirm, AReportPrintsTheRecordsetsCurrentRowsInTheirOrderAndUnderTheFilter) {
    data::Recordset& cedulas = rs("rsceddula");
    ASSERT_TRUE(
        data::ReopenRecordset(cedulas, QStringLiteral("select * from cedula order by cedulaid desc")).ok());
    const ReportLayout& layout = *Reports::layout(QStringLiteral("Cedula"));
    EXPECT_EQ(rowValues(*Reports::rowsFor(layout), "cedulaid"),
              (QStringList{"1003", "1002", "1001", "1000"}));

    ASSERT_TRUE(cedulas.setFilter(QStringLiteral("cedulaid=1002")).ok());
    EXPECT_EQ(rowValues(*Reports::rowsFor(layout), "cedulaid"), QStringList{"1002"});
    // The report reads the rows without moving the recordset's current row.
    cedulas.clearFilter();
    ASSERT_TRUE(cedulas.moveToRow(2));
    (void)Reports::rowsFor(layout);
    EXPECT_EQ(cedulas.currentRow(), 2);

    // Reopened with another listing, the next showing prints the new rows.
    ASSERT_TRUE(
        data::ReopenRecordset(cedulas, QStringLiteral("select * from cedula where positivo = -1")).ok());
    ReportPreview* preview = Reports::show(QStringLiteral("Cedula"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(rowValues(preview->document()->rows(), "cedulaid"), QStringList{"1000"});
    // Dates, amounts and yes/no print as the firm reads them.
    const ReportSection& detail = *preview->document()->layout().sectionOfKind(SectionKind::Detail);
    EXPECT_EQ(preview->document()->controlText(*detail.control(QStringLiteral("txtfechadevolucion")), 0, 1),
              QStringLiteral("12/03/2026"));
    EXPECT_EQ(preview->document()->controlText(*detail.control(QStringLiteral("txtmonto")), 0, 1),
              QStringLiteral("150,50"));
    EXPECT_EQ(preview->document()->controlText(*detail.control(QStringLiteral("txtpositivo")), 0, 1),
              QStringLiteral("Negativa"));
}

TEST_F(SeededFirm, AClosedRecordsetIsOpenedOnItsCommandLikeABoundControl) {
    data::Recordset& tasks = rs("rsAgenda2");
    ASSERT_FALSE(tasks.isOpen());
    const auto rows = Reports::rowsFor(*Reports::layout(QStringLiteral("Tarea")));
    EXPECT_EQ(rows->rowCount(), 4);
    EXPECT_TRUE(tasks.isOpen());
    // A command whose table does not exist prints no rows instead of failing.
    EXPECT_EQ(Reports::rowsFor(*Reports::layout(QStringLiteral("pagoparcialdeudor")))->rowCount(), 0);
}

TEST_F(SeededFirm, StampFirmHeaderPutsTheCurrentLogoAndNameIntoTheNamedSection) {
    ReportLayout& expediente = *Reports::layout(QStringLiteral("expediente"));
    QLabel picture3;
    ASSERT_TRUE(StampFirmHeader(expediente, QStringLiteral("reportHeader"), &picture3));
    ReportSection& header = *expediente.section(QStringLiteral("ReportHeader"));
    EXPECT_EQ(header.control(QStringLiteral("Etiqueta1"))->caption, QStringLiteral("Estudio Quarnel"));
    EXPECT_EQ(header.control(QStringLiteral("Etiqueta2"))->caption, QStringLiteral("Estudio Quarnel"));
    const QImage logo = header.control(QStringLiteral("Image1"))->picture;
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_FALSE(picture3.pixmap().isNull());

    // The firm record is read anew at every stamp: a changed name and logo show next time, and
    // a firm without a logo leaves the picture empty.
    exec("UPDATE DatosGim SET NombGinmasio = 'Quarnel & Asociados', logogim = NULL");
    ASSERT_TRUE(StampFirmHeader(expediente, QStringLiteral("REPORTHEADER"), &picture3));
    EXPECT_EQ(header.control(QStringLiteral("Etiqueta1"))->caption, QStringLiteral("Quarnel & Asociados"));
    EXPECT_EQ(header.control(QStringLiteral("Etiqueta2"))->caption, QStringLiteral("Quarnel & Asociados"));
    EXPECT_TRUE(header.control(QStringLiteral("Image1"))->picture.isNull());
    EXPECT_TRUE(picture3.pixmap().isNull());
    EXPECT_TRUE(rs("rsdatosgim").isOpen());

    // A section the layout does not have changes nothing.
    ReportLayout& cedula = *Reports::layout(QStringLiteral("Cedula"));
    EXPECT_FALSE(StampFirmHeader(cedula, QStringLiteral("ReportHeader")));
    EXPECT_TRUE(cedula.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta1"))->caption.isEmpty());
}

TEST_F(SeededFirm, ShowListingStampsReopensWithoutFilterAndPreviews) {
    data::Recordset& mandamientos = rs("rsmandamiento");
    ASSERT_TRUE(data::ReopenRecordset(mandamientos, QStringLiteral("select * from mandamiento")).ok());
    ASSERT_TRUE(mandamientos.setFilter(QStringLiteral("mandamientosid=2001")).ok());
    ReportLayout& layout = *Reports::layout(QStringLiteral("mandamiento"));
    ReportPreview* preview = ShowListing(
        layout, nullptr, mandamientos,
        QStringLiteral("select * from mandamiento where fechadevolucion >= ? order by fechadevolucion, "
                       "mandamientosid"),
        {QDate(2026, 3, 3)});
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(mandamientos.filter().isEmpty());
    EXPECT_EQ(rowValues(preview->document()->rows(), "mandamientosid"),
              (QStringList{"2001", "2002", "2003"}));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vista previa de impresión"));
    EXPECT_EQ(preview->document()
                  ->layout()
                  .control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta2"))
                  ->caption,
              QStringLiteral("Estudio Quarnel"));
    // A second layout opens a second preview beside the first.
    ReportPreview* second = ShowListing(*Reports::layout(QStringLiteral("Cedula")), nullptr, rs("rsceddula"),
                                        QStringLiteral("select * from cedula"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, preview);
    EXPECT_TRUE(preview->isVisible() && second->isVisible());
    // A query the database refuses shows nothing.
    EXPECT_EQ(ShowListing(layout, nullptr, mandamientos, QStringLiteral("select * from no_existe")), nullptr);
}

TEST_F(SeededFirm, EveryLayoutRendersWithTheFirmHeaderFromTheDatabase) {
    const struct {
        const char* layout;
        const char* table;
        const char* header;   // section of the firm block; none for the letter and the tasks
        const char* expected; // a value of the seeded rows
    } cases[] = {{"DataReport1", "cuentacorr", "PageHeader", "1.000,25"},
                 {"DataReport2", "clientes", "PageHeader", "Pérez 3"},
                 {"DataReport3", "gastos", "PageHeader", "Resmas"},
                 {"DataReport5", "pagosparcial", "ReportHeader", "4.001,00"},
                 {"Oficio", "oficios", "PageHeader", "3003"},
                 {"mandamiento", "mandamiento", "PageHeader", "2003"},
                 {"Cedula", "cedula", "PageHeader", "Nota 3"},
                 {"expediente", "expediente", "reportHeader", "cobro de pesos 3"},
                 {"Deudores", "deudaclientes", "PageHeader", "Núñez 3"},
                 {"Deudorcuentacorr", "deudacuentacorriente", "PageHeader", "4.001,00"},
                 {"pagoparcialdeudor", "pagosparcial", "ReportHeader", "4.001,00"},
                 {"escritos", "Escritos", "PageHeader", "Solicita audiencia 3"},
                 {"cartadocumento", "clientes", nullptr, "Etiqueta17"},
                 {"Tarea", "agenda", nullptr, "Llamar al cliente 3"}};
    const QString out = dir.filePath(QStringLiteral("pdf"));
    QDir().mkpath(out);
    for (const auto& c : cases) {
        ReportLayout& layout = *Reports::layout(QLatin1String(c.layout));
        data::Recordset& rows = *env.recordset(layout.dataMember);
        ASSERT_TRUE(
            data::ReopenRecordset(rows, QStringLiteral("select * from %1").arg(QLatin1String(c.table))).ok())
            << c.layout;
        if (c.header) {
            ASSERT_TRUE(StampFirmHeader(layout, QLatin1String(c.header))) << c.layout;
        }
        ReportDocument doc(layout, Reports::rowsFor(layout));
        const QString pdf = out + QLatin1Char('/') + QLatin1String(c.layout) + QStringLiteral(".pdf");
        ASSERT_TRUE(doc.writePdf(pdf)) << c.layout;
        const QString text = pdfText(pdf);
        EXPECT_EQ(text.contains(QStringLiteral("Estudio Quarnel")), c.header != nullptr) << c.layout;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.layout << "\n" << qPrintable(text);
        EXPECT_FALSE(doc.pageImage(0, 48).isNull());
    }
}

// A firm name too long for one line of the block's large letters prints whole on the first page
// of every listing with the firm block, all of it above the column headings and rules beneath
// the block.
TEST_F(SeededFirm, ALongFirmNamePrintsWholeAboveTheColumnHeadings) {
    const QStringList words{QStringLiteral("Estudio"), QStringLiteral("Juridico"), QStringLiteral("Peralta"),
                            QStringLiteral("&amp;"), QStringLiteral("Asociados")};
    const struct {
        const char *layout, *table, *header;
    } cases[] = {{"DataReport1", "cuentacorr", "PageHeader"},
                 {"DataReport2", "clientes", "PageHeader"},
                 {"DataReport3", "gastos", "PageHeader"},
                 {"DataReport5", "pagosparcial", "ReportHeader"},
                 {"Oficio", "oficios", "PageHeader"},
                 {"mandamiento", "mandamiento", "PageHeader"},
                 {"Cedula", "cedula", "PageHeader"},
                 {"expediente", "expediente", "reportHeader"},
                 {"Deudores", "deudaclientes", "PageHeader"},
                 {"Deudorcuentacorr", "deudacuentacorriente", "PageHeader"},
                 {"pagoparcialdeudor", "pagosparcial", "ReportHeader"},
                 {"escritos", "Escritos", "PageHeader"}};
    struct Word {
        QString text;
        double top, bottom; // points from the top of the page
    };
    // The listing stamped with the firm's name, as a PDF: the words of its first page, and where
    // the headings beneath the firm block begin there.
    auto print = [&](const auto& c, double* headingsTop) {
        std::vector<Word> printed;
        ReportLayout& layout = *Reports::layout(QLatin1String(c.layout));
        EXPECT_TRUE(data::ReopenRecordset(*env.recordset(layout.dataMember),
                                          QStringLiteral("select * from %1").arg(QLatin1String(c.table)))
                        .ok());
        EXPECT_TRUE(StampFirmHeader(layout, QLatin1String(c.header)));
        ReportDocument doc(layout, Reports::rowsFor(layout));
        const QString pdf = dir.filePath(QLatin1String(c.layout) + QStringLiteral("-name.pdf"));
        EXPECT_TRUE(doc.writePdf(pdf));
        const ReportSection& header = *layout.section(QLatin1String(c.header));
        const auto headerIndex = int(&header - layout.sections.data());
        int bandTop = 0;
        for (const PageBand& band : doc.page(0)->bands)
            if (band.section == headerIndex) bandTop = band.y;
        const ReportControl& name = *header.control(QStringLiteral("Etiqueta1"));
        int headings = header.height;
        for (const ReportControl& other : header.controls)
            if (other.kind != ControlKind::Image &&
                other.place.top() > name.place.top() + name.place.height() / 2)
                headings = std::min(headings, other.place.top());
        *headingsTop = (bandTop + headings) / 20.0;
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(testtime::ended(p));
        static const QRegularExpression wordBox(
            QStringLiteral("<word xMin=\"[-\\d.]+\" yMin=\"([-\\d.]+)\" xMax=\"[-\\d.]+\" "
                           "yMax=\"([-\\d.]+)\">([^<]*)</word>"));
        for (auto m = wordBox.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); m.hasNext();) {
            const auto w = m.next();
            printed.push_back({w.captured(3), w.captured(1).toDouble(), w.captured(2).toDouble()});
        }
        return printed;
    };

    exec("UPDATE DatosGim SET NombGinmasio = 'Estudio Juridico Peralta & Asociados'");
    for (const auto& c : cases) {
        double headingsTop = 0;
        QStringList found; // the name, and its shadow where pdftotext keeps both
        for (const Word& w : print(c, &headingsTop)) {
            if (!words.contains(w.text)) continue;
            found << w.text;
            EXPECT_LE(w.bottom, headingsTop + 0.5)
                << c.layout << ": \"" << qPrintable(w.text) << "\" runs into the headings at " << headingsTop;
        }
        for (const QString& w : words)
            EXPECT_TRUE(found.contains(w)) << c.layout << ": " << qPrintable(w);
    }

    // A short name, printed next, is in the block's large letters again (48 points).
    exec("UPDATE DatosGim SET NombGinmasio = 'Estudio Quarnel'");
    double headingsTop = 0;
    int large = 0;
    for (const Word& w : print(cases[8], &headingsTop))
        if (w.text == QLatin1String("Quarnel")) {
            EXPECT_GT(w.bottom - w.top, 48.0);
            ++large;
        }
    EXPECT_GE(large, 1);
}

// A shown report copies its rows as its pages ask for them; whatever it has not read yet is taken
// before the recordset is reopened, filtered or edited, so the report still prints the rows it
// was shown with.
TEST_F(SeededFirm, AShownReportKeepsItsRowsWhenTheRecordsetChanges) {
    data::Recordset& cedulas = rs("rsceddula");
    const QStringList columns{QStringLiteral("cedulaid"), QStringLiteral("notas"), QStringLiteral("nada")};
    const QStringList all{"1000", "1001", "1002", "1003"};
    struct Change {
        const char* what;
        std::function<bool()> apply;
    };
    const Change changes[] = {
        {"reopen",
         [&] { return data::ReopenRecordset(cedulas, "select * from cedula where cedulaid = 1001").ok(); }},
        {"filter", [&] { return cedulas.setFilter(QStringLiteral("cedulaid=1002")).ok(); }},
        {"edit",
         [&] {
             return cedulas.moveToRow(3) && cedulas.setValue("cedulaid", 7).ok() && cedulas.update().ok();
         }},
        {"close",
         [&] {
             cedulas.close();
             return true;
         }},
    };
    for (const Change& change : changes) {
        ASSERT_TRUE(data::ReopenRecordset(cedulas, "select * from cedula order by cedulaid").ok());
        auto snapshot = recordsetSnapshot(cedulas, columns);
        EXPECT_EQ(snapshot->value(0, 0).toString(), "1000"); // one page read before the change
        ASSERT_TRUE(change.apply()) << change.what;
        EXPECT_EQ(rowValues(*snapshot, "cedulaid"), all) << change.what;
        EXPECT_TRUE(snapshot->value(3, 2).isNull()) << change.what;
        EXPECT_EQ(snapshot->columnNames(), columns);
        if (QString::fromLatin1(change.what) == QLatin1String("edit")) {
            ASSERT_TRUE(env.execute("update cedula set cedulaid = 1003 where cedulaid = 7").ok());
        }
    }
    // The snapshot may outlive the recordset's rows and the snapshot's own connections go with it.
    ASSERT_TRUE(data::ReopenRecordset(cedulas, "select * from cedula order by cedulaid").ok());
    auto snapshot = recordsetSnapshot(cedulas, columns);
    ASSERT_TRUE(data::ReopenRecordset(cedulas, "select * from cedula order by cedulaid").ok());
    EXPECT_EQ(rowValues(*snapshot, "cedulaid"), all);
    snapshot.reset();
    ASSERT_TRUE(data::ReopenRecordset(cedulas, "select * from cedula where cedulaid = 1001").ok());
}

// A listing of many rows shows its first page after reading the rows of that page only, and still
// prints every row, in the recordset's order, once the recordset moves on to other rows.
TEST_F(SeededFirm, TheFirstPageOfALongListingComesBeforeItsLastRowIsRead) {
    constexpr int kRows = 3000;
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO cedula (cedulaid, monto, fechadevolucion, jusgado, carpetaid, notas) "
         "SELECT 10000 + i, i, '2026-04-01', 'Juzgado Civil Nº 1', 1, 'Nota ' || i FROM n",
         {kRows});
    data::Recordset& cedulas = rs("rsceddula");
    ASSERT_TRUE(
        data::ReopenRecordset(cedulas, "select * from cedula where cedulaid > 10000 order by cedulaid desc")
            .ok());
    ASSERT_TRUE(cedulas.hasMoreRows());
    ReportLayout* layout = Reports::layout(QStringLiteral("Cedula"));
    ASSERT_NE(layout, nullptr);
    ReportPreview* preview = Reports::show(*layout);
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->shownImage().isNull());
    EXPECT_TRUE(cedulas.hasMoreRows()) << "the first page read every row";
    EXPECT_LT(cedulas.fetchedCount(), kRows / 2);
    const RowSource& printed = preview->document()->rows();
    EXPECT_TRUE(printed.hasRow(0));
    EXPECT_EQ(printed.value(0, printed.columnIndex(QStringLiteral("cedulaid"))).toInt(), 10000 + kRows);

    // The live recordset source reads no further than the row asked for, either.
    RecordsetRowSource live(cedulas);
    const int before = cedulas.fetchedCount();
    EXPECT_TRUE(live.hasRow(before));
    EXPECT_TRUE(cedulas.hasMoreRows());
    EXPECT_FALSE(live.hasRow(kRows));

    // Another search replaces the recordset's rows; the preview keeps printing its own, all of them.
    ASSERT_TRUE(data::ReopenRecordset(cedulas, "select * from cedula where cedulaid = 1001").ok());
    ASSERT_EQ(printed.rowCount(), kRows);
    const int id = printed.columnIndex(QStringLiteral("cedulaid"));
    for (const int r : {0, 255, 256, 1500, kRows - 1})
        EXPECT_EQ(printed.value(r, id).toInt(), 10000 + kRows - r) << r;
    EXPECT_FALSE(printed.hasRow(kRows));
    const int pages = preview->document()->pageCount();
    EXPECT_GT(pages, 10);
}

// A listing printed again while its preview is still open (the user's second print): the reopen
// hands the old rows to the preview without reading the rest of them, and the preview goes on
// printing them, all of them, read from the old open itself (on the reading connection it was
// opened on, not the program's connection), even after the table is changed; the new open reads its
// rows on a reading connection of its own.
TEST_F(SeededFirm, ReopeningAListingWithItsPreviewOpenReadsNoMoreOfTheOldRows) {
    constexpr int kRows = 4000;
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO cedula (cedulaid, monto, fechadevolucion, jusgado, carpetaid, notas) "
         "SELECT 10000 + i, i, '2026-04-01', 'Juzgado Civil Nº 1', 1, 'Nota ' || i FROM n",
         {kRows});
    // Every row the engine hands out passes through this function: it counts the rows read, on
    // every connection to the file (lists are read on reading connections of their own).
    static int rowsStepped = 0;
    static std::map<sqlite3*, int> steppedOn; // the rows read on each connection
    rowsStepped = 0;
    steppedOn.clear();
    struct Counter {
        static int registerOn(sqlite3* db, char**, const sqlite3_api_routines*) {
            return sqlite3_create_function(
                db, "contada", 1, SQLITE_UTF8, nullptr,
                [](sqlite3_context* context, int, sqlite3_value** argv) {
                    ++rowsStepped;
                    ++steppedOn[sqlite3_context_db_handle(context)];
                    sqlite3_result_value(context, argv[0]);
                },
                nullptr, nullptr);
        }
    };
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Counter::registerOn)), SQLITE_OK);
    const auto noCounter = qScopeGuard(
        [] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Counter::registerOn)); });
    // Opened again, every connection to the file has it.
    ASSERT_TRUE(env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok());
    data::Recordset& cedulas = rs("rsceddula");
    const QString listing = QStringLiteral(
        "select cedulaid, contada(notas) as notas, fechadevolucion from cedula where cedulaid > 10000 "
        "order by cedulaid");
    ASSERT_TRUE(data::ReopenRecordset(cedulas, listing).ok());
    ReportLayout* layout = Reports::layout(QStringLiteral("Cedula"));
    ASSERT_NE(layout, nullptr);
    ReportPreview* preview = Reports::show(*layout);
    ASSERT_NE(preview, nullptr);
    const RowSource& printed = preview->document()->rows();
    const int id = printed.columnIndex(QStringLiteral("cedulaid"));
    const int notes = printed.columnIndex(QStringLiteral("notas"));
    ASSERT_GE(notes, 0);
    EXPECT_EQ(printed.value(0, notes).toString(), "Nota 1");
    const int readForTheFirstPage = rowsStepped;
    EXPECT_LT(readForTheFirstPage, kRows / 4);
    // Read on one reading connection, not the program's.
    ASSERT_EQ(steppedOn.size(), 1u);
    sqlite3* const oldOpen = steppedOn.begin()->first;
    EXPECT_NE(oldOpen, env.Connection1().handle()) << "the listing was read on the program's connection";

    // The same listing again, as its menu item does it, while the preview is open: not one more of
    // the old rows is read, and the new rows are read on another reading connection.
    ASSERT_TRUE(data::ReopenRecordset(cedulas, listing).ok());
    EXPECT_EQ(steppedOn[oldOpen], readForTheFirstPage) << "the reopen read old rows";
    EXPECT_LT(rowsStepped, readForTheFirstPage + kRows / 4) << "the reopen read the old rows to their end";
    EXPECT_EQ(steppedOn.count(env.Connection1().handle()), 0u)
        << "rows were read on the program's connection";
    const int readByTheNewOpen = rowsStepped - readForTheFirstPage;
    EXPECT_GT(readByTheNewOpen, 0);
    // The preview reads on, from the old open itself.
    EXPECT_EQ(printed.value(kRows / 2, notes).toString(), QStringLiteral("Nota %1").arg(kRows / 2 + 1));
    EXPECT_GE(steppedOn[oldOpen], kRows / 2 + 1) << "the preview's rows were not read from the old open";
    EXPECT_EQ(rowsStepped - steppedOn[oldOpen], readByTheNewOpen) << "the new open read on for the preview";

    // A write never reaches the old open: the preview keeps the rows it was built on.
    exec("update cedula set notas = 'Cambiada'");
    ASSERT_EQ(printed.rowCount(), kRows);
    for (const int r : {0, kRows / 2, kRows / 2 + 600, kRows - 1}) {
        EXPECT_EQ(printed.value(r, id).toInt(), 10001 + r) << r;
        EXPECT_EQ(printed.value(r, notes).toString(), QStringLiteral("Nota %1").arg(r + 1)) << r;
    }
    EXPECT_FALSE(printed.hasRow(kRows));
    // The recordset itself holds the new open, and the next showing prints it.
    ASSERT_TRUE(data::ReopenRecordset(cedulas, listing).ok());
    EXPECT_EQ(cedulas.valueAt(kRows - 1, QStringLiteral("notas")).toString(), "Cambiada");
    Reports::show(*layout);
    const RowSource& again = preview->document()->rows();
    EXPECT_EQ(again.value(0, again.columnIndex(QStringLiteral("notas"))).toString(), "Cambiada");
}
