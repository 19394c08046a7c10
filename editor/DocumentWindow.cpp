#include "DocumentWindow.h"

#include "EditorRules.h"
#include "EditorWindow.h"
#include "PanelScroller.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/LongTexts.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mail/MailSender.h"
#include "menus/CtxMirthane.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"
#include "wordproc/Registration.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpTextControl.h"

#include "XPButton.h"
#include "XPText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

static void initEditorDesigns() {
    Q_INIT_RESOURCE(editor);
}

namespace editor {

namespace {

// A writing or template put in place of unsaved text drops that text (Undo brings it back): "No" is
// ready, as it is before a stored writing or template is written over. Closing a changed document
// asks whether to save it: "Sí" keeps it in a file, "No" drops it.
const host::Question kReplaceText{"Editor: reemplazar un texto que no se guardó",
                                  host::Question::YesNo,
                                  host::vbNo,
                                  {{host::vbYes, host::Loses::Typing}},
                                  host::vbQuestion};
const host::Question kModifyStored{"Editor: modificar un escrito o una plantilla guardados",
                                   host::Question::YesNo,
                                   host::vbNo,
                                   {{host::vbYes, host::Loses::Stored}},
                                   host::vbQuestion};
const host::Question kSaveOnClose{"Editor: guardar un documento cambiado al cerrarlo",
                                  host::Question::YesNoCancel,
                                  host::vbYes,
                                  {{host::vbNo, host::Loses::Typing}},
                                  host::vbExclamation};

QString textOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

void setBoxText(QWidget* owner, const char* name, const QString& text) {
    if (auto* box = owner->findChild<qkxp::XPText*>(QString::fromLatin1(name))) box->setText(text);
}

QString boxText(const QWidget* owner, const char* name) {
    auto* box = owner->findChild<qkxp::XPText*>(QString::fromLatin1(name));
    return box ? box->text() : QString();
}

} // namespace

DocumentWindow::DocumentWindow(EditorWindow* frame, QWidget* parent)
    : app::DesignedWindow(
          (wordproc::registerControls(), initEditorDesigns(), QStringLiteral(":/forms/frmMDIChild.json")),
          parent),
      frame_(frame), designSize_(size()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    text_ = findChild<wordproc::WpTextControl*>(QStringLiteral("WpTextControl1"));
    ruler_ = findChild<wordproc::WpRuler*>(QStringLiteral("WpRuler1"));
    vruler_ = findChild<wordproc::WpRuler*>(QStringLiteral("WpRuler2"));
    if (!text_) text_ = new wordproc::WpTextControl(this); // a design that could not be read
    buildPanels();

    // Load: the date of a new writing, the new-record flags, the control's start-up settings, the
    // bars, the page, the header flag.
    if (auto* picker = findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1")))
        picker->setValue(host::Clock::today());
    app::context().EscritoNuevo = 0;
    app::context().PlantillaNueva = 0;
    text_->setViewLayout(wordproc::WpViewPage);
    text_->setSetting(14, 3);
    text_->setSetting(2, true);
    text_->setSetting(36, 1);
    text_->setExportSetting(37, true);
    text_->setExportSetting(38, true);
    if (ruler_) text_->setRulerWindow(ruler_);
    if (vruler_) text_->setVerticalRulerWindow(vruler_);
    if (frame_) {
        text_->setButtonBarWindow(frame_->WpButtonBar1());
        text_->setStatusBarWindow(frame_->WpStatusBar1());
    }
    text_->setPageWidth(12240);
    text_->setPageHeight(15840);
    HeaderFooterActive = 0;
    connectControl();
    buildMenus();
    auto* menus = new qkmenu::CtxMirthane(this);
    menus->setObjectName(QStringLiteral("ctxMirthane1"));
    menus->setMenuLook(1);
    host::OleFont tahoma;
    tahoma.name = QStringLiteral("Tahoma");
    tahoma.size = 8.25;
    menus->setControlFont(tahoma);
    menus->init(this);
}

DocumentWindow::~DocumentWindow() {
    // The menus live in the frame's menu bar while this window is active.
    qDeleteAll(menus_);
    delete rightClick_;
    delete objectRightClick_;
}

QSize DocumentWindow::sizeHint() const {
    QSize size = designSize_.isValid() && !designSize_.isEmpty() ? designSize_ : QSize(960, 720);
    if (QMdiArea* area = frame_ ? frame_->mdiArea() : nullptr) {
        // The area's size counts once it has one of its own (the frame is laid out).
        const QSize room = area->viewport()->size();
        if (area->isVisible() && room.width() > 0 && room.height() > 0) size = size.boundedTo(room * 3 / 4);
    }
    return size;
}

void DocumentWindow::setFilePath(const QString& path) {
    filePath_ = path;
    setWindowTitle(path.isEmpty() ? QStringLiteral("Sin Titulo") : path.toUpper());
}

qint64 DocumentWindow::letterClient() const {
    const QString stored = textOf(shownWriting_.value(QStringLiteral("idcuenta"))).trimmed();
    const app::Context& ctx = app::context();
    const QString id = !stored.isEmpty()          ? stored
                       : ctx.ContextoCliente != 0 ? ctx.ClienteActual.trimmed()
                                                  : QString();
    bool number = false;
    const qint64 client = id.toLongLong(&number);
    return number && client > 0 ? client : 0;
}

// ---- panels -------------------------------------------------------------------------------------------

void DocumentWindow::buildPanels() {
    auto click = [this](const char* name, auto handler) {
        if (auto* b = findChild<qkxp::XPButton*>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    auto* frame2 = findChild<QWidget*>(QStringLiteral("Frame2"));
    auto* frame1 = findChild<QWidget*>(QStringLiteral("Frame1"));
    auto* browser = findChild<QWidget*>(QStringLiteral("xpFrame1"));
    auto* carta = findChild<QWidget*>(QStringLiteral("xpFrame2"));

    // The type boxes and the margin note are plain controls of the panels.
    auto makeCombo = [](QWidget* panel, const char* name, QRect twips) {
        auto* combo = new QComboBox(panel);
        combo->setObjectName(QString::fromLatin1(name));
        combo->addItems(writingTypes());
        combo->setCurrentText(QStringLiteral("Carta Documento"));
        QFont f = combo->font();
        f.setPointSizeF(12);
        combo->setFont(f);
        combo->setGeometry(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
        return combo;
    };
    if (frame2) {
        combo1_ = makeCombo(frame2, "Combo1", QRect(1560, 1440, 3255, 420));
        text3_ = new QPlainTextEdit(frame2);
        text3_->setObjectName(QStringLiteral("Text3"));
        text3_->setFrameShape(QFrame::NoFrame);
        text3_->setGeometry(165 / 15, 6420 / 15, 6045 / 15, 1800 / 15);
        text3_->setPlainText(QStringLiteral("Sin Comentario\r\n"));
        text3_->raise();
    }
    if (frame1) {
        combo2_ = makeCombo(frame1, "Combo2", QRect(2430, 400, 3255, 420));
        connect(combo2_, &QComboBox::activated, this,
                [this](int) { templateTypePicked(combo2_->currentText()); });
    }
    const char* tips[][2] = {{"XPButton9", "Mueve al la primera plantilla"},
                             {"XPButton11", "Mueve al la anterior plantilla"},
                             {"XPButton12", "Mueve al la siguiente plantilla"},
                             {"XPButton10", "Mueve al la ultima  plantilla"}};
    const char* arrows[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i)
        if (auto* b = findChild<qkxp::XPButton*>(QString::fromLatin1(tips[i][0]))) {
            b->setToolTip(QString::fromUtf8(tips[i][1]));
            b->setCaption(QString::fromLatin1(arrows[i]));
        }

    // Writings.
    click("XPButton3", [] { app::context().EscritoNuevo = 1; });
    click("XPButton1", &DocumentWindow::SaveEscrito);
    click("XPButton2", [this, frame2] {
        if (frame2) frame2->hide();
        bounceRuler();
    });
    if (auto* grid = findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1")))
        connect(grid, &widgets::DataGrid::RowSelected, this, [this, grid](int) {
            // The arrows walk the writings with the panel in sight; a click, Enter or Space takes one.
            if (!grid->pickedByMoving()) writingRowSelected();
        });

    // Template browser.
    click("XPButton9", [this] { browserMove(0); });
    click("XPButton11", [this] { browserMove(1); });
    click("XPButton12", [this] { browserMove(2); });
    click("XPButton10", [this] { browserMove(3); });
    click("XPButton13", [this, browser] {
        if (mayReplaceText()) GetRecord();
        if (browser) {
            browser->hide();
            browser->show();
        }
    });
    click("XPButton8", [this, browser] {
        if (browser) browser->hide();
        bounceRuler();
    });
    // The arrows walk the templates with the browser in sight; a click, Enter or Space opens the
    // one picked (as "Abrir" does) and the browser goes.
    if (auto* grid = findChild<widgets::DataGrid*>(QStringLiteral("DataGrid3")))
        connect(grid, &widgets::DataGrid::RowSelected, this, [this, browser, grid](int) {
            if (grid->pickedByMoving()) return;
            if (mayReplaceText()) GetRecord();
            if (browser) browser->hide();
        });

    // Template store.
    click("XPButton6", [] { app::context().PlantillaNueva = 1; });
    click("XPButton4", &DocumentWindow::SaveTemplate);
    click("XPButton5", [this, frame1] {
        if (frame1) frame1->hide();
        bounceRuler();
    });
    if (auto* grid = findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2")))
        connect(grid, &widgets::DataGrid::RowSelected, this, [this](int) {
            auto& rs = data::DataEnvironment::current().rsPlantilla();
            setBoxText(this, "XPText1", textOf(rs.value(QStringLiteral("nombre"))));
            pickedTemplate_ = rs.currentRowAsRead();
            templateBoxes_.clear();
            templateBoxes_.take(findChild<QWidget*>(QStringLiteral("XPText1")));
        });

    // Carta documento.
    click("XPButton7", &DocumentWindow::PrintCartaDocumento);
    click("XPButton14", [carta] {
        if (carta) carta->hide();
    });

    // On a small screen the panels are kept within the text area, scrolling when they must.
    for (QWidget* panel : {frame2, frame1, browser, carta})
        if (panel && text_) new PanelScroller(panel, text_);
    // A panel that goes (its "Salir", another command) with the keys in it gives them back to the
    // text they were typing.
    for (QWidget* panel : {frame2, frame1, browser, carta})
        if (panel) panel->installEventFilter(this);
    // The captions on the panels' dark background: highlight-text colour, 9.75 pt bold (the
    // heading 13.5 pt and the note's caption 12 pt, not bold). Set on the panels so that they hold
    // whatever the hosting window's font and palette are.
    // The panels' lists head their columns in the panel's font, not in the list's own.
    for (QWidget* panel : {frame2, frame1, browser, carta}) {
        if (!panel) continue;
        panel->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 13px; } "
                                            "QLabel#Label7 { font-weight: normal; font-size: 18px; } "
                                            "QLabel#Label6 { font-weight: normal; font-size: 16px; }"));
        for (auto* grid : panel->findChildren<widgets::DataGrid*>())
            for (auto* header : grid->findChildren<QHeaderView*>())
                header->setFont(panel->font());
    }
}

void DocumentWindow::bounceRuler() {
    // Hiding and showing the ruler repaints the text area the panel covered.
    if (!ruler_) return;
    const bool visible = ruler_->isVisible();
    ruler_->hide();
    if (visible || !ruler_->isHidden()) ruler_->show();
}

void DocumentWindow::placePanel(QWidget* panel, int divisor) {
    if (!panel || !text_ || divisor == 0) return;
    // Moved up, or scrolled, as far as needed for all of the panel to be within reach.
    if (auto* scroller = panel->findChild<PanelScroller*>(QString(), Qt::FindDirectChildrenOnly))
        scroller->place(text_->height() / divisor);
    else
        panel->move(panel->x(), text_->height() / divisor);
}

QList<QWidget*> DocumentWindow::shownPanels() const {
    QList<QWidget*> shown;
    for (const char* name : {"Frame2", "xpFrame1", "Frame1", "xpFrame2"})
        if (auto* panel = findChild<QWidget*>(QString::fromLatin1(name)); panel && panel->isVisible())
            shown << panel;
    return shown;
}

void DocumentWindow::focusPanel(QWidget* panel) {
    if (!panel || !panel->isVisible()) return;
    auto* scroller = panel->findChild<PanelScroller*>(QString(), Qt::FindDirectChildrenOnly);
    if (QWidget* first = scroller ? scroller->firstBox() : nullptr) first->setFocus(Qt::OtherFocusReason);
}

bool DocumentWindow::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* panel : shownPanels())
        if (panel->isAncestorOf(focused))
            if (auto* scroller = panel->findChild<PanelScroller*>(QString(), Qt::FindDirectChildrenOnly))
                return scroller->stepFocus(next);
    return DesignedWindow::focusNextPrevChild(next);
}

void DocumentWindow::bindTemplateGrid(widgets::DataGrid* grid, bool captionLastColumn) {
    if (!grid) return;
    grid->bind(&data::DataEnvironment::current().rsPlantilla());
    grid->setColumnVisible(0, false);
    grid->setColumnCaption(1, QStringLiteral("Nombre"));
    grid->setColumnCaption(2, QStringLiteral("Tipo de Escrito"));
    grid->setColumnVisible(3, false);
    grid->setColumnCaption(4, QStringLiteral("Fecha de Creacion"));
    if (captionLastColumn) grid->setColumnCaption(5, QStringLiteral("Fecha de Modificacion"));
}

void DocumentWindow::bindWritingsGrid(widgets::DataGrid* grid) {
    if (!grid) return;
    grid->bind(&data::DataEnvironment::current().rsescrito());
    grid->setColumnCaption(0, QStringLiteral("Tipo de Escrito"));
    grid->setColumnVisible(1, false);
    grid->setColumnVisible(2, false);
    grid->setColumnCaption(3, QStringLiteral("Fecha de Creacion"));
    grid->setColumnCaption(4, QStringLiteral("Fecha de Modificacion"));
    for (int c = 5; c <= 8; ++c)
        grid->setColumnVisible(c, false);
}

// ---- rich text in the database --------------------------------------------------------------------------

bool DocumentWindow::loadStoredText(const QVariant& stored, const QString& plainCopy) {
    ++textChanges_;
    // Text the user typed and no save kept (the question before this one let it go) is kept for
    // Undo, which brings it back with the file, writing or template the window showed; a text
    // that was saved, or none, is put in place as a loaded document is, nothing to undo.
    const bool keep = DirtyFlag && !storedSinceChange_;
    const Shown before{filePath_, windowTitle(), storedAs_, shownWriting_};
    bool loaded = true;
    if (stored.isNull() || stored.toString().isEmpty()) {
        // No rich text (a writing brought over from the old system has only its plain copy): the
        // plain text, rather than an empty page that hides it and that a "Guardar" would store
        // over it. Put in place as a loaded document is: its own steps are not undone.
        if (keep) {
            text_->replaceText(plainCopy);
        } else {
            text_->setText(plainCopy);
            text_->document()->clearUndoRedoStacks();
        }
    } else {
        const QByteArray rtf = narrowRtf(stored.toString());
        loaded = keep ? text_->replaceFromBytes(rtf, wordproc::WpFormatRtf)
                      : text_->loadFromBytes(rtf, wordproc::WpFormatRtf);
        text_->refresh();
    }
    if (loaded && keep) shownBeforeReplace_ = before;
    // A stored document just put in the window is unchanged until the user changes it: emptying
    // the text or laying it out is not his change. One that could not be read leaves the text
    // that was there, changed or not.
    if (loaded) {
        DirtyFlag = false;
        storedSinceChange_ = false;
        templateSinceChange_ = false;
    }
    return loaded;
}

void DocumentWindow::getrecord2() {
    auto& rs = data::DataEnvironment::current().rsescrito();
    const bool current = rs.isOpen() && rs.currentRow() >= 0;
    if (!loadStoredText(current ? rs.value(QStringLiteral("detalle")) : QVariant(),
                        current ? textOf(rs.value(QStringLiteral("detalle2"))) : QString()))
        return;
    // The window shows the writing, no longer the file it may have shown: a Save asks for a name.
    setFilePath(QString());
    storedAs_ = current ? StoredAs::Writing : StoredAs::Nothing;
    shownWriting_ = current ? rs.currentRowAsRead() : data::RowAsRead();
    writingTextAt_ = textChanges_;
    if (!current) return;
    nameAfterWriting(rs);
    // The writings panel shows the note that its "Guardar" writes back with the writing.
    if (text3_) text3_->setPlainText(textOf(rs.value(QStringLiteral("notasalmargen"))));
    writingBoxes_.clear();
    writingBoxes_.take(text3_);
}

void DocumentWindow::nameAfterWriting(const data::Recordset& rs) {
    setWindowTitle(writingCaption(textOf(rs.value(QStringLiteral("tipo"))),
                                  rs.value(QStringLiteral("fecha")).toDate(),
                                  textOf(rs.value(QStringLiteral("autos")))));
}

void DocumentWindow::PutRecord2() {
    auto& rs = data::DataEnvironment::current().rsescrito();
    (void)rs.setValue(QStringLiteral("detalle"), widenRtf(text_->saveToBytes(wordproc::WpFormatRtf)));
}

void DocumentWindow::GetRecord() {
    auto& rs = data::DataEnvironment::current().rsPlantilla();
    if (!rs.isOpen() || rs.currentRow() < 0) return; // no current row: the document stays
    // A document made from a template is a new one, whatever file the window showed before.
    if (loadStoredText(rs.value(QStringLiteral("detalle")))) {
        setFilePath(QString());
        storedAs_ = StoredAs::Nothing; // the template stays a template: this is a new document
    }
}

void DocumentWindow::PutRecord() {
    auto& rs = data::DataEnvironment::current().rsPlantilla();
    (void)rs.setValue(QStringLiteral("detalle"), widenRtf(text_->saveToBytes(wordproc::WpFormatRtf)));
}

bool DocumentWindow::mayReplaceText() {
    // Text changed since it was last saved or stored is not replaced without asking.
    if (!DirtyFlag || storedSinceChange_ || templateSinceChange_) return true;
    return kReplaceText.ask(QStringLiteral("El Texto [") + windowTitle() +
                                QStringLiteral("] a cambiado y no fue guardado.\r\n¿Desea reemplazarlo de "
                                               "todos modos?"),
                            EditorWindow::caption(), this) == host::vbYes;
}

bool DocumentWindow::followLink(int position) {
    const QTextBlock block = text_->editingDocument()->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position < f.position() || position >= f.position() + f.length()) continue;
        const QTextCharFormat format = f.charFormat();
        if (!format.isAnchor() || format.anchorHref().isEmpty()) return false;
        if (format.anchorHref().startsWith(QLatin1Char('#')))
            return text_->fieldGoTo(wordproc::WpFieldTarget, format.anchorHref().mid(1));
        // Only web and mail addresses leave the program, through the desktop's handler; a link
        // to a file or anything else is not followed.
        const QUrl url(format.anchorHref().trimmed());
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("mailto"))
            return false;
        // A mail link passes the checks of the program's own mails and reaches the mail program
        // rebuilt from what was read, or is refused with a message.
        if (scheme == QLatin1String("mailto")) return app::followMailtoLink(url);
        return host::Launcher::openUrl(url);
    }
    return false;
}

