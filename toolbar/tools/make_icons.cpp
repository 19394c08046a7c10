// Draws the main window's eleven toolbar icons (32 x 32, with transparency) and writes them with
// the main window's stored toolbar design:
//   toolbar_make_icons <resources/toolbar>
// The pictures are our own drawings; the design carries them as pictures of its buttons.

#include "host/OleColor.h"
#include "host/PropertyBag.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Widths are in picture units, which are pixels here because the painter is never scaled. Round
// caps and joins keep small corners free of spikes.
QPen outline(const QColor& c, double w = 1.2) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The ramp runs in picture coordinates, not relative to the shape filled. With the default 0 to
// 32, a shape in the middle of the icon shows only the middle of the ramp, so callers that want
// both end colours on a small shape pass its own top and bottom.
QLinearGradient vertical(const QColor& top, const QColor& bottom, double y0 = 0, double y1 = 32) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// `cx` is the figure's middle and `top` the level its offsets count from; `scale` stretches the
// offsets but not the pen width. The base lies at top + 26 * scale, so a top of 6 at scale 1 puts
// it on the picture's lower edge, 32.
void person(QPainter& p, double cx, double top, double scale, const QColor& light, const QColor& dark) {
    p.setPen(outline(dark.darker(130)));
    p.setBrush(vertical(light, dark, top, top + 26 * scale));
    QPainterPath body;
    body.moveTo(cx - 9 * scale, top + 26 * scale);
    // The shoulders do not reach the control points. At scale 1 the curve peaks halfway at (26 + 3
    // * 14 + 3 * 14 + 26) / 8 = 17 below `top`, while the head ends at 7 + 5.6 = 12.6, which
    // leaves a short gap for a neck.
    body.cubicTo(cx - 9 * scale, top + 14 * scale, cx + 9 * scale, top + 14 * scale, cx + 9 * scale,
                 top + 26 * scale);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(vertical(QColor(255, 224, 189), QColor(222, 170, 120), top, top + 12 * scale));
    p.setPen(outline(QColor(150, 100, 60)));
    p.drawEllipse(QPointF(cx, top + 7 * scale), 5.2 * scale, 5.6 * scale);
}

