#include "AgendaWindow.h"

#include "forms/LongTexts.h"

#include "AgendaSupport.h"
#include "DesktopNote.h"
#include "NotePositionPicker.h"
#include "SysTray.h"
#include "XPButton.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/LongTexts.h"
#include "forms/Modules.h"
#include "host/ControlHost.h"
#include "host/OleColor.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "imaging/cImage32.h"
#include "imaging/qt/QtBridge.h"
#include "report/Reports.h"
#include "widgets/Intrinsics.h"
#include "widgets/TimePicker.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextCursor>
#include <QTreeView>
#include <QWindowStateChangeEvent>

namespace agenda {

namespace {

// A row deleted is gone: "No" is ready.
const host::Question kDeleteTask{"Agenda: eliminar una tarea",
                                 host::Question::YesNo,
                                 host::vbNo,
                                 {{host::vbYes, host::Loses::Stored}},
                                 host::vbQuestion};

std::function<std::optional<QColor>(const QColor&)>& colorChooser() {
    static std::function<std::optional<QColor>(const QColor&)> chooser;
    return chooser;
}

// OLE colours keep red in the low byte.
qint64 toOle(const QColor& c) {
    return qint64(c.red()) | qint64(c.green()) << 8 | qint64(c.blue()) << 16;
}
QColor fromOle(qint64 v) {
    return QColor(host::oleToRgb(host::OleColor(v)));
}

const QStringList kTipos{QStringLiteral("Civil"), QStringLiteral("Laboral"), QStringLiteral("Procuracion")};

// The table keeps each time as "14:05"; rows of an older file keep "02:05 pm". The listings show
// and order both on 24 hours: the hour of an afternoon time of the older form gains twelve, and
// "12:xx am" is the hour 00.
const QString kHoraOn24Hours = QStringLiteral(
    "(case when substr(hora, 7, 2) = 'pm' and substr(hora, 1, 2) <> '12' then "
    "cast(cast(substr(hora, 1, 2) as integer) + 12 as varchar(2)) when substr(hora, 7, 2) = 'am' "
    "and substr(hora, 1, 2) = '12' then '00' else substr(hora, 1, 2) end || substr(hora, 3, 3))");
const QString kListing =
    QStringLiteral("select autoid, id, Nota, fecha, %1 as hora, tipo from agenda where ").arg(kHoraOn24Hours);
const QString kInTimeOrder = QStringLiteral(" order by fecha, %1").arg(kHoraOn24Hours);

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= store_.count()) return {};
    const AgendaRecord& r = store_.record(index.row() + 1);
    if (role == Qt::DisplayRole) {
        const auto when = r.when();
        switch (index.column()) {
        case 0:
            return when ? when->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : r.FechaHora.trimmed();
        case 1:
            return r.Nota.simplified(); // the lines of a task, one after the other
        case 2:
            return when ? when->toString(QStringLiteral("HH:mm")) : QString();
        case 3:
            return r.Tipo.trimmed();
        case 4:
            return r.AutoId.trimmed();
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == 1) return r.Nota.trimmed();
    return {};
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[] = {"Fecha Hora", "Nota", "Hora", "Tipo", "Identificador"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return QString::fromLatin1(kHeaders[section]);
    return {};
}

void AgendaWindow::setColorChooser(std::function<std::optional<QColor>(const QColor&)> chooser) {
    colorChooser() = std::move(chooser);
}

// The design's control of that name, put in place by a widget of ours (the libraries have no
// multi-line note pad, time picker, plain list or list view): same name, place, visibility and
// place in the Tab order (Tab from "Fecha:" goes on to "Hora:", not to "Colocar Tarea").
template <typename T> T* AgendaWindow::replace(const QString& name) {
    QWidget* placeholder = findChild<QWidget*>(name);
    if (auto* same = qobject_cast<T*>(placeholder)) return same;
    QWidget* parent = placeholder ? placeholder->parentWidget() : this;
    auto* w = new T(parent);
    w->setObjectName(name);
    if (placeholder) {
        w->setGeometry(placeholder->geometry());
        w->setVisible(!placeholder->isHidden());
        // After the control that Tab reaches before the design's one.
        QWidget* before = placeholder->previousInFocusChain();
        while (before && before != this && before != placeholder && before->focusPolicy() == Qt::NoFocus)
            before = before->previousInFocusChain();
        if (before == placeholder || before == w) before = nullptr;
        delete placeholder;
        if (before) QWidget::setTabOrder(before, w);
    }
    return w;
}

namespace {

// The design's resource, registered before the window reads it, and the two common controls the
// libraries do not have (a drop-down list and a list view), which the window then sets up.
QString design() {
    ensureResources();
    auto& registry = host::ControlRegistry::instance();
    if (!registry.knows(QStringLiteral("VB.ComboBox")))
        registry.registerClass(QStringLiteral("VB.ComboBox"), [](QWidget* p) { return new QComboBox(p); });
    if (!registry.knows(QStringLiteral("MSComctlLib.ListView")))
        registry.registerClass(QStringLiteral("MSComctlLib.ListView"),
                               [](QWidget* p) { return new QTreeView(p); });
    return QStringLiteral(":/forms/Form99.json");
}

} // namespace

AgendaWindow::AgendaWindow(QWidget* parent) : DesignedWindow(design(), parent) {
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Brought up from the tray as from "Tareas": in the middle of the screen's free area.
    centreWhenShown();
    setFixedSize(size());
    store_ = std::make_unique<AgendaStore>(
        dataFolder(), data::DataEnvironment::hasCurrent() ? &data::DataEnvironment::current() : nullptr);
    QImage icon;
    icon.load(QStringLiteral(":/agenda/agenda-icon.png"));
    setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    text1_ = replace<QPlainTextEdit>(QStringLiteral("Text1"));
    text1_->setFrameShape(QFrame::NoFrame);
    text1_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(255, 243, 191); color: black; }"));
    // The design's font goes with the box: the placeholder picker read it.
    const QWidget* timePlaceholder = findChild<QWidget*>(QStringLiteral("DTPicker2"));
    const QFont timeFont = timePlaceholder ? timePlaceholder->font() : font();
    // Times show, are typed and are kept as the Spanish interface writes them, "hh:mm" on 24 hours.
    time_ = replace<widgets::TimePicker>(QStringLiteral("DTPicker2"));
    time_->setFont(timeFont);
    combo1_ = replace<QComboBox>(QStringLiteral("Combo1"));
    combo1_->addItem(QStringLiteral("Grande"), 400);
    combo1_->addItem(QStringLiteral("Mediano"), 300);
    combo1_->addItem(QStringLiteral("Pequeño"), 200);
    combo2_ = replace<QComboBox>(QStringLiteral("Combo2"));
    combo2_->addItems(kTipos);
    combo3_ = replace<QComboBox>(QStringLiteral("Combo3"));
    combo3_->addItems(kTipos);
    list_ = replace<QTreeView>(QStringLiteral("ListView1"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows); // full-row selection
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new TaskListModel(*store_, this);
    list_->setModel(model_);
    list_->header()->resizeSection(0, 124);
    list_->header()->resizeSection(1, 160);
    list_->header()->resizeSection(2, 64);
    list_->header()->resizeSection(3, 78);
    // A task is edited or deleted from its menu: a right click on it, or, with the keys, Shift+F10
    // or the Menu key on the task the keys stand on (host/ClickKeys.h), and Enter or Space there,
    // the list's pick. A right click outside every task opens none.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& task) {
        showTaskMenu(task, list_->viewport()->mapToGlobal(list_->visualRect(task).center()));
    });

