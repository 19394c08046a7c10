// Draws the agenda's pictures and makes its two sounds into a folder (resources/agenda). The
// pictures are ours, painted with QPainter; the sounds are synthesised. Run it again only to
// change them; its output is committed and compiled into the agenda through a resource file,
// from which the program copies any that are missing into the data folder's Recursos/.
//
//   agenda_make_art <output folder>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <cstdio>

namespace {

// Paints a set of PNG pictures and synthesises two WAV sounds into the folder named on the command
// line. The painting functions each return a finished QImage for save to write, while chime and
// crumple return samples that writeWav encodes. main chains the steps with &&, so the first
// failure skips the rest and becomes the exit status. The random generators have fixed seeds, so
// their speckles and noise repeat from run to run. The pad, the note sheets and the sticky icon
// take their paper colour from this constant.
const QColor kNoteYellow(255, 243, 191); // the default note colour, BGR &HBFF3FF

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    // A QImage built from a size starts with uninitialised pixels; without this fill, the places
    // no painter touches would hold garbage instead of being transparent.
    img.fill(Qt::transparent);
    return img;
}

// Writes PNG whatever the name's ending and reports a failed path on stderr. It does not create
// the folder, so main does that first.
bool save(const QImage& img, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A cork board tile that repeats without seams.
QImage background() {
    QImage img(96, 96, QImage::Format_ARGB32);
    img.fill(QColor(196, 160, 112));
    QRandomGenerator rng(7);
    QPainter p(&img);
    for (int i = 0; i < 900; ++i) {
        const int x = int(rng.bounded(96)), y = int(rng.bounded(96));
        const int shade = int(rng.bounded(60));
        // Every third dot is dark, the others light. With shade from 0 to 59, the dark red channel
        // runs from 121 to 150 and the light one from 196 to 215, on either side of the base
        // tone's 196 or level with it.
        QColor c = (i % 3 == 0) ? QColor(150 - shade / 2, 112 - shade / 2, 70 - shade / 3)
                                : QColor(215 - shade / 3, 180 - shade / 3, 130 - shade / 3);
        // The side is 1 or 2 pixels, so a dot crosses an edge only when it starts at 95 with side
        // 2; its copy at -1 then paints row or column 0.
        const int r = 1 + int(rng.bounded(2));
        p.fillRect(x, y, r, r, c);
        // wrap the dots at the edges so the tile repeats cleanly
        if (x + r > 96) p.fillRect(x - 96, y, r, r, c);
        if (y + r > 96) p.fillRect(x, y - 96, r, r, c);
    }
    return img;
}

// The note pad on which the task is typed: yellow ruled sheets with a shadow.
QImage notePad() {
    QImage img = blank(300, 300);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Painted back to front: the shadow, a darker sheet offset by (4, 6), then the top sheet at
    // the origin. The lower layers therefore show only as rims on the right and at the bottom.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(8, 10, 288, 286), 6, 6);
    p.setBrush(kNoteYellow.darker(112));
    p.drawRoundedRect(QRectF(4, 6, 286, 284), 4, 4);
    QLinearGradient g(0, 0, 0, 290);
    g.setColorAt(0, kNoteYellow.lighter(103));
    g.setColorAt(1, kNoteYellow);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 286, 284), 4, 4);
    p.setPen(QPen(QColor(140, 170, 210, 150), 1));
    // Gives eleven rules, from 56 to 276; the next, at 298, would fall below the sheet.
    for (int y = 56; y < 280; y += 22)
        p.drawLine(10, y, 276, y);
    p.setPen(QPen(QColor(220, 120, 120, 170), 1));
    p.drawLine(34, 30, 34, 280);
    return img;
}