void envelope(QPainter& p, const QRectF& r, const QColor& paper, const QColor& edge) {
    p.setPen(outline(edge));
    p.setBrush(paper);
    p.drawRoundedRect(r, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(r.left() + 0.5, r.top() + 0.5);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - 0.5, r.top() + 0.5);
    // The flap is an open V of two strokes. With the paper brush still set, drawPath would also
    // fill it as a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// The page sits off-centre on the cover, 4 units in from the left but 2 from the right, so the
// wider strip reads as a spine. The painter's pen and brush stay changed afterwards, so callers
// set their own before drawing on top.
void ledger(QPainter& p, const QColor& cover) {
    p.setPen(outline(cover.darker(150)));
    p.setBrush(vertical(cover.lighter(130), cover));
    p.drawRoundedRect(QRectF(5.5, 3.5, 21, 26), 2, 2);
    p.setBrush(QColor(250, 250, 240));
    p.setPen(outline(QColor(150, 150, 140), 1));
    p.drawRect(QRectF(9.5, 6.5, 15, 20));
    p.setPen(QPen(QColor(120, 150, 200), 1));
    // Gives five rules, at 10, 13, 16, 19 and 22. The added 0.5 centres the one-unit pen on a
    // pixel row; on a whole coordinate antialiasing would spread it pale over two rows.
    for (int y = 10; y <= 24; y += 3)
        p.drawLine(QPointF(11, y + 0.5), QPointF(23, y + 0.5));
    p.setPen(QPen(QColor(200, 80, 80), 1));
    p.drawLine(QPointF(13.5, 7), QPointF(13.5, 26));
}

// The gradient and the text box both follow the circle, so a coin of any size is shaded fully and
// its sign stays centred.
void coin(QPainter& p, QPointF c, double r) {
    p.setPen(outline(QColor(150, 110, 0)));
    p.setBrush(vertical(QColor(255, 236, 120), QColor(225, 170, 20), c.y() - r, c.y() + r));
    p.drawEllipse(c, r, r);
    QFont f(QStringLiteral("DejaVu Sans"));
    // The size is cut to whole pixels: a radius of 6.5 gives 9.75, so 9.
    f.setPixelSize(int(r * 1.5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(140, 90, 0));
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("$"));
}

// The list is built once, on the first call, and its order matters: main() pairs entry i with
// kButtons[i] and stores it as button i + 1. A new or moved icon needs the same change there. The
// name becomes the PNG's file name.
const QList<QPair<QString, Draw>>& icons() {
    static const QList<QPair<QString, Draw>> list = {
        {QStringLiteral("clientes"),
         [](QPainter& p) {
             // Later drawings cover earlier ones, so this figure stands behind. It spans 11.5 to
             // 29.5 and the next 2.5 to 20.5, overlapping by 9 units.
             person(p, 20.5, 4, 1.0, QColor(120, 200, 120), QColor(40, 130, 50));
             person(p, 11.5, 6, 1.0, QColor(110, 160, 240), QColor(30, 80, 170));
         }},
        {QStringLiteral("compras"),
         [](QPainter& p) {
             p.setPen(outline(QColor(60, 60, 70), 2));
             p.setBrush(Qt::NoBrush);
             QPainterPath handle;
             handle.moveTo(2, 6);
             handle.lineTo(7, 6);
             handle.lineTo(11, 21);
             handle.lineTo(26, 21);
             p.drawPath(handle);
             p.setPen(outline(QColor(30, 90, 160)));
             p.setBrush(vertical(QColor(140, 190, 250), QColor(50, 110, 200), 9, 19));
             QPainterPath basket;
             basket.moveTo(8, 9);
             basket.lineTo(29, 9);
             basket.lineTo(26, 18.5);
             basket.lineTo(10.5, 18.5);
             basket.closeSubpath();
             p.drawPath(basket);
             p.setBrush(QColor(50, 50, 60));
             p.setPen(Qt::NoPen);
             p.drawEllipse(QPointF(12.5, 26), 2.6, 2.6);
             p.drawEllipse(QPointF(24, 26), 2.6, 2.6);
         }},
        {QStringLiteral("cuentacorr"),
         [](QPainter& p) {
             ledger(p, QColor(40, 120, 80));
             // Reaches from 17 to 30 both ways, so it covers the ledger's lower right corner and
             // must be drawn after it.
             coin(p, QPointF(23.5, 23.5), 6.5);
         }},
        {QStringLiteral("mails"),
         [](QPainter& p) {
             envelope(p, QRectF(7.5, 4.5, 21, 14), QColor(235, 235, 225), QColor(120, 120, 110));
             envelope(p, QRectF(3.5, 12.5, 23, 15), QColor(255, 252, 235), QColor(110, 100, 80));
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setPixelSize(13);
             f.setBold(true);
             p.setFont(f);
             p.setPen(QColor(200, 60, 40));
             p.drawText(QRectF(16, 16, 16, 16), Qt::AlignCenter, QStringLiteral("@"));
         }},
        {QStringLiteral("correo"),
         [](QPainter& p) {
             p.setPen(outline(QColor(90, 70, 40)));
             p.setBrush(vertical(QColor(230, 190, 120), QColor(170, 120, 50), 16, 29));
             QPainterPath tray;
             tray.moveTo(3.5, 17.5);
             tray.lineTo(10.5, 17.5);
             tray.lineTo(12.5, 21.5);
             tray.lineTo(19.5, 21.5);
             tray.lineTo(21.5, 17.5);
             tray.lineTo(28.5, 17.5);
             tray.lineTo(28.5, 28.5);
             tray.lineTo(3.5, 28.5);
             tray.closeSubpath();
             p.drawPath(tray);
             // The envelope ends at 12.5, above the tray's rim at 17.5. The arrow drawn next
             // bridges the two, with its tip at 19 inside the notch, whose floor is at 21.5.
             envelope(p, QRectF(9.5, 3.5, 13, 9), QColor(255, 252, 235), QColor(110, 100, 80));
             p.setPen(outline(QColor(30, 130, 40), 2.2));
             p.drawLine(QPointF(16, 12), QPointF(16, 19));
             p.drawLine(QPointF(13, 16), QPointF(16, 19));
             p.drawLine(QPointF(19, 16), QPointF(16, 19));
         }},
        {QStringLiteral("pcontrol"),
         [](QPainter& p) {
             QPainterPath gear;
             const QPointF c(16, 16);
             const int teeth = 8;
             // Even steps are teeth at radius 14, odd ones the gaps at 10.5. Steps are 180 / 8 =
             // 22.5 degrees apart and each flat reaches 9 degrees either side: the first tooth
             // runs from -9 to 9, the first gap from 13.5 to 31.5. The 4.5 degrees between them
             // become the sloping flank.
             for (int i = 0; i < teeth * 2; ++i) {
                 const double a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.5);
                 const double a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.5);
                 const double r = i % 2 == 0 ? 14.0 : 10.5;
                 const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
                 const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
                 // The first point has to open the outline; a lineTo on an empty path would start
                 // from (0, 0) and add a stray corner.
                 if (i == 0)
                     gear.moveTo(p0);
                 else
                     gear.lineTo(p0);
                 gear.lineTo(p1);
             }
             gear.closeSubpath();
             QPainterPath hole;
             hole.addEllipse(c, 4.5, 4.5);
             p.setPen(outline(QColor(70, 75, 90)));
             p.setBrush(vertical(QColor(200, 205, 215), QColor(110, 115, 130)));
             // Cutting the hole out of the shape, instead of painting a disc over it, keeps the
             // centre transparent and lets the pen outline its rim too.
             p.drawPath(gear.subtracted(hole));
         }},
        {QStringLiteral("deudores"),
         [](QPainter& p) {
             person(p, 14, 4, 1.05, QColor(230, 150, 110), QColor(170, 70, 40));
             p.setPen(outline(QColor(150, 0, 0)));
             p.setBrush(QColor(220, 40, 40));
             p.drawEllipse(QPointF(24.5, 23.5), 6.5, 6.5);
             // Flat caps end the bar exactly at 21 and 28, leaving 3 units of the disc on each
             // side. Round caps would add 1.2 at each end.
             p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::FlatCap));
             p.drawLine(QPointF(21, 23.5), QPointF(28, 23.5));
         }},
        {QStringLiteral("ccdeudor"),
         [](QPainter& p) {
             ledger(p, QColor(150, 50, 50));
             p.setPen(outline(QColor(150, 0, 0)));
             p.setBrush(QColor(220, 40, 40));
             p.drawEllipse(QPointF(24.5, 23.5), 6, 6);
             p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::FlatCap));
             p.drawLine(QPointF(21.5, 23.5), QPointF(27.5, 23.5));
         }},
        {QStringLiteral("backup"),
         [](QPainter& p) {
             p.setPen(outline(QColor(40, 70, 120)));
             p.setBrush(vertical(QColor(150, 190, 240), QColor(50, 90, 170), 4, 28));
             QPainterPath drum;
             drum.addRect(QRectF(4.5, 7, 18, 18));
             drum.addEllipse(QRectF(4.5, 21, 18, 8));
             // Merges the box and the ellipse into one outline, so that the pen does not trace the
             // edges where they cross. The lid drawn next hides the box's straight top at 7.
             p.drawPath(drum.simplified());
             p.setBrush(QColor(190, 215, 250));
             p.drawEllipse(QRectF(4.5, 3.5, 18, 7));
             p.setBrush(Qt::NoBrush);
             // Angles are in sixteenths of a degree and run counterclockwise from three o'clock.
             // Starting at 180 and sweeping 180 draws the lower half, the visible front of a band.
             p.drawArc(QRectF(4.5, 10.5, 18, 7), 180 * 16, 180 * 16);
             p.drawArc(QRectF(4.5, 16.5, 18, 7), 180 * 16, 180 * 16);
             p.setPen(outline(QColor(20, 110, 30)));
             p.setBrush(QColor(60, 180, 70));
             QPainterPath arrow;
             arrow.moveTo(20, 17.5);
             arrow.lineTo(25, 17.5);
             arrow.lineTo(25, 13);
             arrow.lineTo(31, 20.5);
             arrow.lineTo(25, 28);
             arrow.lineTo(25, 23.5);
             arrow.lineTo(20, 23.5);
             arrow.closeSubpath();
             p.drawPath(arrow);
         }},
        {QStringLiteral("tareas"),
         [](QPainter& p) {
             p.setPen(outline(QColor(110, 80, 40)));
             p.setBrush(vertical(QColor(210, 160, 90), QColor(160, 110, 50)));
             p.drawRoundedRect(QRectF(5.5, 4.5, 21, 26), 2, 2);
             p.setBrush(QColor(255, 255, 250));
             p.setPen(outline(QColor(150, 150, 140), 1));
             p.drawRect(QRectF(8.5, 7.5, 15, 20));
             p.setPen(outline(QColor(90, 90, 100)));
             p.setBrush(vertical(QColor(220, 220, 225), QColor(150, 150, 160), 2, 8));
             p.drawRoundedRect(QRectF(11.5, 2.5, 9, 5), 1.5, 1.5);
             // The rows start at 12, 17 and 22; the last tick reaches down to 23.5, still on the
             // sheet, which ends at 27.5.
             for (int i = 0; i < 3; ++i) {
                 const double y = 12 + i * 5;
                 p.setPen(outline(QColor(30, 140, 40), 1.6));
                 p.drawLine(QPointF(10.5, y), QPointF(12, y + 1.5));
                 p.drawLine(QPointF(12, y + 1.5), QPointF(14.5, y - 1.5));
                 p.setPen(QPen(QColor(110, 110, 120), 1));
                 p.drawLine(QPointF(16, y + 0.5), QPointF(21.5, y + 0.5));
             }
         }},
        {QStringLiteral("busqueda"),
         [](QPainter& p) {
             // The handle goes first so that the lens covers its rounded inner end.
             p.setPen(QPen(QColor(90, 60, 30), 4.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(20, 20), QPointF(28, 28));
             p.setPen(outline(QColor(60, 70, 90), 2.4));
             // The bright centre lies up and left of the lens's own, (13, 13), so the light seems
             // to come from there. The arc below, from 100 to 170 degrees, puts the glint on the
             // same side.
             QRadialGradient glass(QPointF(11, 10), 11);
             glass.setColorAt(0, QColor(235, 245, 255));
             glass.setColorAt(1, QColor(140, 185, 235));
             p.setBrush(glass);
             p.drawEllipse(QPointF(13, 13), 9, 9);
             p.setPen(QPen(QColor(255, 255, 255, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawArc(QRectF(8, 8, 10, 10), 100 * 16, 70 * 16);
         }},
    };
    return list;
}

// Captions and tool tips of the main window's buttons, in button order.
struct ButtonText {
    const char* caption;
    // Null means no tip: main() then leaves the key out of the design.
    const char* toolTip;
};
// Must hold as many entries as icons(), in the same order, since the loop in main() reads both by
// one index.
constexpr ButtonText kButtons[] = {
    {"Clientes", "Clientes Estudio"},
    {"Compras", "Gastos del Estudio"},
    {"Cuenta Corr.", "Estudio"},
    {"Mails", "Mails De Clientes del Estudio"},
    {"Correo", "Correo Recibido "},
    {"P.Control", "Panel de Control"},
    {"Deudores", "Acceso general a deudores"},
    {"C.C Deudor", " Acceso a Cuenta Corriente de Deudores en General"},
    {"Backup", "Resguardo de la base de datos"},
    {"Tareas", nullptr},
    {"Busqueda", nullptr},
};

} // namespace

// Returns 2 without a folder argument and 1 when the folder, a picture or the design file cannot
// be made. It stops at the first such failure, so pictures already saved stay on disk and the
// design file is opened only after all of them succeeded.
int main(int argc, char** argv) {
    // Needed before any text is painted, as fonts depend on it. It also takes Qt's own options out
    // of argc, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: toolbar_make_icons <carpeta resources/toolbar>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) return 1;

    QList<QImage> pictures;
    for (const auto& [name, draw] : icons()) {
        QImage img(32, 32, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so without this fill the parts no drawing touches
        // would be garbage instead of clear.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // Each icon gets a fresh painter, so pens, brushes and fonts left set by one drawing never
        // reach the next.
        draw(p);
        p.end();
        if (!img.save(dir.filePath(name + QStringLiteral(".png")))) return 1;
        pictures << img;
    }

    // The main window's toolbar as its stored design holds it (keys in lower case, as hosts store them).
    host::PropertyBag bag;
    // Lets the keys below be written in readable mixed case; the loop further down bypasses it and
    // so spells its keys in lower case itself.
    auto put = [&bag](const char* key, const QVariant& v) {
        bag.write(QString::fromLatin1(key).toLower(), v);
    };
    put("BackColor", QStringLiteral("&H80000000&"));
    put("BorderStyle", 1);
    put("Font", QVariant::fromValue(host::OleFont{QStringLiteral("MS Sans Serif"), 8.25}));
    put("ForeColor", QStringLiteral("&H00404040&"));
    // Has to agree with the loop's bound below and with the lengths of icons() and kButtons.
    put("Button_Count", 11);
    put("ButtonsWidth", 70);
    put("ButtonsHeight", 75);
    put("ButtonsPerRow", 11);
    // Red is in the lowest byte: &H0080C0FF& is the colour with red 255, green 192 and blue 128.
    put("HoverColor", QStringLiteral("&H0080C0FF&"));
    put("ToolTipBackCol", QStringLiteral("&H00FF0000&"));
    put("ToolTipForeCol", QStringLiteral("&H00FFFFFF&"));
    put("BackGradient", 3);
    put("ButtonsMode", 5);
    put("ButtonsSeperatorWidth", 1);
    put("ShowSeperator", false);
    put("ButtonsBackColor", QStringLiteral("&H00E0E0E0&"));
    put("ButtonsGradient", 6);
    put("ButtonsPerRow_Chev", 10);
    // The keys count from 1, the arrays from 0: i = 10 writes buttoncaption11, "Busqueda", with
    // the last picture. The image itself goes into the bag, not the name of its PNG.
    for (int i = 0; i < 11; ++i) {
        const QString n = QString::number(i + 1);
        bag.write(QStringLiteral("buttoncaption") + n, QString::fromUtf8(kButtons[i].caption));
        bag.write(QStringLiteral("buttonicon") + n, pictures[i]);
        if (kButtons[i].toolTip)
            bag.write(QStringLiteral("buttontooltiptext") + n, QString::fromUtf8(kButtons[i].toolTip));
        bag.write(QStringLiteral("buttontooltipicon") + n, 1);
        bag.write(QStringLiteral("buttoniconallignment") + n, 0);
    }
    // Position and size are in twips, 15 to a pixel at the usual 96 dpi: left 120 is 8 pixels, top
    // 360 is 24, and 14565 x 1230 is 971 x 82.
    const QJsonObject toolbar{{QStringLiteral("class"), QStringLiteral("ToolBar.GradToolBar")},
                              {QStringLiteral("name"), QStringLiteral("GradToolBar1")},
                              {QStringLiteral("left"), 120},
                              {QStringLiteral("top"), 360},
                              {QStringLiteral("width"), 14565},
                              {QStringLiteral("height"), 1230},
                              {QStringLiteral("properties"), bag.toJson()}};
    const QJsonObject design{{QStringLiteral("name"), QStringLiteral("form1")},
                             {QStringLiteral("width"), 14730},
                             {QStringLiteral("height"), 10800},
                             {QStringLiteral("controls"), QJsonArray{toolbar}}};
    QFile out(dir.filePath(QStringLiteral("GradToolBar1.json")));
    // Opening for writing empties an existing file, so a repeated run replaces the design instead
    // of adding to it.
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(QJsonDocument(design).toJson(QJsonDocument::Indented));
    return 0;
}