    tray_ = new SysTray(this);
    tray_->setObjectName(QStringLiteral("SysTray1"));
    menuPopUp_ = new QMenu(this);
    menuPopUp_->setObjectName(QStringLiteral("MenuPopUP"));
    connect(menuPopUp_->addAction(QStringLiteral("Editar")), &QAction::triggered, this, [this] {
        if (pickedTask_) editTask(*pickedTask_);
    });
    connect(menuPopUp_->addAction(QStringLiteral("Eliminar")), &QAction::triggered, this, [this] {
        if (pickedTask_) removeTask(*pickedTask_);
    });
    menuSystray_ = new QMenu(this);
    menuSystray_->setObjectName(QStringLiteral("MenuSystray"));
    connect(menuSystray_->addAction(QStringLiteral("Mostrar")), &QAction::triggered, this,
            [this] { (void)tray_->ActivateWindows(windowTitle()); });
    // The desktop session stands in for Windows' start-up list.
    startAction_ = menuSystray_->addAction(QStringLiteral("Iniciar con el sistema"));
    startAction_->setCheckable(true);
    connect(startAction_, &QAction::triggered, this, [](bool checked) { SetStartWithWindows(checked); });
    menuSystray_->addSeparator();
    connect(menuSystray_->addAction(QStringLiteral("Salir")), &QAction::triggered, this,
            &AgendaWindow::salir);