// The binding rings over the pad's top edge.
QImage rings() {
    QImage img = blank(100, 34);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        // The rings start at 8, 32, 56 and 80. The last one's shadow reaches about 97.5 with its
        // pen width, just inside the 100-pixel image.
        const double x = 8 + i * 24;
        p.setPen(QPen(QColor(60, 60, 60, 120), 5, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc runs
        // from 30 to 230 degrees, leaving the ring open at the lower right.
        p.drawArc(QRectF(x + 1, 3, 14, 28), 30 * 16, 200 * 16);
        // The gradient is in painter coordinates, so it is rebuilt at each ring's own x; a shared
        // one would shine on one ring only.
        QLinearGradient g(x, 0, x + 14, 0);
        g.setColorAt(0, QColor(120, 120, 128));
        g.setColorAt(0.5, QColor(235, 235, 240));
        g.setColorAt(1, QColor(110, 110, 118));
        p.setPen(QPen(QBrush(g), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(x, 2, 14, 28), 30 * 16, 200 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QRectF(x + 4, 26, 6, 6));
    }
    return img;
}

// A sticky note sheet, slightly turned, with a curled corner; `crumple` 0..4 folds it up for the
// closing frames.
QImage noteSheet(int crumple) {
    QImage img = blank(400, 400);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the image centre so that the turn and the shrinking happen about the
    // middle of the sheet. All coordinates below are relative to that point.
    p.translate(200, 200);
    p.rotate(-3 + crumple * 9);
    // From crumple 0 to 4 the scale falls from 1.0 to 0.36 while the angle goes from -3 to 33
    // degrees.
    const double s = 1.0 - crumple * 0.16;
    p.scale(s, s);
    QPainterPath sheet;
    sheet.moveTo(-170, -165);
    sheet.lineTo(170, -165);
    sheet.lineTo(170, 120);
    sheet.quadTo(150, 150, 120, 170);
    sheet.lineTo(-170, 170);
    sheet.closeSubpath();
    // The shadow is opaque: without a compositing desktop the window's shape shows only whole
    // pixels, and a translucent shadow would turn black there.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 164, 120));
    p.drawPath(sheet.translated(4, 5));
    QLinearGradient g(0, -165, 0, 170);
    g.setColorAt(0, kNoteYellow.lighter(104));
    g.setColorAt(1, kNoteYellow.darker(104));
    p.setBrush(g);
    p.drawPath(sheet);
    p.setBrush(kNoteYellow.darker(118));
    // The curl shares both end points and the control point (150, 150) with the sheet's rounded
    // corner. Changing one path without the other would leave a gap or an overhang.
    QPainterPath curl;
    curl.moveTo(170, 120);
    curl.quadTo(140, 128, 120, 170);
    curl.quadTo(150, 150, 170, 120);
    p.drawPath(curl);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRect(QRectF(-170, -165, 340, 30)); // the sticky strip
    // Three creases per level: none on the flat sheet, twelve at level 4. Stepping the angle by
    // 1.7 radians scatters them without a random generator; the first runs from (-160, 0) to (0,
    // 160).
    for (int i = 0; i < crumple * 3; ++i) {
        p.setPen(QPen(QColor(0, 0, 0, 40), 1.5));
        const double a = i * 1.7;
        p.drawLine(QPointF(-160 * std::cos(a), -150 * std::sin(a)),
                   QPointF(140 * std::sin(a), 160 * std::cos(a)));
    }
    return img;
}

// The sheet the note is laid on: transparent, so that the note's own shape is the window's.
QImage noteShadow() {
    return blank(400, 400);
}

// close selects a reddish disc with a cross, otherwise a blue one with three bars. hover changes
// only the base colour, so the two states of a button line up pixel for pixel.
QImage roundButton(bool hover, bool close) {
    QImage img = blank(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(8, 7), 12);
    const QColor base = close ? (hover ? QColor(230, 70, 60) : QColor(170, 80, 70))
                              : (hover ? QColor(70, 140, 230) : QColor(80, 110, 160));
    g.setColorAt(0, base.lighter(150));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    p.setBrush(g);
    // The one-pixel margin leaves room for the outer half of the 1.2-wide outline, which would
    // otherwise be clipped.
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    if (close) {
        p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    } else {
        for (int y : {6, 10, 14})
            p.drawLine(QPointF(6, y), QPointF(14, y));
    }
    return img;
}

QImage sidebar() {
    QImage img = blank(56, 28);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 40, 110));
    // Starts 8 above the image, so the upper rounded corners are cut off: the top edge is straight
    // and only the bottom corners look round.
    p.drawRoundedRect(QRectF(0, -8, 56, 36), 8, 8);
    return img;
}

