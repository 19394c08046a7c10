// Renders a window's menu bar and its popups in both looks to PNG files, to look at them:
//   menus_gallery [output-folder]
// Runs on the offscreen platform when no display is set.

#include "menus/CtxMirthane.h"
#include "menus/MenuIconsPage.h"
#include "menus/SystemProbe.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

using namespace qkmenu;

namespace {

// Small pictures on a magenta ground, the way menu bitmaps were drawn.
Picture makePicture(int kind) {
    // The magenta ground is the same colour as the default maskColor of PictureEntry, so it can be
    // drawn transparent.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    switch (kind) {
    case 0: // a sheet of paper
        p.fillRect(QRect(3, 1, 10, 14), Qt::white);
        p.setPen(QColor(0, 0, 0));
        // A one-pixel pen draws a rectangle one wider and higher than its size, so 9 by 13
        // outlines the 10 by 14 sheet exactly. The folder and the printer are outlined the same
        // way.
        p.drawRect(QRect(3, 1, 9, 13));
        for (int y = 4; y < 13; y += 2)
            p.drawLine(5, y, 10, y);
        break;
    case 1: // a folder
        p.fillRect(QRect(1, 3, 6, 2), QColor(200, 160, 40));
        p.fillRect(QRect(1, 5, 14, 9), QColor(248, 216, 96));
        p.setPen(QColor(128, 96, 0));
        p.drawRect(QRect(1, 5, 13, 8));
        break;
    case 2: // a disk
        p.fillRect(QRect(2, 2, 12, 12), QColor(40, 60, 160));
        p.fillRect(QRect(4, 2, 8, 5), Qt::white);
        p.fillRect(QRect(5, 10, 6, 4), QColor(200, 200, 200));
        break;
    default: // a printer
        p.fillRect(QRect(4, 1, 8, 5), Qt::white);
        p.fillRect(QRect(1, 6, 14, 6), QColor(128, 128, 128));
        p.fillRect(QRect(4, 10, 8, 5), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(QRect(1, 6, 13, 5));
        break;
    }
    return Picture::fromBitmap(img);
}

// The object name matters as much as the text: build() assigns the pictures by these names. An
// empty key leaves the action without a shortcut.
QAction* item(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// Plain pointers to the parts main() steers. They belong to the Qt object tree of the window, so
// none may be used after main() deletes it.
struct Window {
    QMainWindow* window = nullptr;
    CtxMirthane* control = nullptr;
    QMenu* archivo = nullptr;
    QMenu* enviar = nullptr;
    QMenu* inser = nullptr;
    QAction* abrir = nullptr;
    QAction* enviarAction = nullptr;
};

// Builds a window whose first menu holds the cases worth seeing together: items with a picture and
// a shortcut, a disabled one, checked ones with and without a picture, separators and a sub-menu.
// The order of the items counts, since main() reaches some of them by index.
Window build() {
    Window w;
    w.window = new QMainWindow;
    w.window->setObjectName(QStringLiteral("frmGaleria"));
    w.window->resize(420, 240);
    auto* text = new QTextEdit(w.window);
    text->setPlainText(QStringLiteral("Documento de prueba"));
    w.window->setCentralWidget(text);
    QMenuBar* bar = w.window->menuBar();
    w.archivo = bar->addMenu(QStringLiteral("&Archivo"));
    w.archivo->setObjectName(QStringLiteral("mnuArchivo"));
    item(w.archivo, QStringLiteral("mnuNuevo"), QStringLiteral("&Nuevo"),
         QKeySequence(QStringLiteral("Ctrl+N")));
    w.abrir = item(w.archivo, QStringLiteral("mnuAbrir"), QStringLiteral("&Abrir..."),
                   QKeySequence(QStringLiteral("Ctrl+O")));
    QAction* guardar = item(w.archivo, QStringLiteral("mnuGuardar"), QStringLiteral("&Guardar"),
                            QKeySequence(QStringLiteral("Ctrl+G")));
    // This is action 2 of the menu, counted from 0, and main() picks it by that index for the
    // picture of a selected disabled item. An item inserted before it would change what that
    // picture shows.
    guardar->setEnabled(false);
    w.archivo->addSeparator();
    QAction* vista = item(w.archivo, QStringLiteral("mnuVista"), QStringLiteral("&Vista previa"));
    vista->setCheckable(true);
    vista->setChecked(true);
    QAction* imprimir = item(w.archivo, QStringLiteral("mnuImprimir"), QStringLiteral("&Imprimir..."),
                             QKeySequence(QStringLiteral("Ctrl+P")));
    imprimir->setCheckable(true);
    imprimir->setChecked(true);
    w.enviar = w.archivo->addMenu(QStringLiteral("&Enviar a"));
    w.enviar->setObjectName(QStringLiteral("mnuEnviar"));
    // Kept because main() selects the sub-menu's item in its parent, which takes the action and
    // not the menu.
    w.enviarAction = w.enviar->menuAction();
    item(w.enviar, QStringLiteral("mnuCorreo"), QStringLiteral("Destinatario de &correo"));
    item(w.enviar, QStringLiteral("mnuPdf"), QStringLiteral("Archivo &PDF"));
    w.archivo->addSeparator();
    item(w.archivo, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"));
    // Action 1 of the bar, which main() fetches by index for the picture with the mouse over an
    // item.
    QMenu* edicion = bar->addMenu(QStringLiteral("&Edición"));
    edicion->setObjectName(QStringLiteral("mnuEdicion"));
    item(edicion, QStringLiteral("mnuCortar"), QStringLiteral("Cor&tar"),
         QKeySequence(QStringLiteral("Ctrl+X")));
    QMenu* ver = bar->addMenu(QStringLiteral("&Ver"));
    ver->setObjectName(QStringLiteral("mnuVer"));
    item(ver, QStringLiteral("mnuRegla"), QStringLiteral("&Regla"));
    QMenu* ayuda = bar->addMenu(QStringLiteral("A&yuda"));
    ayuda->setObjectName(QStringLiteral("mnuAyuda"));
    item(ayuda, QStringLiteral("mnuAcerca"), QStringLiteral("&Acerca de..."));
    // A popup menu of the window that is shown on its own, as other windows do with it.
    w.inser = new QMenu(QStringLiteral("Comunicado a Clientes"), w.window);
    w.inser->setObjectName(QStringLiteral("inser"));
    item(w.inser, QStringLiteral("comuni"), QStringLiteral("Comunicar a Clientes"));
    item(w.inser, QStringLiteral("cumple"), QStringLiteral("Saludos de Cumplaños"));
    item(w.inser, QStringLiteral("fiesta"), QStringLiteral("Saludos para las Fiestas"));
    item(w.inser, QStringLiteral("comunicadeuda"), QStringLiteral("Comunicado a Clientes con Deuda"));

    w.control = new CtxMirthane(w.window);
    w.control->setObjectName(QStringLiteral("ctxMirthane1"));
    host::Ambient amb;
    w.control->initProperties(amb);
    w.control->setControlFont(CtxMirthane::defaultFont());
    // The strings passed are the object names given by item(), not the visible captions, so the
    // items have to exist under these names.
    w.control->setBitmapByCaption(QStringLiteral("mnuNuevo"), makePicture(0));
    w.control->setBitmapByCaption(QStringLiteral("mnuAbrir"), makePicture(1));
    w.control->setBitmapByCaption(QStringLiteral("mnuGuardar"), makePicture(2));
    w.control->setBitmapByCaption(QStringLiteral("mnuImprimir"), makePicture(3));
    w.control->setBitmapByCaption(QStringLiteral("comuni"), makePicture(0));
    w.control->setBitmapByCaption(QStringLiteral("cumple"), makePicture(1));
    return w;
}

// One round can post new events, such as a layout that asks for a repaint, so several are run. It
// handles what is pending and does not wait for timers still to come.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The window and its open popups as one picture over a desktop-coloured ground.
QImage composite(QWidget* window, const QList<QWidget*>& popups) {
    // The window and the popups are brought into one system, that of the screen: the window's
    // corner is mapped to it, and a popup's geometry is already given in it as a top-level widget.
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QWidget* p : popups)
        area |= p->geometry();
    // Twelve pixels of ground are left on each side. Taking away area.topLeft() below turns screen
    // positions into canvas positions, so a window at (40, 40) with nothing beyond it lands at
    // (12, 12).
    area.adjust(-12, -12, 12, 12);
    QImage canvas(area.size(), QImage::Format_ARGB32);
    canvas.fill(QColor(58, 110, 165));
    QPainter painter(&canvas);
    // grab() renders the widget itself instead of copying the screen, which is why this works on
    // the offscreen platform too. The popups follow in list order, so a sub-menu has to come after
    // its parent to lie on top.
    painter.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - area.topLeft(), window->grab());
    for (QWidget* p : popups)
        painter.drawPixmap(p->pos() - area.topLeft(), p->grab());
    return canvas;
}

// Saves the picture and a three-times enlargement of its top-left part, to check single pixels.
void save(const QImage& image, const QString& path) {
    image.save(path);
    QString zoom = path;
    // The path has to contain ".png"; otherwise both names would be the same and the enlargement
    // would replace the picture.
    zoom.replace(QStringLiteral(".png"), QStringLiteral("_zoom.png"));
    // At most 260 by 230 pixels are taken, giving 780 by 690. The fast transformation repeats
    // pixels without smoothing, so single ones stay readable.
    image.copy(0, 0, std::min(image.width(), 260), std::min(image.height(), 230))
        .scaled(3 * std::min(image.width(), 260), 3 * std::min(image.height(), 230), Qt::IgnoreAspectRatio,
                Qt::FastTransformation)
        .save(zoom);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, because that is when Qt chooses its platform
    // plugin. A platform already named in the environment is respected.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    // The two looks, and the plain look a screen of 256 colours gets in either.
    for (int pass = 0; pass < 4; ++pass) {
        // Passes 0 and 1 are the XP and 2003 looks at the desktop's depth, and passes 2 and 3 are
        // the same two at 8 bits per pixel.
        const int look = pass == 1 || pass == 3 ? Menu2003 : MenuXP;
        // Starts from the desktop's values each time, so the reduced depth is never carried over
        // from an earlier pass. The override is set before build(), so that the new control finds
        // these settings from the start.
        SystemSettings settings = SystemProbe::fromDesktop();
        if (pass >= 2) settings.colorDepth = 8;
        SystemProbe::override(settings);
        Window w = build();
        w.control->setMenuLook(look);
        w.window->move(40, 40);
        w.window->show();
        // The window has to be shown and laid out before the geometry of the bar and its items is
        // asked for.
        settle();
        const QString suffix = pass == 3        ? QStringLiteral("plain2003")
                               : pass == 2      ? QStringLiteral("plain")
                               : look == MenuXP ? QStringLiteral("xp")
                                                : QStringLiteral("2003");

        QMenuBar* bar = w.window->menuBar();
        // Making a bar action active through QMenuBar also drops its menu down, so the popup has a
        // place on the screen before composite() reads it.
        bar->setActiveAction(w.archivo->menuAction());
        settle();
        w.archivo->setActiveAction(w.abrir);
        settle();
        save(composite(w.window, {w.archivo}), out + QStringLiteral("/menus_%1_archivo.png").arg(suffix));

        // A disabled item under the mouse is selected too (SelectDisabled).
        w.archivo->setActiveAction(w.archivo->actions().at(2));
        settle();
        save(composite(w.window, {w.archivo}), out + QStringLiteral("/menus_%1_disabled.png").arg(suffix));

        w.archivo->setActiveAction(w.enviarAction);
        // popup() takes screen coordinates, so the top right corner of the parent's item is mapped
        // first; the sub-menu then opens beside that item.
        w.enviar->popup(w.archivo->mapToGlobal(w.archivo->actionGeometry(w.enviarAction).topRight()));
        settle();
        save(composite(w.window, {w.archivo, w.enviar}),
             out + QStringLiteral("/menus_%1_submenu.png").arg(suffix));
        // Closed from the inside out, so that the next picture starts with no popup open and no
        // bar item pressed.
        w.enviar->hide();
        w.archivo->hide();
        settle();

        // A bar item under the mouse, nothing open.
        QAction* edicion = bar->actions().at(1);
        // The mouse move is made by hand, as there may be no real pointer. It carries the position
        // both in the bar's own coordinates and in the screen's.
        const QPoint over = bar->actionGeometry(edicion).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(over), bar->mapToGlobal(QPointF(over)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        settle();
        save(composite(w.window, {}), out + QStringLiteral("/menus_%1_hot.png").arg(suffix));
        // A second move to a point far below the bar takes the highlight off the item again, so it
        // does not show in later pictures.
        QMouseEvent leave(QEvent::MouseMove, QPointF(300, 150), w.window->mapToGlobal(QPointF(300, 150)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &leave);
        settle();

        // The form "mail" with its stored control: the mailing menu popped up over another window.
        QWidget mailForm;
        // The form is never shown; it serves as parent for the two menus and their control. Being
        // local to the pass, it is built afresh each time, and its menus go with it.
        mailForm.setObjectName(QStringLiteral("mail"));
        mailForm.resize(360, 200);
        auto* inser = new QMenu(QStringLiteral("Comunicado a Clientes"), &mailForm);
        inser->setObjectName(QStringLiteral("inser"));
        item(inser, QStringLiteral("comuni"), QStringLiteral("Comunicar a Clientes"));
        item(inser, QStringLiteral("cumple"), QStringLiteral("Saludos de Cumplaños"));
        item(inser, QStringLiteral("fiesta"), QStringLiteral("Saludos para las Fiestas"));
        item(inser, QStringLiteral("comunicadeuda"), QStringLiteral("Comunicado a Clientes con Deuda"));
        auto* escritos = new QMenu(QStringLiteral("Escritos"), &mailForm);
        item(escritos, QStringLiteral("todoescritoinfo"), QStringLiteral("Todos los escritos"));
        item(escritos, QStringLiteral("escritoeditor"), QStringLiteral("Escrito en el editor"));
        auto* mailControl = new CtxMirthane(&mailForm);
        mailControl->setObjectName(QStringLiteral("ctxMirthane1"));
        // When the design file cannot be opened, the control keeps the state it was constructed
        // with and the run goes on.
        QFile design(QStringLiteral(TORVANE_RESOURCES_DIR "/menus/ctxMirthane_mail.json"));
        if (design.open(QIODevice::ReadOnly))
            mailControl->readProperties(
                host::PropertyBag::fromJson(QJsonDocument::fromJson(design.readAll()).object()),
                host::Ambient{});
        // Pass 1 leaves the look to the stored design, while the other passes set their own after
        // the properties are read, so that reading cannot undo it.
        if (pass != 1) mailControl->setMenuLook(look);
        for (QMenu* m : {inser, escritos}) {
            // The two menus open side by side, 220 pixels apart, and the second item of each is
            // made active, so that selected and normal items can be compared.
            m->popup(w.window->mapToGlobal(m == inser ? QPoint(40, 70) : QPoint(260, 70)));
            settle();
            m->setActiveAction(m->actions().at(1));
            settle();
        }
        save(composite(w.window, {inser, escritos}), out + QStringLiteral("/menus_%1_popup.png").arg(suffix));
        escritos->hide();
        inser->hide();
        settle();

        if (look == Menu2003) {
            MenuIconsPage page;
            // The page is given its control before a row is selected, since the rows it shows
            // belong to that control. It is local to this block and so is gone before the window
            // and the control are deleted.
            page.selectionChanged(w.control);
            page.selectRow(1);
            page.show();
            settle();
            page.grab().save(out + QStringLiteral("/menus_icons_page.png"));
            // The control as a designer sees it on the window being designed.
            QWidget designed;
            auto* box = new CtxMirthane(&designed);
            host::Ambient designing;
            // Design mode has to be set before initProperties(), which is where the control
            // receives the ambient.
            designing.userMode = false;
            box->initProperties(designing);
            box->show();
            // Enlarged four times without smoothing, as the box is small and its single pixels are
            // what there is to check.
            box->grab()
                .scaled(box->size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(out + QStringLiteral("/menus_design_box.png"));
        }
        // Each pass builds a new window, so this one is deleted here together with its menus.
        delete w.window;
    }
    return 0;
}