    // The window the user left for the agenda, to go back to when the agenda goes to the tray.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && now && now->window() == this && old->window() != this) cameFrom_ = old->window();
    });
    connect(tray_, &SysTray::TrayDblClick, this,
            [this](qint16&) { (void)tray_->ActivateWindows(windowTitle()); });
    connect(tray_, &SysTray::TrayMouseUp, this, [this](qint16& button) {
        if (button == 2) showTrayMenu();
    });

    if (auto* b = control<qkxp::XPButton>(QStringLiteral("ButtonColocar")))
        connect(b, &qkxp::XPButton::Click, this, &AgendaWindow::placeTask);
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"Button1(0)", [this] { chooseColor(true); }},
        {"Button1(1)", [this] { chooseColor(false); }},
        {"Button1(2)",
         [this] {
             auto* picker = new NotePositionPicker(this);
             picker->show();
         }},
        {"Button1(3)",
         [this] {
             if (auto* f = control<QWidget>(QStringLiteral("xpFrame1"))) f->show(), f->raise();
         }},
        {"XPButton1",
         [this] {
             if (auto* f = control<QWidget>(QStringLiteral("xpFrame1"))) f->hide();
         }},
        {"XPButton2",
         [this] {
             if (auto* f = control<QWidget>(QStringLiteral("xpFrame2"))) f->show(), f->raise();
         }},
        {"XPButton6",
         [this] {
             if (auto* f = control<QWidget>(QStringLiteral("xpFrame2"))) f->hide();
         }},
        {"XPButton3", [this] { printPeriod(); }},
        {"XPButton4", [this] { printToday(); }},
        {"XPButton5", [this] { printDay(); }},
    };
    for (const auto& [name, action] : buttons)
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, action);
    if (auto* timer = control<widgets::TimerControl>(QStringLiteral("Timer1")))
        connect(timer, &widgets::TimerControl::Timer, this, &AgendaWindow::CheckDueTasks);
    Load();
}