// The monitor of the position picker: its screen lies at (13, 31)-(225, 155) pixels.
QImage monitor() {
    QImage img = blank(270, 266);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bezel(0, 0, 0, 200);
    bezel.setColorAt(0, QColor(90, 92, 100));
    bezel.setColorAt(1, QColor(40, 42, 48));
    p.setPen(QPen(QColor(20, 20, 24), 1.5));
    p.setBrush(bezel);
    p.drawRoundedRect(QRectF(2, 18, 236, 152), 10, 10);
    QLinearGradient screen(0, 31, 0, 156);
    screen.setColorAt(0, QColor(70, 130, 190));
    screen.setColorAt(1, QColor(30, 80, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    // Covers columns 13 to 225 and rows 31 to 155, the screen area stated above; moving it means
    // changing that statement and whatever relies on it.
    p.drawRect(QRectF(13, 31, 213, 125));
    p.setBrush(QColor(30, 30, 36, 200));
    p.drawRect(QRectF(13, 148, 213, 8)); // a task bar
    QPainterPath stand;
    // The stand begins at y 170, where the bezel ends (18 + 152), and the foot drawn after it
    // overlaps its last four pixels.
    stand.moveTo(100, 170);
    stand.lineTo(140, 170);
    stand.lineTo(150, 210);
    stand.lineTo(90, 210);
    stand.closeSubpath();
    p.setBrush(QColor(60, 62, 70));
    p.drawPath(stand);
    p.drawRoundedRect(QRectF(60, 206, 120, 14), 6, 6);
    return img;
}

QImage stickyIcon(int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is laid out on a 24-unit grid and scaled to the requested size, pen widths
    // included; 48 would double everything.
    const double s = size / 24.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(150, 130, 60), 0.8));
    p.setBrush(kNoteYellow);
    QPainterPath path;
    path.moveTo(2, 2);
    path.lineTo(22, 2);
    path.lineTo(22, 16);
    path.lineTo(16, 22);
    path.lineTo(2, 22);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(120, 120, 170), 1));
    for (int y : {8, 12, 16})
        p.drawLine(QPointF(5, y), QPointF(18, y));
    return img;
}

QImage agendaIcon() {
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 70), 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 5, 26, 24), 3, 3);
    p.setBrush(QColor(200, 50, 50));
    p.drawRoundedRect(QRectF(3, 5, 26, 8), 3, 3);
    p.setPen(QPen(QColor(60, 60, 70), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(10, 3, 10, 8);
    p.drawLine(22, 3, 22, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 90));
    // A grid of four by three day marks, with left edges from 7 to 22 and tops from 16 to 24,
    // which keeps it below the red header and inside the page.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(7 + c * 5, 16 + r * 4, 3, 2.5));
    return img;
}

