// Writes one PNG sheet with every look and state of the library's controls, to be looked at:
//   qkxp_gallery <output.png>
// Rows: the thirteen looks (and the unnamed value 10) in normal, hovered, pressed, disabled,
// focused, default-button and checked states; colour schemes; picture positions and effects;
// the text box in its states; the pictures of the image list.

#include "AboutBox.h"
#include "DialogRequest.h"
#include "IconFormPage.h"
#include "IconIndexPage.h"
#include "ImageList.h"
#include "InputDialog.h"
#include "MessageDialog.h"
#include "Registration.h"
#include "XPButton.h"
#include "XPF.h"
#include "XPForm.h"
#include "XPText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

using namespace qkxp;

namespace {

// Cell geometry shared by the rows. A 115 x 41 button drawn 4 pixels down ends at 45, inside the
// 52-pixel row, and seven columns after the 120-pixel label end at 120 + 7 * 130 = 1030.
constexpr int kCellW = 130, kCellH = 52, kLabelW = 120;

// A window as it shows on screen: clipped to its region.
QImage grabWindow(QWidget* w) {
    // The blue fill stands in for the desktop: it stays visible wherever the window's region cuts
    // the picture. An unmasked window has an empty mask, and render takes an empty region to mean
    // the whole widget.
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(QColor(58, 110, 165));
    QPainter p(&img);
    w->render(&p, QPoint(), w->mask().isEmpty() ? QRegion() : w->mask(),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return img;
}

QImage grabControl(QWidget* w) {
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(QColor(236, 233, 216));
    QPainter p(&img);
    // DrawWindowBackground is left out here, so pixels the control does not paint itself keep the
    // dialog-coloured fill instead of the widget's palette background.
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The growing page. Its y is the top of the current row: heading and columnTitles move it on by
// themselves, while after label and put the caller must add the row height. The painter is
// declared after the image, so it is destroyed before the image it draws on.
struct Sheet {
    QImage image;
    QPainter painter;
    int y = 4;
    explicit Sheet(int width, int height) : image(width, height, QImage::Format_RGB32) {
        image.fill(QColor(236, 233, 216));
        painter.begin(&image);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        painter.setFont(f);
    }
    void heading(const QString& text) {
        QFont f = painter.font();
        f.setBold(true);
        // The bold font applies to this one text; restore brings back the regular font that label
        // and columnTitles rely on.
        painter.save();
        painter.setFont(f);
        painter.drawText(4, y + 13, text);
        painter.restore();
        y += 20;
    }
    void label(const QString& text) {
        painter.drawText(QRect(4, y, kLabelW - 8, kCellH), Qt::AlignVCenter, text);
    }
    // Places pictures left to right, starting a new row when one does not fit.
    void flow(const QImage& img, int& x, int& rowHeight) {
        // Both x and rowHeight belong to the caller and carry over between calls. On the
        // 1038-pixel sheet, pictures 300 wide land at 4, 314 and 624; a fourth would end at 934 +
        // 300 = 1234, so it wraps to x = 4. The height of the last row is not added here, so the
        // caller must do it after the loop.
        if (x + img.width() > image.width()) {
            x = 4;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        painter.drawImage(x, y, img);
        x += img.width() + 10;
        rowHeight = std::max(rowHeight, img.height());
    }
    void put(int column, const QImage& img) { painter.drawImage(kLabelW + column * kCellW, y + 4, img); }
    void columnTitles(const QStringList& titles) {
        for (int i = 0; i < titles.size(); ++i)
            painter.drawText(kLabelW + i * kCellW, y + 12, titles[i]);
        y += 16;
    }
};

// Builds one idle button on the shown host. initProperties comes first because it sets the
// defaults of a new instance, which the setters then replace; the ambient display name becomes the
// caption. A child added to a window already on screen stays hidden until show is called.
XPButton* makeButton(QWidget* host, int look, const QString& caption) {
    auto* b = new XPButton(host);
    host::Ambient amb;
    amb.displayName = caption;
    b->initProperties(amb);
    b->setOleFont(host::OleFont{QStringLiteral("Verdana"), 8.25});
    b->setButtonType(look);
    b->setGeometry(0, 0, 115, 41);
    b->show();
    return b;
}

// Puts the button into one state and takes its picture. The changes are not undone, so each
// picture needs a fresh button.
QImage buttonIn(QWidget* host, XPButton* b, int state) {
    // state: 0 normal, 1 hovered, 2 pressed, 3 disabled, 4 focused, 5 default, 6 checked
    if (state == 3) b->setEnabled(false);
    if (state == 5) {
        host::Ambient amb = b->ambient();
        amb.displayAsDefault = true;
        b->setAmbient(amb);
    }
    if (state == 6) {
        b->setCheckBoxBehaviour(true);
        b->setValue(true);
    }
    // Runs for every state, so that hover and focus are set explicitly and do not depend on where
    // the pointer or the real focus happens to be.
    b->preview(state == 1, state == 4);
    // The press is sent after the preview and without a release, so the button is still held down
    // when the picture is taken. sendEvent returns only when the button has handled it.
    if (state == 2) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &press);
    }
    (void)host;
    return grabControl(b);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The arguments are counted after QApplication is built because it removes the options it
    // recognises from argc and argv; what remains in argv[1] is the output path. Exit code 2 means
    // wrong usage, 1 an unwritable file.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    registerControls();
    QWidget host;
    host.resize(400, 200);
    host.show();
    // The height is only working space: the saved picture is cut to the part used. Sections added
    // later must still fit in 4200 pixels, since drawing below that is lost.
    Sheet sheet(kLabelW + 7 * kCellW + 8, 4200);

    const QStringList states{"normal", "hovered", "pressed", "disabled", "focused", "default", "checked"};
    // looks and names run in parallel and the loop below has its length written out, so a new look
    // has to be added in three places.
    const int looks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const char* names[] = {"1 Windows 16-bit", "2 Windows 32-bit", "3 Windows XP",   "4 Mac",
                           "5 Java metal",     "6 Netscape 6",     "7 Simple Flat",  "8 Flat Highlight",
                           "9 Office XP",      "10 (face only)",   "11 Transparent", "12 3D Hover",
                           "13 Oval Flat",     "14 KDE 2"};
    sheet.heading(QStringLiteral("XPButton: looks x states (colour scheme 1, Verdana 8.25)"));
    sheet.columnTitles(states);
    for (int li = 0; li < 14; ++li) {
        sheet.label(QString::fromLatin1(names[li]));
        // s serves both as the column and as the state number of buttonIn, so the order of the
        // titles in states must match that numbering.
        for (int s = 0; s < 7; ++s) {
            auto* b = makeButton(&host, looks[li], QStringLiteral("&Aceptar"));
            sheet.put(s, buttonIn(&host, b, s));
            delete b;
        }
        sheet.y += kCellH;
    }

    sheet.heading(QStringLiteral(
        "Colour schemes: look 3 normal, hovered, pressed; look 9 normal, hovered, pressed; look 14"));
    const char* schemes[] = {"", "1 Use Windows", "2 Custom", "3 Force Standard", "4 Use Container"};
    for (int scheme = 1; scheme <= 4; ++scheme) {
        sheet.label(QString::fromLatin1(schemes[scheme]));
        // Two looks in three states fill columns 0 to 5, which leaves column 6 for look 14 after
        // the loops.
        int col = 0;
        for (int look : {3, 9}) {
            for (int s : {0, 1, 2}) {
                if (col >= 7) break;
                auto* b = makeButton(&host, look, QStringLiteral("Guardar"));
                // Only the custom scheme gets colours of its own. They are OLE values with red in
                // the low byte, so 0x00C0E0FF is RGB(255, 224, 192). In design mode setting
                // BackColor or ForeColor also overwrites its hover colour, so BackOver and
                // ForeOver must be set after them.
                if (scheme == 2) {
                    b->setBackColor(0x00C0E0FF);
                    b->setBackOver(0x0080FFFF);
                    b->setForeColor(0x00400000);
                    b->setForeOver(0x000000C0);
                }
                b->setColorScheme(scheme);
                sheet.put(col++, buttonIn(&host, b, s));
                delete b;
            }
        }
        auto* b = makeButton(&host, 14, QStringLiteral("Guardar"));
        b->setColorScheme(scheme);
        sheet.put(col, buttonIn(&host, b, 0));
        delete b;
        sheet.y += kCellH;
    }

    sheet.heading(
        QStringLiteral("Pictures: positions left, right, top, bottom, background; effects; states"));
    sheet.label(QStringLiteral("positions"));
    for (int pos = 0; pos <= 4; ++pos) {
        auto* b = makeButton(&host, 3, QStringLiteral("Imprimir"));
        // A picture above or below the caption needs a taller button. At 50 pixels plus the 4 of
        // put it passes the 52-pixel cell, which is why this row moves y on by 8 more.
        b->setGeometry(0, 0, 120, pos == 2 || pos == 3 ? 50 : 44);
        b->setImageIndex(pos == 4 ? 64 : 5);
        b->setPicturePosition(pos);
        sheet.put(pos, buttonIn(&host, b, 0));
        delete b;
    }
    sheet.y += kCellH + 8;
    sheet.label(QStringLiteral("effects 0-3"));
    for (int fx = 0; fx <= 3; ++fx) {
        auto* b = makeButton(&host, 3, QStringLiteral("Efecto"));
        b->setImageIndex(62);
        b->setSpecialEffect(fx);
        sheet.put(fx, buttonIn(&host, b, 0));
        delete b;
    }
    {
        // The greyscale sample shares the row of the effects, in the column after effects 0 to 3.
        auto* b = makeButton(&host, 3, QStringLiteral("Gris"));
        b->setImageIndex(63);
        b->setUseGreyscale(true);
        sheet.put(4, buttonIn(&host, b, 0));
        delete b;
    }
    sheet.y += kCellH;
    sheet.label(QStringLiteral("picture states"));
    {
        int col = 0;
        for (int look : {3, 9}) {
            for (int s : {1, 2, 3}) {
                if (col >= 7) break;
                auto* b = makeButton(&host, look, QStringLiteral("Abrir"));
                b->setImageIndex(10);
                b->setSpecialEffect(1);
                sheet.put(col++, buttonIn(&host, b, s));
                delete b;
            }
        }
        auto* b = makeButton(&host, 1, QStringLiteral("Abrir"));
        b->setImageIndex(10);
        sheet.put(col, buttonIn(&host, b, 3));
        delete b;
    }
    sheet.y += kCellH;

    sheet.heading(QStringLiteral("XPText: normal, disabled, locked, password, right, centre, focused"));
    sheet.label(QStringLiteral("text box"));
    // s follows the order of the heading. Each box is new, so one state does not leak into the
    // next.
    for (int s = 0; s < 7; ++s) {
        auto* t = new XPText(&host);
        host::Ambient amb;
        amb.displayName = QStringLiteral("XPText1");
        t->initProperties(amb);
        t->setGeometry(0, 0, 120, 25);
        t->show();
        t->setText(QStringLiteral("Pérez, Juan 12,50"));
        if (s == 1) t->setEnabledProperty(false);
        if (s == 2) t->setLocked(true);
        if (s == 3) t->setPasswordChar(QStringLiteral("*"));
        if (s == 4) (void)t->setAlignment(1);
        if (s == 5) (void)t->setAlignment(2);
        if (s == 6) t->Focus();
        // Lets the events posted by the changes above, such as those of the focus, be handled
        // before the picture is taken.
        QCoreApplication::processEvents();
        sheet.put(s, grabControl(t));
        delete t;
    }
    sheet.y += kCellH;

    sheet.heading(QStringLiteral("Image list: pictures 1-160 (161 and 162 are 800 x 600 backgrounds)"));
    for (int i = 1; i <= 160; ++i) {
        const QImage pic = ImageList::picture(i);
        // Twenty pictures to a row: picture 21 gives col 0 and row 1, and 160 pictures make the
        // eight rows of 46 pixels added to y afterwards. The grey square behind each one shows
        // which parts are transparent.
        const int col = (i - 1) % 20, row = (i - 1) / 20;
        const QImage shown =
            pic.width() > 40 ? pic.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation) : pic;
        sheet.painter.fillRect(QRect(4 + col * 44, sheet.y + row * 46, 42, 42), QColor(0xC0, 0xC0, 0xC0));
        sheet.painter.drawImage(5 + col * 44, sheet.y + row * 46 + 1, shown);
    }
    sheet.y += 8 * 46 + 4;
    sheet.painter.drawImage(4, sheet.y, ImageList::picture(161).scaled(200, 150));
    sheet.painter.drawImage(210, sheet.y, ImageList::picture(162).scaled(200, 150));
    sheet.y += 156;
    sheet.heading(QStringLiteral(
        "XPForm on a window: active; inactive; maximized and restored; help button; bound 150 px"));
    {
        int x = 4;
        int rowHeight = 0;
        for (int variant = 0; variant < 5; ++variant) {
            auto* form = new QWidget;
            form->setWindowTitle(QStringLiteral("Deudores"));
            // The plain QWidget has no border style of its own, so it is stored as a dynamic
            // property, before the skin is created on the form.
            form->setProperty("BorderStyle", variant == 3 ? 0 : 2);
            form->resize(variant == 4 ? 150 : 300, 170);
            auto* skin = new XPForm(form);
            skin->initProperties(host::Ambient{});
            skin->setCaption(variant == 3 ? QStringLiteral("Ayuda y pagos") : QStringLiteral("Deudores"));
            if (variant == 3) skin->setShowHelpButton(true);
            skin->resize(form->size());
            skin->LoadXP(false, false);
            if (variant == 0 || variant == 3 || variant == 4) skin->SetFormActiveStyle(true);
            if (variant == 1) skin->SetFormActiveStyle(false);
            if (variant == 2) {
                skin->SetFormActiveStyle(true);
                // The first click maximizes and the second restores, so the picture shows whether
                // the window comes back properly from the round trip.
                skin->MaxBtnClick();
                skin->MaxBtnClick();
            }
            auto* inside = new XPButton(form);
            inside->initProperties(host::Ambient{});
            inside->setCaption(QStringLiteral("Aceptar"));
            inside->setGeometry(20, 50, 100, 30);
            QCoreApplication::processEvents();
            const QImage img = grabWindow(form);
            sheet.flow(img, x, rowHeight);
            delete form;
        }
        // flow left y at the top of the last row, so its height is still to be added.
        sheet.y += rowHeight + 8;
    }

    sheet.heading(QStringLiteral("Caption buttons: normal, hover, pressed, inactive/disabled, inactive"));
    {
        const SkinPictures& pics = SkinPictures::get();
        const QImage* sets[] = {pics.cbClose, pics.cbHelp, pics.cbMin, pics.cbMax, pics.cbRestore};
        // The lengths of the picture arrays in sets, in the same order. They bound the inner loop,
        // as the pointers carry no size. Five pictures 26 pixels apart take 130, within the 140
        // between sets.
        const int counts[] = {4, 4, 5, 5, 4};
        for (int s = 0; s < 5; ++s)
            for (int i = 0; i < counts[s]; ++i)
                sheet.painter.drawImage(4 + s * 140 + i * 26, sheet.y, sets[s][i]);
        sheet.y += 30;
    }

    sheet.heading(
        QStringLiteral("Message dialogs: information (OK), question (Yes/No), no icon, long text; input"));
    {
        // One shared request feeds the dialogs, so its fields are filled before each dialog is
        // created, and the message loop rewrites the four fields it uses on every pass.
        DialogRequest& req = DialogRequest::instance();
        struct Msg {
            const char* title;
            const char* text;
            int icon;
            bool yesNo;
        } msgs[] = {
            {"Information", "Los datos se guardaron.", 63, false},
            {"Question", "¿Desea eliminar el registro?", 64, true},
            {"QKXPCntrl", "Sin icono", 0, true},
            {"Exlamation",
             "El expediente no tiene fecha de devolución cargada y no se puede calcular el vencimiento de "
             "la cédula. Revise los datos antes de continuar.",
             61, false}};
        int x = 4, rowHeight = 0;
        for (const Msg& m : msgs) {
            req.Title = QString::fromUtf8(m.title);
            req.Message = QString::fromUtf8(m.text);
            req.ShowIcon = m.icon > 0;
            req.YesNo = m.yesNo;
            MessageDialog dialog;
            if (m.icon > 0) dialog.setIconPicture(ImageList::picture(m.icon));
            // A plain show returns at once, whereas a modal run would wait for someone to close
            // the dialog.
            dialog.show(); // as the modal show would
            QCoreApplication::processEvents();
            const QImage img = grabWindow(&dialog);
            sheet.flow(img, x, rowHeight);
        }
        sheet.y += rowHeight + 8;
        req.Title = QStringLiteral("Buscar cliente");
        req.Message = QStringLiteral("Escriba el apellido del cliente:");
        InputDialog input;
        input.show();
        QCoreApplication::processEvents();
        const QImage in = grabWindow(&input);
        sheet.painter.drawImage(4, sheet.y, in);
        req.AboutTitle = QStringLiteral("Torvane");
        req.AboutDeveloper = QStringLiteral("Estudio Jurídico");
        req.AboutVersion = QStringLiteral("NoVersion");
        req.AboutEmail = QStringLiteral("estudio@example.com");
        req.AboutPhone = QStringLiteral("(011) 4000-0000");
        AboutDialog about;
        about.show();
        QCoreApplication::processEvents();
        const QImage ab = grabWindow(&about);
        sheet.painter.drawImage(in.width() + 14, sheet.y, ab);
        sheet.y += std::max(in.height(), ab.height()) + 8;
    }

    sheet.heading(QStringLiteral("Property pages: button picture page; form icon page"));
    {
        IconIndexPage page;
        const QImage a = grabControl(&page);
        sheet.painter.drawImage(4, sheet.y, a);
        IconFormPage icons;
        icons.setSelection({});
        const QImage b = grabControl(&icons);
        sheet.painter.drawImage(a.width() + 14, sheet.y, b);
        sheet.y += std::max(a.height(), b.height()) + 8;
    }
    // Painting has to be finished before the image is copied and saved. The copy keeps the full
    // width and ends 4 pixels below the last row; save picks the format from the file name's
    // suffix.
    sheet.painter.end();
    const QImage out = sheet.image.copy(0, 0, sheet.image.width(), sheet.y + 4);
    if (!out.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