AgendaWindow::~AgendaWindow() {
    // The list's model reads the store, which goes before the window's children do.
    list_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void AgendaWindow::Load() {
    const QDate today = host::Clock::today();
    for (const char* name : {"DTPicker3", "DTPicker4", "DTPicker5"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->setValue(today);
    putNowInEntry();
    combo3_->setCurrentText(QStringLiteral("Civil"));
    if (data::DataEnvironment::hasCurrent())
        (void)data::ReopenRecordset(data::DataEnvironment::current().rsagenda(),
                                    QStringLiteral("select * from agenda"));
    QFont face(handwritingFace());
    face.setPointSizeF(20);
    text1_->setFont(face);
    combo1_->setCurrentIndex(1);
    combo2_->setCurrentIndex(0);
    DrawBackground(kDefaultNoteColor);
    LoadTaskList();
    tray_->AgregarIcono(windowIcon(), QStringLiteral("Tareas del Estudio"));
}

QList<DesktopNote*> AgendaWindow::notes() const {
    QList<DesktopNote*> out;
    for (const auto& n : notes_)
        if (n) out << n.data();
    return out;
}

int AgendaWindow::TextWidth(const QString& text) const {
    QFont face(handwritingFace());
    face.setPointSizeF(20);
    const QFontMetrics m(face, const_cast<AgendaWindow*>(this));
    return host::pixelsToTwips(m.horizontalAdvance(text));
}

void AgendaWindow::putNowInEntry() {
    const QDateTime now = host::Clock::now();
    auto* date = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    if (date) date->setValue(now.date());
    time_->setTime(now.time());
    entryPut_ = QDateTime(date ? date->value() : now.date(), time_->time());
    closedSinceEntry_ = false;
}

void AgendaWindow::comeUp() {
    // The task being edited keeps its own date and time; so does a new one whose date or time the
    // user set, until the agenda is closed with nothing written. A task written on the pad keeps its
    // date and time with its text, whatever closed the agenda meanwhile: "Colocar Tarea" places it
    // where the user put it.
    if (editing_) return;
    if (text1_ && !text1_->toPlainText().trimmed().isEmpty()) return;
    const auto* date = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    const bool asPut = (!date || date->value() == entryPut_.date()) && time_->time() == entryPut_.time();
    if (asPut || closedSinceEntry_) putNowInEntry();
}

void AgendaWindow::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    if (!event->spontaneous() && !isMinimized()) comeUp();
}

void AgendaWindow::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized() &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
        comeUp();
}

void AgendaWindow::hideEvent(QHideEvent* event) {
    DesignedWindow::hideEvent(event);
    if (!event->spontaneous()) closedSinceEntry_ = true;
}

void AgendaWindow::DrawBackground(qint64 color) {
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fromOle(0xFFC0C0));
    auto dc = imaging::qt::imageContext(canvas);
    imaging::cImage32 picture;
    if (picture.LoadPicture_File(recurso(QStringLiteral("BackGround.png"))) && picture.Width() > 0)
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                (void)picture.Render(dc.get(), i * picture.Width(), j * picture.Height());
    if (picture.LoadPicture_File(recurso(QStringLiteral("Anotador.png")))) {
        if (color != kDefaultNoteColor) (void)picture.BlendToColor(uint32_t(color), 100);
        (void)picture.Render(dc.get(), 16, 8);
    }
    if (picture.LoadPicture_File(recurso(QStringLiteral("rings-desk.png")))) {
        (void)picture.Render(dc.get(), 36, 10);
        (void)picture.Render(dc.get(), 158, 10);
    }
    dc.reset();
    background_ = canvas;
    update();
}

void AgendaWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, background_);
}

void AgendaWindow::showWarnings() {
    for (const QString& w : store_->takeWarnings()) {
        if (warned_.contains(w)) continue;
        warned_ << w;
        (void)host::MessageBoxes::show(w, host::vbExclamation, QStringLiteral("Agenda"), this);
    }
}

void AgendaWindow::report(const StoreResult& r) {
    if (!r.ok) (void)host::MessageBoxes::show(r.message, host::vbExclamation, QStringLiteral("Agenda"), this);
}

void AgendaWindow::LoadTaskList() {
    report(store_->open());
    showWarnings();
    refreshList();
}

void AgendaWindow::refreshList() {
    model_->refresh();
    listedReads_ = store_->reads();
}

TaskInput AgendaWindow::taskFromEditor() const {
    TaskInput t;
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) t.fecha = p->value();
    t.hora = time_->time();
    QString text = text1_->toPlainText();
    const QString& prefix = app::context().PrefijoTarea;
    // An edited task already carries the prefix it was placed with: it is not put twice.
    if (!(editing_ && !prefix.isEmpty() && text.startsWith(prefix))) text = prefix + text;
    t.nota = text;
    t.tipo = combo2_->currentText();
    t.foreColor = toOle(text1_->palette().color(QPalette::Text));
    t.backColor = toOle(text1_->palette().color(QPalette::Base));
    t.x = NotaPosX();
    t.y = NotaPosY();
    t.size = combo1_->currentData().toInt();
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("Check1"))) t.sound = c->value() != 0;
    return t;
}