// ---- writings
// ------------------------------------------------------------------------------------------------

void DocumentWindow::SaveEscrito() {
    auto& env = data::DataEnvironment::current();
    auto& rs = env.rsescrito();
    auto& ctx = app::context();
    auto rebind = [this] {
        bindWritingsGrid(findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1")));
        // The case folder's writings grid shows the recordset as the editor left it.
        if (QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5")))
            bindWritingsGrid(folder->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid5")));
    };
    const QDate today = host::Clock::today();
    if (ctx.EscritoNuevo == 1) {
        if (!rs.isOpen()) {
            host::MessageBoxes::show(
                QStringLiteral("No se pudo guardar el escrito: la lista de escritos no está abierta."),
                host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        const QDate date = [&] {
            auto* picker = findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"));
            return picker ? picker->value() : today;
        }();
        // The row is written in full or not at all: a failure keeps the "new" state.
        data::DbResult r = rs.addNew();
        auto set = [&](const char* field, const QVariant& v) {
            if (r.ok()) r = rs.setValue(QString::fromLatin1(field), v);
        };
        set("idcuenta", ctx.ClienteActual);
        set("expedienteid", QString::number(ctx.ExpedienteActual));
        set("relaescrito", ctx.OficioRelacionado);
        set("detalle", widenRtf(text_->saveToBytes(wordproc::WpFormatRtf)));
        set("detalle2", text_->text());
        set("fecha", date);
        set("fechamodifica", today);
        set("notasalmargen", text3_ ? text3_->toPlainText() : QString());
        set("tipo", combo1_ ? combo1_->currentText() : QString());
        set("autos", ctx.AutosActual);
        if (r.ok()) r = rs.update();
        if (!r.ok()) {
            rs.cancelUpdate();
            host::MessageBoxes::show(QStringLiteral("No se pudo guardar el escrito: ") + r.message(),
                                     host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        ctx.EscritoNuevo = 0;
        storedSinceChange_ = true;
        storedAs_ = StoredAs::Writing;
        shownWriting_ = rs.currentRowAsRead();
        writingBoxes_.clear();
        writingBoxes_.take(text3_);
        writingTextAt_ = textChanges_;
        nameAfterWriting(rs);
        rebind();
        return;
    }
    // The writing the document shows, whatever list of writings another window left: gone (another
    // user deleted it), or none to modify, the user is told before anything is asked.
    const auto shownWritingGone = [&] {
        shownWriting_ = {};
        host::MessageBoxes::show(
            QStringLiteral("El escrito que muestra el editor ya no está en la base de datos (otro "
                           "usuario lo eliminó): no se modificó nada. Para conservar el texto, guárdelo "
                           "como escrito nuevo."),
            host::vbExclamation, QStringLiteral("Informe del sistema"), this);
        rebind();
    };
    if (shownWriting_.isEmpty() && (!rs.isOpen() || rs.recordCount() == 0)) {
        host::MessageBoxes::show(QStringLiteral("No hay registro para modificar haga clic en nuevo escrito"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    if (!shownWriting_.isEmpty() && !standOnShownWriting(rs)) {
        shownWritingGone();
        return;
    }
    if (kModifyStored.ask(QStringLiteral("Esta por modificar el escrito ¿Continua?"),
                          QStringLiteral("¿Modificar?"), this) != host::vbYes) {
        rebind();
        return;
    }
    if (!shownWriting_.isEmpty()) {
        // Found again: the question waited for the user.
        if (!standOnShownWriting(rs)) {
            shownWritingGone();
            return;
        }
    } else if (rs.currentRow() < 0) {
        (void)rs.moveFirst();
    }
    const data::RowAsRead asRead = shownWriting_.isEmpty() ? rs.currentRowAsRead() : shownWriting_;
    // The text goes when the user edited it, or put another text in its place, since it was read.
    bool textWritten = shownWriting_.isEmpty() || textChanges_ != writingTextAt_;
    // The note goes when the user changed its box since the writing was shown.
    const bool noteWritten = shownWriting_.isEmpty() || writingBoxes_.changed(text3_);
    QString note = text3_ ? text3_->toPlainText() : QString();
    // The writing's text and its note are long texts: one that another copy changed since this copy
    // read it, and that this user changed too, is not written over without asking.
    app::LongTextCheck check(shownWriting_);
    data::DbResult r;
    for (;;) {
        std::optional<app::LongTextCheck::Overwrite> overwrite;
        const QString rich = textWritten ? widenRtf(text_->saveToBytes(wordproc::WpFormatRtf)) : QString();
        r = env.transaction([&]() -> data::DbResult {
            std::vector<app::LongTextCheck::Mine> mine;
            if (noteWritten) mine.push_back({QStringLiteral("notasalmargen"), note});
            if (textWritten) mine.push_back({QStringLiteral("detalle"), rich});
            if (!shownWriting_.isEmpty()) {
                if (auto read = rs.rereadCurrentRow(); !read.ok()) return read;
                overwrite = check.overwrite(mine, [&rs](const QString& column) { return rs.value(column); });
                if (overwrite) return {};
            }
            data::DbResult w = rs.setValue(QStringLiteral("fechamodifica"), today);
            if (w.ok() && textWritten) w = rs.setValue(QStringLiteral("detalle"), rich);
            if (w.ok() && textWritten) w = rs.setValue(QStringLiteral("detalle2"), text_->text());
            if (w.ok() && noteWritten) w = rs.setValue(QStringLiteral("notasalmargen"), note);
            if (w.ok()) w = rs.update(asRead);
            return w;
        });
        if (!r.ok() || !overwrite) break;
        const bool text = overwrite->column == QLatin1String("detalle");
        switch (check.ask(
            this, text ? QStringLiteral("el texto del escrito") : QStringLiteral("la nota del escrito"),
            *overwrite)) {
        case app::LongTextChoice::KeepMine:
            break;
        case app::LongTextChoice::TakeStored:
            // The other copy's text stays, and the document shows it once the rest is stored.
            if (text)
                textWritten = false;
            else
                note = overwrite->stored.toString();
            break;
        case app::LongTextChoice::Cancel:
            rebind();
            return;
        }
    }
    if (!r.ok()) {
        rs.cancelUpdate();
        host::MessageBoxes::show(QStringLiteral("No se pudo guardar el escrito: ") + r.message(),
                                 host::vbCritical, QStringLiteral("Informe del sistema"), this);
        return;
    }
    showStoredWriting(rs, textWritten);
    nameAfterWriting(rs);
    storedSinceChange_ = true;
    storedAs_ = StoredAs::Writing;
    rebind();
}

bool DocumentWindow::standOnShownWriting(data::Recordset& rs) {
    const qint64 key = shownWriting_.key();
    if (rs.currentKey() == key || rs.moveToKey(key)) return true;
    if (!data::ReopenRecordset(
             rs,
             QStringLiteral("select * from Escritos where idcuenta = ? and expedienteid = ? "
                            "order by fecha"),
             {shownWriting_.value(QStringLiteral("idcuenta")),
              shownWriting_.value(QStringLiteral("expedienteid"))})
             .ok())
        return false;
    return rs.moveToKey(key);
}

void DocumentWindow::showStoredWriting(data::Recordset& rs, bool textWritten) {
    const QVariant textAsRead = shownWriting_.value(QStringLiteral("detalle"));
    if (rs.rereadCurrentRow().ok()) {
        if (text3_) text3_->setPlainText(textOf(rs.value(QStringLiteral("notasalmargen"))));
        writingBoxes_.clear();
        writingBoxes_.take(text3_);
        if (!textWritten && rs.value(QStringLiteral("detalle")).toString() != textAsRead.toString())
            (void)loadStoredText(rs.value(QStringLiteral("detalle")),
                                 textOf(rs.value(QStringLiteral("detalle2"))));
    }
    shownWriting_ = rs.currentRowAsRead();
    writingTextAt_ = textChanges_;
}

void DocumentWindow::writingRowSelected() {
    auto& ctx = app::context();
    if (ctx.ModoGrillaEscritos == 0) {
        if (!mayReplaceText()) {
            bounceRuler();
            return;
        }
        ctx.EscritoNuevo = 0;
        getrecord2();
        ctx.EscritoNuevo = 0;
    }
    bounceRuler();
    if (auto* frame2 = findChild<QWidget*>(QStringLiteral("Frame2"))) frame2->hide();
}

// ---- templates --------------------------------------------------------------------------------------------

void DocumentWindow::browserMove(int how) {
    auto& rs = data::DataEnvironment::current().rsPlantilla();
    switch (how) {
    case 0:
        (void)rs.moveFirst();
        break;
    case 1:
        (void)rs.movePrevious();
        break;
    case 2:
        (void)rs.moveNext();
        break;
    default:
        (void)rs.moveLast();
        break;
    }
}

void DocumentWindow::templateTypePicked(const QString& type) {
    // The type word comes from the fixed list; it is bound all the same.
    EditorWindow::reopenTemplates(
        QStringLiteral("select * from plantilla where tipoescrito = ? order by fechacreacion"), {type});
    bindTemplateGrid(findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2")), false);
}

void DocumentWindow::SaveTemplate() {
    auto& rs = data::DataEnvironment::current().rsPlantilla();
    auto& ctx = app::context();
    auto* grid = findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
    const QDate today = host::Clock::today();
    auto failed = [this](const data::DbResult& r) {
        host::MessageBoxes::show(QStringLiteral("No se pudo guardar la plantilla: ") + r.message(),
                                 host::vbCritical, QStringLiteral("Informe del sistema"), this);
    };
    if (ctx.PlantillaNueva == 1) {
        if (!rs.isOpen()) (void)rs.open();
        data::DbResult r = rs.addNew();
        auto set = [&](const char* field, const QVariant& v) {
            if (r.ok()) r = rs.setValue(QString::fromLatin1(field), v);
        };
        set("tipoescrito", combo2_ ? combo2_->currentText() : QString());
        set("nombre", boxText(this, "XPText1"));
        set("detalle", widenRtf(text_->saveToBytes(wordproc::WpFormatRtf)));
        set("fechacreacion", today);
        set("fechamodificacion", today);
        if (r.ok()) r = rs.update();
        if (!r.ok()) {
            rs.cancelUpdate();
            failed(r);
            return;
        }
        ctx.PlantillaNueva = 0;
        // The template just added is the one the next "Guardar Plantilla" changes.
        pickedTemplate_ = rs.currentRowAsRead();
        templateBoxes_.clear();
        templateBoxes_.take(findChild<QWidget*>(QStringLiteral("XPText1")));
        keptAsTemplate();
        bindTemplateGrid(grid);
        bounceRuler();
        return;
    }
    // The template picked in the list, whatever row the browser moved the shared templates to;
    // none (an empty list, or the browser moved past either end), the user is told, and nothing is
    // asked or written.
    const auto standOnPicked = [&] {
        if (!pickedTemplate_.isEmpty() && rs.currentKey() != pickedTemplate_.key())
            (void)rs.moveToKey(pickedTemplate_.key());
        if (rs.isOpen() && rs.currentRow() >= 0) return true;
        host::MessageBoxes::show(
            QStringLiteral("No hay plantilla para modificar: seleccione una en la lista o "
                           "haga clic en Nuevo Plantilla"),
            host::vbOKOnly, QString(), this);
        return false;
    };
    if (!standOnPicked()) return;
    if (kModifyStored.ask(QStringLiteral("Esta por modificar el escrito ¿Continua?"),
                          QStringLiteral("¿Modificar?"), this) != host::vbYes) {
        if (grid) {
            grid->setColumnVisible(0, false);
            grid->setColumnCaption(1, QStringLiteral("Nombre"));
            grid->setColumnCaption(2, QStringLiteral("Tipo de Escrito"));
            grid->setColumnVisible(3, false);
            grid->setColumnCaption(4, QStringLiteral("Fecha de Creacion"));
            grid->setColumnCaption(5, QStringLiteral("Fecha de Modificacion"));
        }
        return;
    }
    // Found again: the question waited for the user.
    if (!standOnPicked()) return;
    // The name as the box showed it at the pick is no change of the user's: a name another copy
    // gave the template meanwhile stays.
    const bool picked = rs.currentKey() == pickedTemplate_.key();
    const data::RowAsRead asRead = picked ? pickedTemplate_ : rs.currentRowAsRead();
    // The template's text is a long text: when another copy stored another text in it since it was
    // picked, the document is not written over it without asking.
    app::LongTextCheck check(picked ? pickedTemplate_ : data::RowAsRead());
    const QString rich = widenRtf(text_->saveToBytes(wordproc::WpFormatRtf));
    data::DbResult r;
    for (;;) {
        std::optional<app::LongTextCheck::Overwrite> overwrite;
        r = data::DataEnvironment::current().transaction([&]() -> data::DbResult {
            if (picked) {
                if (auto read = rs.rereadCurrentRow(); !read.ok()) return read;
                overwrite = check.overwrite({{QStringLiteral("detalle"), rich}},
                                            [&rs](const QString& column) { return rs.value(column); });
                if (overwrite) return {};
            }
            data::DbResult w;
            if (!picked || templateBoxes_.changed(findChild<QWidget*>(QStringLiteral("XPText1"))))
                w = rs.setValue(QStringLiteral("nombre"), boxText(this, "XPText1"));
            if (w.ok()) w = rs.setValue(QStringLiteral("detalle"), rich);
            if (w.ok()) w = rs.setValue(QStringLiteral("fechamodificacion"), today);
            if (w.ok()) w = rs.update(asRead);
            return w;
        });
        if (!r.ok() || !overwrite) break;
        const app::LongTextChoice choice =
            check.ask(this, QStringLiteral("el texto de la plantilla"), *overwrite);
        if (choice == app::LongTextChoice::KeepMine) continue;
        // The other copy's template stays as it stored it; taken, it replaces the document.
        if (choice == app::LongTextChoice::TakeStored && loadStoredText(overwrite->stored)) {
            pickedTemplate_ = rs.currentRowAsRead();
            storedAs_ = StoredAs::Nothing;
        }
        bindTemplateGrid(grid);
        bounceRuler();
        return;
    }
    if (!r.ok()) {
        rs.cancelUpdate();
        failed(r);
        return;
    }
    pickedTemplate_ = rs.currentRowAsRead();
    templateBoxes_.clear();
    templateBoxes_.take(findChild<QWidget*>(QStringLiteral("XPText1")));
    keptAsTemplate();
    bindTemplateGrid(grid);
    bounceRuler();
}

void DocumentWindow::keptAsTemplate() {
    // A template is a model for other letters, not this letter's own file or writing: the letter
    // stays changed, and closing it asks about it. Its text is kept, though: putting another in its
    // place loses nothing.
    templateSinceChange_ = true;
    storedAs_ = StoredAs::Template;
}

// ---- carta documento
// -----------------------------------------------------------------------------------------

void DocumentWindow::PrintCartaDocumento() {
    auto& env = data::DataEnvironment::current();
    auto& ctx = app::context();
    auto& rs = env.rsdeudacartadoc();
    if (ctx.ContextoCliente != 0 && !ctx.ClienteActual.isEmpty()) {
        (void)data::ReopenRecordset(rs, QStringLiteral("select * from clientes where autoinscrip = ?"),
                                    {ctx.ClienteActual.toLongLong()});
    } else {
        // Opened without a client: the letter goes to whoever the user typed in the boxes. One row
        // with every client field empty prints the letter once and no client's data with it.
        (void)data::ReopenRecordset(
            rs, QStringLiteral("select clientes.* from (select 1 as uno) una left join clientes on 1 = 0"));
    }
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("cartadocumento"));
    if (layout) {
        const QString tenBlanks(10, QLatin1Char(' '));
        const QString senderPlace = boxText(this, "XPText7") + tenBlanks + boxText(this, "XPText8");
        const QString recipientPlace = boxText(this, "XPText10") + tenBlanks + boxText(this, "XPText11");
        const QList<std::pair<const char*, QString>> captions = {{"Etiqueta18", boxText(this, "XPText2")},
                                                                 {"Etiqueta1", boxText(this, "XPText2")},
                                                                 {"Etiqueta10", boxText(this, "XPText4")},
                                                                 {"Etiqueta14", boxText(this, "XPText4")},
                                                                 {"Etiqueta12", senderPlace},
                                                                 {"Etiqueta16", senderPlace},
                                                                 {"Etiqueta13", boxText(this, "XPText9")},
                                                                 {"Etiqueta24", boxText(this, "XPText9")},
                                                                 {"Etiqueta2", boxText(this, "XPText3")},
                                                                 {"Etiqueta20", boxText(this, "XPText3")},
                                                                 {"Etiqueta3", boxText(this, "XPText5")},
                                                                 {"Etiqueta21", boxText(this, "XPText5")},
                                                                 {"Etiqueta4", recipientPlace},
                                                                 {"Etiqueta22", recipientPlace},
                                                                 {"Etiqueta19", boxText(this, "XPText12")},
                                                                 {"Etiqueta23", boxText(this, "XPText12")}};
        for (const auto& [name, caption] : captions)
            if (auto* label = layout->control(QStringLiteral("PageHeader"), QString::fromLatin1(name)))
                label->caption = caption;
        // The letter: the active document's plain text.
        DocumentWindow* active = frame_ ? frame_->ActiveForm() : this;
        if (!active) active = this;
        if (auto* letter =
                layout->control(QStringLiteral("deudacartadoc_Detail"), QStringLiteral("Etiqueta17")))
            letter->caption = active->WpTextControl1()->text();
        // Legal paper for this print only.
        const QPageSize previous = report::Reports::defaultPaper();
        report::Reports::setDefaultPaper(QPageSize(QPageSize::Legal));
        report::Reports::show(*layout);
        report::Reports::setDefaultPaper(previous);
    }
    if (auto* panel = findChild<QWidget*>(QStringLiteral("xpFrame2"))) panel->hide();
}

// ---- the window's handlers
// -------------------------------------------------------------------------------------

void DocumentWindow::activated() {
    if (frame_) frame_->UpdateToolbar();
    auto& ctx = app::context();
    if (ctx.CargarEscritoActual == 1) {
        ctx.CargarEscritoActual = 0;
        getrecord2();
    }
    emit activatedWindow();
}

bool DocumentWindow::queryUnload() {
    const QString title = EditorWindow::caption();
    // A text just stored as a writing or a template is kept where the user put it: nothing to ask
    // until it changes again.
    if (storedSinceChange_ || closeAnswered_) return true;
    // An exit asked for while this window's question is on the screen (the tray's "Salir") waits
    // for that answer: it is not asked a second time over the first.
    if (asking_) return false;
    const QScopedValueRollback<bool> asking(asking_, true);
    // Asked again after a save in a format the editor cannot open (a PDF): the text is still only
    // in this window.
    while (DirtyFlag) {
        // The question names this window's text: that text is on show while it is asked, also
        // when the frame closes its windows one after the other.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        // Just stored as a template, the template holds the text as it stands: nothing to say of it.
        const int answer = kSaveOnClose.ask(
            closeQuestion(windowTitle(), templateSinceChange_ ? StoredAs::Nothing : storedAs_), title, this);
        if (answer == host::vbCancel) return false;
        if (answer == host::vbNo) return true;
        if (!frame_) return false;
        const QString path = frame_->AskSaveAsPath(this);
        if (path.isEmpty()) return false;
        // A save that fails keeps the window open with its text (the failure was told).
        if (!frame_->SaveDocument(this, path)) return false;
    }
    return true;
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!queryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    hide();
    if (frame_) QMetaObject::invokeMethod(frame_, &EditorWindow::UpdateToolbar, Qt::QueuedConnection);
}

void DocumentWindow::resizeEvent(QResizeEvent* event) {
    app::DesignedWindow::resizeEvent(event);
    EditorWindow::LayoutChild(this);
}

void DocumentWindow::headerFooterEntered(int kind) {
    if (frame_) {
        auto enable = [this](const char* key, bool on) {
            if (QAction* a = frame_->toolbarButton(QString::fromLatin1(key))) a->setEnabled(on);
        };
        int parts = 0;
        for (int k : {1, 2, 4, 8})
            if (text_->headerFooter(k)) parts |= k;
        const HeaderFooterButtons b = headerFooterButtons(kind, parts);
        enable("HeaderProperties", true);
        enable("SwitchBetweenHeaderAndFooter", true);
        enable("GoToFirstPage", b.goToFirstPage);
        enable("GoToDefault", b.goToDefault);
    }
    HeaderFooterActive = qint16(kind);
}

void DocumentWindow::headerFooterLeft() {
    if (!frame_) return;
    for (const char* key :
         {"HeaderProperties", "SwitchBetweenHeaderAndFooter", "GoToFirstPage", "GoToDefault"})
        if (QAction* a = frame_->toolbarButton(QString::fromLatin1(key))) a->setEnabled(false);
}

void DocumentWindow::connectControl() {
    connect(text_, &wordproc::WpTextControl::replacedBack, this, [this] {
        // The text a writing or template took the place of is back, as the user left it: unsaved,
        // and of the file or stored row it was.
        filePath_ = shownBeforeReplace_.path;
        setWindowTitle(shownBeforeReplace_.title);
        storedAs_ = shownBeforeReplace_.storedAs;
        shownWriting_ = shownBeforeReplace_.writing;
    });
    connect(text_, &wordproc::WpTextControl::changed, this, [this] {
        ++textChanges_;
        DirtyFlag = true;
        storedSinceChange_ = false;
        templateSinceChange_ = false;
        // An edit that leaves the caret where it was (every occurrence replaced from the find
        // dialog, a paste over a selection of the same length) still gives Undo something to
        // undo: the toolbar looks again once the edit is done, once for a burst of changes.
        if (frame_ && !toolbarPending_) {
            toolbarPending_ = true;
            QTimer::singleShot(0, this, [this] {
                toolbarPending_ = false;
                frame_->UpdateToolbar();
            });
        }
    });
    connect(text_, &wordproc::WpTextControl::positionChanged, this, [this] {
        if (frame_) frame_->UpdateToolbar();
    });
    connect(text_, &wordproc::WpTextControl::controlActivated, this, [this] {
        if (auto* sub = parentWidget()) sub->raise();
    });
    connect(text_, &wordproc::WpTextControl::error, this,
            [this](int, const QString& description, int, const QString&, const QString&, int,
                   bool* cancelDisplay) {
                if (cancelDisplay) *cancelDisplay = true;
                if (QuietControlErrors) return;
                host::MessageBoxes::show(description, host::vbInformation, QStringLiteral("Editor QK"), this);
            });
    connect(text_, &wordproc::WpTextControl::headerFooterEntered, this, &DocumentWindow::headerFooterEntered);
    connect(text_, &wordproc::WpTextControl::headerFooterLeft, this, [this](int) {
        headerFooterLeft();
        // Editing left by Esc or a click on the body: the View item's mark goes with it.
        if (QAction* a = item(QStringLiteral("mnuView_HeadersAndFooters"))) a->setChecked(false);
    });
    connect(text_, &wordproc::WpTextControl::fieldCursor, this, [](int, int* cursor) {
        if (cursor) *cursor = 12;
    });
    // Insert and the right button reach the handlers from the control's own events.
    text_->installEventFilter(this);
    if (text_->viewport()) text_->viewport()->installEventFilter(this);
}

bool DocumentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && text_ && !event->spontaneous()) {
        auto* panel = static_cast<QWidget*>(watched);
        static const QStringList panels = {QStringLiteral("Frame2"), QStringLiteral("xpFrame1"),
                                           QStringLiteral("Frame1"), QStringLiteral("xpFrame2")};
        // Only a panel hidden itself, not one going with its document.
        if (panels.contains(panel->objectName()) && panel->isAncestorOf(QApplication::focusWidget()) &&
            isVisible())
            QTimer::singleShot(0, text_, [text = QPointer<QWidget>(text_)] {
                if (text && text->isVisible()) text->setFocus(Qt::OtherFocusReason);
            });
        return false;
    }
    if (event->type() == QEvent::KeyPress && (watched == text_ || watched == text_->viewport())) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert &&
            (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
            text_->setOverwriteMode(!text_->overwriteMode());
            return true;
        }
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0 &&
            moveToNextCell(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
            return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == text_->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !text_->textCursor().hasSelection()) {
            // Only a click on a link's own letters follows it: one in the margin or past the end
            // of a line only places the caret, even when the caret goes beside a link.
            const int at = text_->characterAt(mouse->position().toPoint());
            if (at >= 0)
                QMetaObject::invokeMethod(
                    this, [this, at] { (void)followLink(at); }, Qt::QueuedConnection);
        }
        if (mouse->button() == Qt::RightButton) {
            if (QMenu* popup = popupFor()) {
                openingRule(popup->objectName());
                popup->exec(mouse->globalPosition().toPoint());
            }
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && watched == text_->viewport())
        return true; // handled on release
    return app::DesignedWindow::eventFilter(watched, event);
}

bool DocumentWindow::moveToNextCell(bool forward) {
    // In a table, Tab goes to the next cell and Shift+Tab to the previous one, as in any word
    // processor; Tab in the last cell adds a row. The cell's text is selected, so typing replaces it.
    QTextCursor c = text_->textCursor();
    QTextTable* table = c.currentTable();
    if (!table) return false;
    const QTextTableCell from = table->cellAt(c);
    const int columns = table->columns();
    int index = from.row() * columns + from.column();
    QTextTableCell to = from;
    // Cells spanning several places are passed over as one.
    while (to == from) {
        index += forward ? 1 : -1;
        if (index < 0) return true; // the first cell: nowhere to go
        if (index >= table->rows() * columns) table->appendRows(1);
        to = table->cellAt(index / columns, index % columns);
    }
    QTextCursor cell = to.firstCursorPosition();
    cell.setPosition(to.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    text_->setTextCursor(cell);
    return true;
}

QMenu* DocumentWindow::popupFor() const {
    // The object popup with the format item of the selected object, else the text popup.
    const std::pair<const char*, int> formats[] = {
        {"mnuObjectRightClick_FormatImage", wordproc::WpObjectImage},
        {"mnuObjectRightClick_FormatOLEObject", wordproc::WpObjectOle},
        {"mnuObjectRightClick_FormatTextframe", wordproc::WpObjectTextFrame}};
    for (const auto& [name, kind] : formats)
        if (QAction* a = item(QString::fromLatin1(name))) a->setVisible(false);
    for (const auto& [name, kind] : formats)
        if (text_->selectedObject(kind) != 0) {
            if (QAction* a = item(QString::fromLatin1(name))) a->setVisible(true);
            return objectRightClick_;
        }
    return rightClick_;
}

void DocumentWindow::runDialog(const QString& command) {
    // The editor's dialogs register as commands taking the document's control.
    (void)app::Modules::run(command, {QVariant::fromValue(static_cast<QObject*>(text_))}, this);
}

} // namespace editor