// 16-bit mono PCM in a RIFF WAVE file.
bool writeWav(const QString& path, const std::vector<double>& samples, int rate) {
    QByteArray data;
    for (double s : samples) {
        // Clamping before scaling keeps the value within 32000 either way, so the conversion to 16
        // bits cannot overflow; a sample of 1.5 becomes 32000.
        const auto v = qint16(std::clamp(s, -1.0, 1.0) * 32000);
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    QByteArray out;
    // WAVE fields are little-endian, so numbers go through these helpers and the file comes out
    // the same on any host.
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    u32(quint32(36 + data.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(rate));
    // Bytes per second: one channel of two-byte samples, so 44100 at a rate of 22050. This and the
    // two fields below must change together if the sample format does.
    u32(quint32(rate * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(data.size()));
    out.append(data);
    QFile f(path);
    // Comparing the count catches a partial write as well as an outright failure. Nothing is
    // printed here; the caller only gets false.
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// Two soft bell tones, a fifth apart.
std::vector<double> chime(int rate) {
    std::vector<double> s(size_t(rate * 0.9));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        double v = 0.5 * std::sin(2 * M_PI * 880 * t) * std::exp(-5 * t);
        // The second tone enters at 0.15 s. Its sine and decay both count from that moment, so it
        // starts at zero and causes no jump in the waveform.
        if (t > 0.15) v += 0.45 * std::sin(2 * M_PI * 1318.5 * (t - 0.15)) * std::exp(-5 * (t - 0.15));
        // The two tones together peak below 0.95, so the result stays under 0.57 and writeWav has
        // nothing to clamp.
        s[i] = 0.6 * v;
    }
    return s;
}

// Paper being crumpled: short bursts of filtered noise.
std::vector<double> crumple(int rate) {
    std::vector<double> s(size_t(rate * 0.45));
    QRandomGenerator rng(11);
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        // Only the positive half of a 14 Hz sine counts, and the sixth power narrows it to short
        // peaks: a sine of 0.5 falls to about 0.016. The 0.45 s hold seven of them.
        const double burst = std::pow(std::max(0.0, std::sin(t * 2 * M_PI * 14)), 6.0);
        const double noise = rng.generateDouble() * 2 - 1;
        // A running average that follows the slow part of the noise; subtracting it below leaves
        // the sharp, rustling part. It carries over between samples, so the loop must run in
        // order.
        low = low * 0.6 + noise * 0.4;
        s[i] = (noise - low) * burst * 0.7 * std::exp(-3 * t);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // Built before the arguments are counted, because it removes the options Qt itself recognises,
    // such as -platform, from argc and argv.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: agenda_make_art <output folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too. The result is not tested here; a folder that cannot be
    // made shows up when the first save fails.
    QDir().mkpath(dir);
    // Evaluation stops at the first picture that fails, leaving those already written in place.
    // roundButton takes hover first, then close.
    bool ok = save(background(), dir, "BackGround.png") && save(notePad(), dir, "Anotador.png") &&
              save(rings(), dir, "rings-desk.png") && save(noteShadow(), dir, "Fondo.png") &&
              save(noteSheet(0), dir, "Imagen.png") && save(noteSheet(1), dir, "Imagen1.png") &&
              save(noteSheet(2), dir, "Imagen2.png") && save(noteSheet(3), dir, "Imagen3.png") &&
              save(noteSheet(4), dir, "Imagen4.png") &&
              save(roundButton(false, true), dir, "closed_rest.png") &&
              save(roundButton(true, true), dir, "closed_hov.png") &&
              save(roundButton(false, false), dir, "Menu_rest.png") &&
              save(roundButton(true, false), dir, "Menu_hov.png") && save(sidebar(), dir, "bg_sidebar.png") &&
              save(monitor(), dir, "Monitor.png") && save(stickyIcon(24), dir, "sticky-index.png") &&
              save(agendaIcon(), dir, "agenda-icon.png");
    // The sounds are made only once all the pictures are written. The rate is passed twice and
    // must match, or the sound would play at the wrong speed and pitch.
    ok = ok && writeWav(QDir(dir).filePath(QStringLiteral("notify.wav")), chime(22050), 22050);
    ok = ok &&
         writeWav(QDir(dir).filePath(QStringLiteral("Reciclaje de Windows XP.wav")), crumple(22050), 22050);
    // Status 1 means a file could not be written, while 2 above means the folder argument was
    // absent.
    return ok ? 0 : 1;
}