void AgendaWindow::placeTask() {
    if (text1_->toPlainText().isEmpty()) {
        (void)host::MessageBoxes::show(QStringLiteral("No puso ninguna Tarea"), host::vbOKOnly, {}, this);
        return;
    }
    // A task updated with another day, hour or text is named as it was loaded, beside what it
    // becomes, "No" ready; a task placed again as it was just placed is asked about.
    if (editing_ ? !mayChangeStoredRow(0, taskName(editedTask_), QStringLiteral("Modificación de Registro"))
                 : !mayStoreAgain(0, QStringLiteral("una tarea")))
        return;
    TaskInput task = taskFromEditor();
    // An edited task is written back where the file holds it now: by its table key, or, without
    // one, found by what it held when it was loaded.
    const qint64 key = regedita.trimmed().toLongLong();
    const auto store = [&](const std::optional<QString>& overruled) {
        return editing_ ? store_->update(key, key > 0 ? currentRecord_ : store_->find(editedTask_), task,
                                         shownTask_, overruled)
                        : store_->add(task);
    };
    StoreResult r = store(std::nullopt);
    // Another copy stored another text in the task while this user changed it: the user chooses.
    while (r.otherNote) {
        const QString other = *r.otherNote;
        const app::LongTextChoice choice =
            app::askAboutTextChangedElsewhere(this, QStringLiteral("el texto de la tarea"));
        if (choice == app::LongTextChoice::Cancel) return;
        if (choice == app::LongTextChoice::TakeStored) {
            // The other copy's text stays, and the editor shows it; the rest is stored.
            text1_->setPlainText(other);
            task.nota = other;
        }
        r = store(choice == app::LongTextChoice::KeepMine ? std::optional<QString>(other) : std::nullopt);
    }
    if (!r.ok) {
        report(r);
        return;
    }
    if (!editing_) currentRecord_ = store_->count();
    // The task is in the agenda: the pad is clear for the next one.
    clearNotePad();
    showWarnings();
    refreshList();
    CheckDueTasks();
}

void AgendaWindow::loadIntoEditor(const AgendaRecord& r) {
    const qint64 back = r.number(r.BackColor);
    DrawBackground(back);
    text1_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                              .arg(fromOle(back).name(), fromOle(r.number(r.ForeColor)).name()));
    text1_->setPlainText(r.Nota.trimmed());
    combo2_->setCurrentText(r.Tipo.trimmed());
    if (auto* c = control<widgets::XpCheckBox>(QStringLiteral("Check1"))) c->setValue(int(r.number(r.Sound)));
    if (const auto when = r.when()) {
        if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) p->setValue(when->date());
        time_->setTime(when->time());
    }
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("ButtonColocar")))
        b->setCaption(QStringLiteral("Actualizar"));
    editing_ = true;
    editedTask_ = r;
    regedita = r.AutoId;
    currentRecord_ = store_->find(r);
    if (currentRecord_ == 0) currentRecord_ = int(r.number(r.Id));
    // "Actualizar" writes what differs from the task as loaded. The note's size and place are
    // the window's own settings, which every task placed or updated takes: against the task's.
    shownTask_ = taskFromEditor();
    shownTask_.x = qint32(r.number(r.X));
    shownTask_.y = qint32(r.number(r.Y));
    shownTask_.size = int(r.number(r.Size));
}

void AgendaWindow::editFromList(int position) {
    if (position < 1 || position > store_->count()) return;
    loadIntoEditor(store_->record(position));
}

void AgendaWindow::Editar() {
    loadIntoEditor(NotaActual());
}

void AgendaWindow::EliminarNota(int position) {
    if (position < 1 || position > store_->count()) return;
    removeTask(store_->record(position));
}

