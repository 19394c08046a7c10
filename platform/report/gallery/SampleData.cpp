/*
 * Makes repeatable sample content for the report layouts: table rows computed from the row number,
 * a drawn logo, and captions written straight into a layout. rowsFor picks a column list by the
 * name it is given and fills it through one shared helper, so the values of a row must stay in the
 * order of its columns. Neither random numbers nor the clock are used, so the same name and count
 * give the same rows. stamp does not depend on the rows; it changes the caller's layout in place.
 */
#include "SampleData.h"

#include <QDate>
#include <QPainter>
#include <QPainterPath>

namespace report::sample {

namespace {

// Cycled by row number through size(), so a court can be added without touching the row code. With
// four entries, rows 0, 4 and 8 name the first one.
const QStringList kCourts{QStringLiteral("Juzgado Civil y Comercial Nº 1"),
                          QStringLiteral("Juzgado Laboral Nº 2"), QStringLiteral("Juzgado de Familia Nº 3"),
                          QStringLiteral("Juzgado Civil y Comercial Nº 12")};
// rowsFor indexes this list and kNames with a literal 6, so both need at least six entries, and a
// seventh stays unused until those remainders change too.
const QStringList kSurnames{QStringLiteral("Pérez"),   QStringLiteral("Gómez"),
                            QStringLiteral("Núñez"),   QStringLiteral("Fernández"),
                            QStringLiteral("Iñíguez"), QStringLiteral("Álvarez")};
const QStringList kNames{QStringLiteral("María José"), QStringLiteral("Juan Carlos"),
                         QStringLiteral("Ana"),        QStringLiteral("Roberto"),
                         QStringLiteral("Lucía"),      QStringLiteral("Martín")};

// The remainders by 5 are tested first and win over odd and even. Rows 0 to 5 give empty, long,
// empty, the short request, empty and "Sin observaciones."; row 6 gets the long text although it
// is even.
QString notes(int i) {
    if (i % 5 == 1)
        return QStringLiteral(
            "Diligenciada en el domicilio denunciado. El oficial notificador deja constancia de que "
            "el requerido no se encontraba; se fijó la cédula en la puerta de acceso. Se solicita "
            "nueva diligencia con habilitación de días y horas inhábiles y con carácter de urgente, "
            "bajo responsabilidad de la parte actora, conforme lo ordenado a fs. 112.");
    if (i % 5 == 3) return QStringLiteral("Retirar copia certificada.");
    return i % 2 ? QStringLiteral("Sin observaciones.") : QString();
}

// Rows carry dates as ISO text such as 2026-03-02, not as QDate values; text in this form sorts in
// date order.
QVariant isoDate(const QDate& d) {
    return d.toString(Qt::ISODate);
}

} // namespace

QImage firmLogo() {
    QImage logo(240, 240, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the corners outside the disc would show
    // garbage.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 60, 120));
    // Without a pen the disc gets no outline; the strokes that follow set their own.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(8, 8, 224, 224));
    p.setPen(QPen(QColor(230, 200, 90), 10));
    p.drawLine(QPointF(120, 50), QPointF(120, 190));
    p.drawLine(QPointF(60, 80), QPointF(180, 80));
    // QPainter takes angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 180 degrees and turning 180 more draws the lower half of the circle. Its centre
    // is at x = 35 + 25 = 60, under the left end of the horizontal bar; the next arc mirrors it at
    // x = 180.
    p.drawArc(QRectF(35, 80, 50, 50), 180 * 16, 180 * 16);
    p.drawArc(QRectF(155, 80, 50, 50), 180 * 16, 180 * 16);
    p.drawLine(QPointF(85, 190), QPointF(155, 190));
    return logo;
}

QString firmName() {
    return QStringLiteral("Estudio Quarnel");
}

std::shared_ptr<MemoryRowSource> rowsFor(const QString& member, int count) {
    // Zero and negative counts both become 7, so the result has at least one row.
    const int n = count > 0 ? count : 7;
    // A fixed day instead of today keeps the rows equal from run to run; the dates below are
    // offsets from it.
    const QDate base(2026, 3, 2);
    auto m = member.toLower();
    std::shared_ptr<MemoryRowSource> rows;
    // Captures the pointer by reference because it is still null here; each branch has to create
    // its source before the first add.
    auto add = [&](std::vector<QVariant> r) { rows->addRow(std::move(r)); };
    if (m == QLatin1String("ceddula") || m == QLatin1String("mandamiento") || m == QLatin1String("oficio")) {
        // Three names share one row recipe and differ only in the key column and, for oficio, the
        // carpeta column, so a change to the values below reaches all three.
        const QString id = m == QLatin1String("ceddula")       ? QStringLiteral("cedulaid")
                           : m == QLatin1String("mandamiento") ? QStringLiteral("mandamientosid")
                                                               : QStringLiteral("oficiosid");
        const QString client =
            m == QLatin1String("oficio") ? QStringLiteral("caarpetaid") : QStringLiteral("carpetaid");
        rows = std::make_shared<MemoryRowSource>(QStringList{
            id, QStringLiteral("monto"), QStringLiteral("fechaentrega"), QStringLiteral("fechadiligencia"),
            QStringLiteral("fechadevolucion"), QStringLiteral("jusgado"), client,
            QStringLiteral("expediente"), QStringLiteral("positivo"), QStringLiteral("rechazada"),
            QStringLiteral("contestado"), QStringLiteral("notas")});
        // Integer division puts ten rows on each delivery day. Row 12 has id 1012, monto 1250.5 *
        // 5 + 180 = 6432.5, delivery on 2026-03-03 and return on 2026-03-23. As 12 divides by 4,
        // its fechadiligencia is an empty QVariant and rechazada is -1; as it divides by 3,
        // positivo is -1 too.
        for (int i = 0; i < n; ++i)
            add({1000 + i, 1250.5 * (i % 7) + 180, isoDate(base.addDays(i / 10)),
                 i % 4 ? isoDate(base.addDays(i / 10 + 3)) : QVariant(), isoDate(base.addDays(i / 10 + 20)),
                 kCourts[i % kCourts.size()], 100 + i % 40, 2000 + i % 300, i % 3 ? 0 : -1, i % 4 ? 0 : -1,
                 i % 2 ? -1 : 0, notes(i)});
    } else if (m == QLatin1String("expediente")) {
        rows = std::make_shared<MemoryRowSource>(QStringList{"carpetaid", "descripcion", "fechainicio",
                                                             "numexpediente", "jusgado", "fechadevuelve"});
        // Rows 1, 4, 7 and so on get the long title, the others the short one. The offset of 2
        // keeps the two parties of a short title different: row 5 pairs entry 5 with entry 1.
        for (int i = 0; i < n; ++i)
            add({100 + i,
                 i % 3 == 1
                     ? QStringLiteral("%1 %2 c/ Transportes del Sur S.A. y otros s/ daños y perjuicios "
                                      "derivados de accidente de tránsito (con lesiones) y beneficio de "
                                      "litigar sin gastos")
                           .arg(kSurnames[i % 6], kNames[i % 6])
                     : QStringLiteral("%1 c/ %2 s/ cobro de pesos")
                           .arg(kSurnames[i % 6], kSurnames[(i + 2) % 6]),
                 isoDate(base.addDays(-300 + i)), 45000 + i, kCourts[i % kCourts.size()],
                 isoDate(base.addDays(15 + i))});
    } else if (m == QLatin1String("escrito")) {
        rows = std::make_shared<MemoryRowSource>(
            QStringList{"tipo", "fecha", "fechamodifica", "autos", "detalle2"});
        // Built once before the loop, nine copies of the sentence, and used by the odd rows.
        QString longText;
        for (int k = 0; k < 9; ++k)
            longText += QStringLiteral(
                "Que vengo por el presente a solicitar se libre cédula de notificación al domicilio "
                "real del demandado, a fin de dar cumplimiento con lo ordenado por V.S. en autos. ");
        for (int i = 0; i < n; ++i)
            add({QStringList{"Escritos", "Cedula", "Carta Documento"}[i % 3], isoDate(base.addDays(i)),
                 isoDate(base.addDays(i + 2)),
                 QStringLiteral("%1 c/ %2 s/ ejecutivo").arg(kSurnames[i % 6], kSurnames[(i + 1) % 6]),
                 i % 2 ? longText : QStringLiteral("Solicita se fije nueva fecha de audiencia.")});
    } else if (m == QLatin1String("command1") || m == QLatin1String("deudacartadoc")) {
        rows = std::make_shared<MemoryRowSource>(
            QStringList{"inscrip", "apellido", "nombre", "dir", "tel", "actividad"});
        for (int i = 0; i < n; ++i)
            add({QString::number(500 + i), kSurnames[i % 6], kNames[i % 6],
                 QStringLiteral("Av. San Martín %1").arg(100 + i * 17),
                 QStringLiteral("0221-45%1").arg(1000 + i), i % 2 ? -1 : 0});
    } else if (m == QLatin1String("deudores")) {
        rows = std::make_shared<MemoryRowSource>(QStringList{
            "inscrip", "autocliente", "apellido", "nombre", "tel", "localidad", "prov", "pais", "actividad"});
        // autocliente repeats after four rows, so rows 0 and 4 both hold 500, while inscrip stays
        // unique.
        for (int i = 0; i < n; ++i)
            add({i + 1, QString::number(500 + i % 4), kSurnames[(i + 3) % 6], kNames[i % 6],
                 QStringLiteral("261-15%1").arg(2000 + i), QStringLiteral("Godoy Cruz"),
                 QStringLiteral("Mendoza"), QStringLiteral("Argentina"), i % 2 ? -1 : 0});
    } else if (m == QLatin1String("agenda2")) {
        rows = std::make_shared<MemoryRowSource>(QStringList{"Nota", "fecha", "hora", "tipo"});
        // The hour is padded to two digits and cycles through 09:30, 10:30 and 11:30 am.
        for (int i = 0; i < n; ++i)
            add({i % 3 == 0 ? QStringLiteral(
                                  "Audiencia de vista de causa en el Juzgado Laboral Nº 2; llevar el legajo "
                                  "completo, la prueba documental y confirmar la asistencia de los testigos.")
                            : QStringLiteral("Llamar al cliente %1").arg(kSurnames[i % 6]),
                 isoDate(base.addDays(i)), QStringLiteral("%1:30 am").arg(9 + i % 3, 2, 10, QLatin1Char('0')),
                 i % 2 ? QStringLiteral("Audiencia") : QStringLiteral("Llamado")});
    } else if (m == QLatin1String("compras")) {
        rows = std::make_shared<MemoryRowSource>(QStringList{"compran", "anno", "detalle", "monto", "fecha"});
        for (int i = 0; i < n; ++i)
            add({i + 1, 2026, QStringList{"Resmas A4", "Tóner", "Sellos", "Estampillas"}[i % 4],
                 350.0 + i * 99.99, isoDate(base.addDays(i))});
    } else {
        // The ledgers: cuentacor, deudacuentacorr, pagoparcial, pagpparcialdeuda.
        rows = std::make_shared<MemoryRowSource>(
            QStringList{"inscrip", "anno", "detalle", "monto", "fecha", "emision", "estado", "fechapago"});
        for (int i = 0; i < n; ++i)
            add({QString::number(500 + i % 3), 2026, QStringLiteral("Honorarios cuota %1").arg(i + 1),
                 15000.0 + i * 1234.56, isoDate(base.addDays(i * 7)), 300 + i,
                 i % 2 ? QStringLiteral("P") : QStringLiteral("I"),
                 i % 2 ? isoDate(base.addDays(i * 7 + 5)) : QVariant()});
    }
    return rows;
}

// Layout names are matched with exact case. Call it before the layout is rendered, since it only
// sets pictures and captions.
void stamp(ReportLayout& layout) {
    for (const char* section : {"PageHeader", "ReportHeader"}) {
        // Image1 marks a header that carries the firm's heading; a section without it is left
        // alone. One that has it must also have Etiqueta1 and Etiqueta2.
        if (ReportControl* image = layout.control(QLatin1String(section), QStringLiteral("Image1"))) {
            image->picture = firmLogo();
            layout.control(QLatin1String(section), QStringLiteral("Etiqueta2"))->caption = firmName();
            layout.control(QLatin1String(section), QStringLiteral("Etiqueta1"))->caption = firmName();
        }
    }
    if (ReportControl* title = layout.control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5")))
        title->caption =
            QStringLiteral("Informe de pagos por periodo comprendido del 01/03/2026 y el 31/03/2026");
    // Runs after the loop, so this title is the one that stays if both write to the same control.
    if (layout.name == QLatin1String("Tarea"))
        layout.control(QStringLiteral("pageHeader"), QStringLiteral("Etiqueta2"))->caption =
            QStringLiteral("Tareas a realizar entre el periodo del 02/03/2026 y el 09/03/2026");
    if (layout.name == QLatin1String("cartadocumento")) {
        // The same eight texts appear twice, under two sets of control names: four lines for the
        // sender, then four for the addressee. Change a text in both halves to keep them alike.
        const struct {
            const char* name;
            const char* text;
        } captions[] = {{"Etiqueta18", "Estudio Quarnel\nDra. Laura Quarnel"},
                        {"Etiqueta10", "Calle 7 Nº 1234, 2º B"},
                        {"Etiqueta12", "1900          La Plata"},
                        {"Etiqueta13", "Buenos Aires"},
                        {"Etiqueta2", "Pérez, María José"},
                        {"Etiqueta3", "Av. San Martín 117"},
                        {"Etiqueta4", "7130          Chascomús"},
                        {"Etiqueta19", "Buenos Aires"},
                        {"Etiqueta1", "Estudio Quarnel\nDra. Laura Quarnel"},
                        {"Etiqueta14", "Calle 7 Nº 1234, 2º B"},
                        {"Etiqueta16", "1900          La Plata"},
                        {"Etiqueta24", "Buenos Aires"},
                        {"Etiqueta20", "Pérez, María José"},
                        {"Etiqueta21", "Av. San Martín 117"},
                        {"Etiqueta22", "7130          Chascomús"},
                        {"Etiqueta23", "Buenos Aires"}};
        // The texts hold accented letters and are decoded as UTF-8; the control names are plain
        // ASCII, so Latin-1 is enough for them.
        for (const auto& c : captions)
            layout.control(QStringLiteral("PageHeader"), QLatin1String(c.name))->caption =
                QString::fromUtf8(c.text);
        QString body = QStringLiteral(
            "Intimo a Ud. para que en el plazo de 48 horas de recibida la presente abone la suma de "
            "$ 45.300,00 adeudada en concepto de honorarios profesionales, bajo apercibimiento de "
            "iniciar las acciones legales pertinentes. Queda Ud. debidamente notificado.\n\n");
        // The letter's body sits in the detail section, unlike the address captions, which are in
        // PageHeader.
        layout.control(QStringLiteral("deudacartadoc_Detail"), QStringLiteral("Etiqueta17"))->caption = body;
    }
}

} // namespace report::sample