QString AgendaWindow::taskName(const AgendaRecord& task) {
    const auto when = task.when();
    return QStringLiteral("la tarea del %1 (\"%2\")")
        .arg(when ? when->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : task.FechaHora.trimmed(),
             task.Nota.simplified().left(60));
}

void AgendaWindow::tellGone(const AgendaRecord& task) {
    QString name = taskName(task);
    name[0] = name[0].toUpper();
    (void)host::MessageBoxes::show(
        QStringLiteral("%1 ya no está en la agenda: otro usuario o programa la quitó. No se cambió nada.")
            .arg(name),
        host::vbExclamation, QStringLiteral("Agenda"), this);
}

void AgendaWindow::clearNotePad() {
    text1_->clear();
    editing_ = false;
    regedita.clear();
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("ButtonColocar")))
        b->setCaption(QStringLiteral("Colocar Tarea"));
}

void AgendaWindow::editTask(const AgendaRecord& task) {
    // The note pad takes the task: what the user typed there and has not placed is asked about first.
    if (!mayDropTyping(0, app::Dropping::Pick)) return;
    if (const int n = store_->find(task); n > 0) {
        loadIntoEditor(store_->record(n));
        // The keys go where the task is changed, after its text: a letter typed is the task's, not
        // a search of the list the menu was opened from.
        text1_->setFocus(Qt::OtherFocusReason);
        text1_->moveCursor(QTextCursor::End);
        return;
    }
    tellGone(task);
    refreshList();
}

void AgendaWindow::removeTask(const AgendaRecord& task) {
    // The task right-clicked is named and the user asked, "No" ready: a task deleted is gone from
    // the file.
    if (kDeleteTask.ask(QStringLiteral("Esta por eliminar %1 ¿Continua?").arg(taskName(task)),
                        QStringLiteral("Eliminacion de Registro"), this) != host::vbYes)
        return;
    // Found again in the file as it stands after the answer.
    if (const int n = store_->find(task); n > 0) {
        // The note pad showed that task for an update: it goes with it.
        const bool onThePad = editing_ && store_->find(editedTask_) == n;
        const StoreResult removed = store_->remove(n);
        report(removed);
        if (removed.ok && onThePad) clearNotePad();
        showWarnings();
    } else {
        tellGone(task);
    }
    pickedTask_.reset();
    refreshList();
    // No task stands picked until the user picks one.
    list_->setCurrentIndex(QModelIndex());
    list_->clearSelection();
}

void AgendaWindow::CheckDueTasks() {
    if (checking_) return;
    const QDateTime now = host::Clock::now();
    // The file is read again when another copy changed it: the list shows it as it is now.
    const bool mayBeDue = store_->mayBeDue(now);
    if (store_->reads() != listedReads_) refreshList();
    // A second running copy only reads: the first one raises the notes, until it ends.
    if (store_->readOnly() && !(mayBeDue && store_->takeOverWhenFree())) return;
    // A message box below runs its own event loop, whose timer ticks must not check again
    // before this check has marked what it showed.
    checking_ = true;
    QStringList problems;
    QVector<int> shown;
    int waiting = 0;
    if (mayBeDue) {
        notes_.removeAll(nullptr);
        for (const int n : store_->due(now)) {
            // Tasks that wait are seen again every second: they cost a count, not a copy.
            if (!unshowable_.isEmpty() && unshowable_.contains(store_->record(n).encode())) continue;
            if (notes_.size() >= kMaxNotesOnScreen) {
                ++waiting;
                continue;
            }
            const AgendaRecord due = store_->record(n);
            NotaActual() = due;
            auto* note = new DesktopNote(this);
            if (!note->onScreen()) {
                // The task stays pending, to show at the next start; it is not tried every second.
                delete note;
                unshowable_.insert(due.encode());
                problems << QStringLiteral("No se pudo mostrar la nota de la tarea del %1 (\"%2\"): faltan o "
                                           "están dañadas las imágenes de la carpeta Recursos. La tarea "
                                           "sigue pendiente: su nota se mostrará la próxima vez que se abra "
                                           "la agenda.")
                                .arg(due.FechaHora.trimmed(), due.Nota.simplified().left(60));
                continue;
            }
            notes_ << note;
            shown << n;
        }
        // Marked once their notes are on screen, all in one write. A mark that cannot be written
        // still holds for this run, so the notes are not raised again every second.
        if (const StoreResult r = store_->markShown(shown); !r.ok) problems << r.message;
    }
    // Told once for as long as tasks wait, whatever their count does meanwhile.
    QString waitingMessage;
    if (waiting == 0) {
        toldWaiting_ = false;
    } else if (!toldWaiting_) {
        toldWaiting_ = true;
        waitingMessage =
            waiting == 1
                ? QStringLiteral(
                      "Hay 1 tarea vencida más, cuya nota no se muestra todavía: la agenda muestra "
                      "hasta %1 notas a la vez. Sigue pendiente: su nota aparecerá cuando cierre "
                      "alguna de las que están en pantalla.")
                      .arg(kMaxNotesOnScreen)
                : QStringLiteral("Hay %1 tareas vencidas más, cuyas notas no se muestran todavía: la agenda "
                                 "muestra hasta %2 notas a la vez. Siguen pendientes: sus notas aparecerán a "
                                 "medida que cierre las que están en pantalla.")
                      .arg(waiting)
                      .arg(kMaxNotesOnScreen);
    }
    checking_ = false;
    for (const QString& p : problems) {
        if (warned_.contains(p)) continue;
        warned_ << p;
        tellUnasked(p, host::vbExclamation);
    }
    if (!waitingMessage.isEmpty()) tellUnasked(waitingMessage, host::vbInformation);
}

// The alarm speaks on its own, every second, whatever the user is doing then (typing the next
// task, or in another window): a message box would take the keys typed meanwhile, and a blank
// among them would press its "Aceptar". So it asks nothing: beside the note pad while the agenda
// is up, in a balloon of its tray icon while it is hidden there.
void AgendaWindow::tellUnasked(const QString& text, int style) {
    const bool up = isVisible() && !isMinimized();
    host::MessageBoxes::showBeside(text1_, text, style, QStringLiteral("Agenda"), up ? kUnaskedNoteMs : 0);
    if (!up)
        tray_->MostrarGlobo(text, (style & 0x70) == host::vbInformation ? 1 : 2, QStringLiteral("Agenda"));
}

void AgendaWindow::chooseColor(bool noteColour) {
    const QColor current = text1_->palette().color(noteColour ? QPalette::Base : QPalette::Text);
    std::optional<QColor> picked;
    if (colorChooser()) {
        picked = colorChooser()(current);
    } else {
        const QColor c = QColorDialog::getColor(current, this);
        if (c.isValid()) picked = c;
    }
    if (!picked) return; // cancelled: nothing changes
    const QColor base = noteColour ? *picked : text1_->palette().color(QPalette::Base);
    const QColor text = noteColour ? text1_->palette().color(QPalette::Text) : *picked;
    text1_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; }").arg(base.name(), text.name()));
    if (noteColour) DrawBackground(toOle(*picked));
}

void AgendaWindow::printListing(const QString& sql, const QVariantList& params, const QString& caption) {
    if (!data::DataEnvironment::hasCurrent()) return;
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("Tarea"));
    if (!layout) return;
    if (auto r = data::ReopenRecordset(data::DataEnvironment::current().rsAgenda2(), sql, params); !r.ok())
        return;
    if (report::ReportControl* label =
            layout->control(QStringLiteral("pageHeader"), QStringLiteral("Etiqueta2")))
        label->caption = caption;
    report::Reports::show(*layout);
}

void AgendaWindow::printPeriod() {
    const QDate from = control<widgets::DatePicker>(QStringLiteral("DTPicker4"))->value();
    const QDate to = control<widgets::DatePicker>(QStringLiteral("DTPicker5"))->value();
    printListing(kListing + QStringLiteral("fecha >= ? and fecha <= ?") + kInTimeOrder, {from, to},
                 QStringLiteral("Tareas a realizar entre el periodo del ") + dateText(from) +
                     QStringLiteral(" y el ") + dateText(to));
}

void AgendaWindow::printToday() {
    const QDate today = host::Clock::today();
    printListing(kListing + QStringLiteral("fecha = ? and tipo = ?") + kInTimeOrder,
                 {today, combo3_->currentText()}, QStringLiteral("Tareas del dia ") + dateText(today));
}

void AgendaWindow::printDay() {
    const QDate day = control<widgets::DatePicker>(QStringLiteral("DTPicker3"))->value();
    printListing(kListing + QStringLiteral("fecha = ? and tipo = ?") + kInTimeOrder,
                 {day, combo3_->currentText()},
                 QStringLiteral("Tareas del dia ") + dateText(day) + QStringLiteral(" del tipo ") +
                     combo3_->currentText());
}

void AgendaWindow::showTaskMenu(const QModelIndex& task, QPoint at) {
    if (!task.isValid() || task.row() >= store_->count()) return;
    list_->setCurrentIndex(task);
    pickedTask_ = store_->record(task.row() + 1);
    menuPopUp_->popup(at);
}

bool AgendaWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport() && watched != list_) return DesignedWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && watched == list_->viewport()) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton) {
            showTaskMenu(list_->indexAt(e->position().toPoint()), e->globalPosition().toPoint());
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        // The right button's press has opened the menu already; the keys open it at their task.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            const QModelIndex task = list_->currentIndex();
            showTaskMenu(task, list_->viewport()->mapToGlobal(list_->visualRect(task).center()));
        }
        return true;
    }
    return DesignedWindow::eventFilter(watched, event);
}

void AgendaWindow::showTrayMenu() {
    startAction_->setChecked(IsStartWithWindows());
    menuSystray_->popup(QCursor::pos());
}

void AgendaWindow::QuitarIcono() {
    tray_->QuitarIcono();
}

namespace {

// A window of the program the user works in, on the screen now: not a note, menu, tip or the tray.
bool workedIn(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && w->isVisible() && !w->isMinimized() &&
           !w->windowFlags().testAnyFlags(Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint);
}

} // namespace

QWidget* AgendaWindow::windowToGoBackTo() const {
    const auto other = [this](const QWidget* w) {
        return w != this && w->objectName() != QLatin1String("form1") && workedIn(w);
    };
    if (cameFrom_ && other(cameFrom_)) return cameFrom_;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (other(w)) return w;
    return nullptr;
}

void AgendaWindow::hideToTray() {
    tray_->AnimateWindow(this);
    // A window the user works in (the control panel, the editor, a client's folder ...) keeps the
    // main window hidden under it until it closes: that window comes back to the front, and the
    // main window does not come up over it.
    if (QWidget* back = windowToGoBackTo()) {
        back->raise();
        back->activateWindow();
        return;
    }
    if (app::context().AgendaDesdeCliente == 1) {
        if (QWidget* clients = app::Modules::openWindow(QStringLiteral("Form2"))) clients->show();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("form1")) w->show();
}

void AgendaWindow::salir() {
    // Unsaved work is asked about before anything closes: a "Cancelar" leaves every window and
    // the tray icon as they were.
    if (!host::AppExit::mayEnd()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible()) w->close();
    close();
    host::AppExit::quit(0);
}

bool AgendaWindow::closingDropsTyping(const QCloseEvent& event) const {
    return !event.spontaneous();
}

void AgendaWindow::closeEvent(QCloseEvent* event) {
    if (event->spontaneous()) {
        // The close box only hides the agenda: its alarm keeps running in the tray.
        event->ignore();
        hideToTray();
        return;
    }
    for (DesktopNote* note : notes())
        note->close();
    for (NotePositionPicker* picker : findChildren<NotePositionPicker*>())
        picker->close();
    QuitarIcono();
    event->accept();
}

} // namespace agenda
