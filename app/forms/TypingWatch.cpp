#include "TypingWatch.h"

#include "FilledBoxes.h"
#include "XPButton.h"
#include "XPText.h"
#include "data/DataEnvironment.h"
#include "host/Locale.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"
#include "widgets/TimePicker.h"
#include "widgets/XpPanels.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace app {

namespace {

// The windows that keep records, by their design names: the panels of each record and the buttons
// that store them.
const QHash<QString, QList<RecordPanel>>& recordPanels() {
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* name : list)
            out << QString::fromLatin1(name);
        return out;
    };
    static const RecordPanel partialPayment{.boxes = names({"xpFrame2"}),
                                            .savedBy = names({"XPButton12"}),
                                            .searches = names({"XPText3", "XPText1", "XPText41"}),
                                            .next = QStringLiteral("XPText2"),
                                            .changedBy = names({"DataGrid1"}),
                                            .row = {QStringLiteral("deuda"), true}};
    // A pick in any of the case folder's lists, the case files ("Ver expedientes") and "Ver todo".
    static const QStringList caseFolderPicks =
        names({"DataGrid1", "DataGrid2", "DataGrid3", "DataGrid5", "XPButton1", "XPButton6"});
    static const QHash<QString, QList<RecordPanel>> table = {
        // Clientes: the client's card with its notes (its name and its number, which is made from
        // the document), and a case file of the client (its court's number).
        {QStringLiteral("Form2"),
         {{.boxes = names({"Picture2", "DovranFrame3"}),
           .savedBy = names({"XPButton4"}),
           .identity = names({"XPText1", "XPText2", "XPText20"}),
           .next = QStringLiteral("XPButton3"),
           .changedBy = names({"DataGrid2"}),
           .row = {QStringLiteral("cliente")}},
          {.boxes = names({"xpBarElement2"}),
           .savedBy = names({"XPButton6"}),
           .searches = names({"XPText18", "XPText17"}),
           .identity = names({"Text9"}),
           .next = QStringLiteral("XPButton11"),
           .changedBy = names({"DataGrid1"}),
           .row = {QStringLiteral("expediente")}}}},
        // Carpeta: a cédula, a mandamiento, an oficio, each by its number. A pick in any list, the
        // case files ("Ver expedientes") and "Ver todo" take the panel out of sight or put another
        // notice under it.
        {QStringLiteral("Form5"),
         {{.boxes = names({"xpFrame6"}),
           .savedBy = names({"XPButton13"}),
           .identity = names({"XPText1"}),
           .next = QStringLiteral("XPButton17"),
           .changedBy = caseFolderPicks,
           .row = {QStringLiteral("cédula"), true}},
          {.boxes = names({"xpFrame4"}),
           .savedBy = names({"XPButton14"}),
           .identity = names({"XPText4"}),
           .next = QStringLiteral("XPButton18"),
           .changedBy = caseFolderPicks,
           .row = {QStringLiteral("mandamiento")}},
          {.boxes = names({"xpFrame5"}),
           .savedBy = names({"XPButton15"}),
           .identity = names({"XPText7"}),
           .next = QStringLiteral("XPButton16"),
           .changedBy = caseFolderPicks,
           .row = {QStringLiteral("oficio")}}}},
        // The ledgers of clients and of debtors: a new debt (its detail, amount and date; the late
        // interest calculator beside them keeps nothing). Each save adds a debt.
        {QStringLiteral("Form3"),
         {{.boxes = names({"XPText2", "XPText3", "DTPicker1"}), .savedBy = names({"XPButton1"})}}},
        {QStringLiteral("Form11"),
         {{.boxes = names({"XPText2", "XPText3", "DTPicker1"}), .savedBy = names({"XPButton1"})}}},
        // Compras: a purchase; each save adds one.
        {QStringLiteral("Form4"), {{.boxes = names({"xpFrame1"}), .savedBy = names({"XPButton1"})}}},
        // Pagos parciales of clients and of debtors: a payment of the debt picked (beside it the
        // debt's amount, what is still owed, and the border drawn under the detail); each save adds
        // one, and the next is keyed from its amount.
        {QStringLiteral("Form9"), {partialPayment}},
        {QStringLiteral("Form12"), {partialPayment}},
        // Deudores: the debtor's card with its notes; its name and document.
        {QStringLiteral("Form10"),
         {{.boxes = names({"Picture2", "xpFrame4"}),
           .savedBy = names({"XPButton4"}),
           .identity = names({"XPText1", "XPText2", "XPText20"}),
           .next = QStringLiteral("XPButton3"),
           .changedBy = names({"DataGrid2"}),
           .row = {QStringLiteral("deudor")}}}},
        // Panel de Control: the firm's data (its name and CUIT), a court, a department, a user (the
        // name of a user to add; a user picked keeps the name stored).
        {QStringLiteral("Form6"),
         {{.boxes = names({"xpBarElement1"}),
           .savedBy = names({"XPButton5"}),
           .identity = names({"txtNombGinmasio", "txtCUITcuil"})},
          {.boxes = names({"Text9"}),
           .savedBy = names({"XPButton3"}),
           .identity = names({"Text9"}),
           .next = QStringLiteral("XPButton6"),
           .changedBy = names({"DataGrid1"}),
           .row = {QStringLiteral("juzgado")}},
          {.boxes = names({"Text2"}),
           .savedBy = names({"XPButton9"}),
           .identity = names({"Text2"}),
           .next = QStringLiteral("XPButton10"),
           .changedBy = names({"DataGrid2"}),
           .row = {QStringLiteral("departamento")}},
          {.boxes = names({"xpFrame11", "xpFrame12"}),
           .savedBy = names({"XPButton34", "XPButton32"}),
           .identity = names({"XPText25"}),
           .next = QStringLiteral("XPButton35"),
           .changedBy = names({"DataGrid5"}),
           .row = {QStringLiteral("usuario")}}}},
        // Agenda: the task on the note pad, its day, hour and kind; a task updated is named by its
        // day, hour and text.
        {QStringLiteral("Form99"),
         {{.boxes = names({"Text1", "DTPicker1", "DTPicker2", "Combo2", "Check1"}),
           .savedBy = names({"ButtonColocar"}),
           .identity = names({"Text1", "DTPicker1", "DTPicker2"}),
           .row = {QStringLiteral("tarea"), true}}}},
    };
    return table;
}

// A control that holds a value the user sets: a text, list, date, time, number or check box.
bool holdsValue(const QWidget* w) {
    if (qobject_cast<const qkxp::XPText*>(w) || qobject_cast<const widgets::XpTextBox*>(w) ||
        qobject_cast<const widgets::XpCheckBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return button && button->isCheckable();
}

// The caption the window shows for a box: a check box's own, else the label just before it on its
// line, else the one just above it.
QString captionOf(const QWidget* box) {
    QString own;
    if (const auto* check = qobject_cast<const widgets::XpCheckBox*>(box))
        own = check->caption();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(box))
        own = button->text();
    own = own.simplified().remove(QLatin1Char('&'));
    while (own.endsWith(QLatin1Char(':')))
        own.chop(1);
    if (!own.trimmed().isEmpty()) return own.trimmed();
    const QWidget* parent = box->parentWidget();
    if (!parent) return {};
    const QRect at = box->geometry();
    const QLabel* beside = nullptr;
    const QLabel* above = nullptr;
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text().trimmed().isEmpty()) continue;
        const QRect g = label->geometry();
        if (g.right() <= at.left() + 4 && g.bottom() >= at.top() && g.top() <= at.bottom()) {
            if (!beside || g.right() > beside->geometry().right()) beside = label;
        } else if (g.bottom() <= at.top() + 4 && at.top() - g.bottom() <= 2 * at.height() &&
                   g.right() >= at.left() && g.left() <= at.right()) {
            if (!above || g.bottom() > above->geometry().bottom()) above = label;
        }
    }
    const QLabel* label = beside ? beside : above;
    if (!label) return {};
    QString caption = label->text().simplified().remove(QLatin1Char('&'));
    while (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

// A box the user fills: shown, enabled and not read-only (a total the window shows is none).
bool fillable(const QWidget* w, const QWidget* window) {
    if (!w->isEnabled() || !w->isVisibleTo(window)) return false;
    if (const auto* themed = qobject_cast<const qkxp::XPText*>(w)) return !themed->locked();
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return !lines->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
    if (qobject_cast<const widgets::XpTextBox*>(w))
        if (const auto* line = w->findChild<QLineEdit*>()) return !line->isReadOnly();
    return true;
}

// Puts back in a box what it showed (as shownValue() reads it).
void showAgain(QWidget* box, const QString& value) {
    if (auto* date = qobject_cast<widgets::DatePicker*>(box)) {
        if (value.trimmed().isEmpty())
            date->clear();
        else if (const std::optional<QDate> day = host::parseDate(value))
            date->setValue(*day);
    } else if (auto* time = qobject_cast<widgets::TimePicker*>(box)) {
        if (const std::optional<QTime> hour = widgets::TimePicker::readTyped(value)) time->setTime(*hour);
    } else if (auto* themed = qobject_cast<qkxp::XPText*>(box)) {
        themed->setText(value);
    } else if (auto* plain = qobject_cast<widgets::XpTextBox*>(box)) {
        plain->setText(value);
    } else if (auto* check = qobject_cast<widgets::XpCheckBox*>(box)) {
        check->setValue(value.toInt());
    } else if (auto* list = qobject_cast<widgets::DataCombo*>(box)) {
        list->setText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(value);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) {
        lines->setPlainText(value);
    } else if (auto* rich = qobject_cast<QTextEdit*>(box)) {
        rich->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(box)) {
        combo->setCurrentText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(box)) {
        button->setChecked(!value.isEmpty());
    }
}

// Two values of a box read as the same entry: blanks around and inside a line do not count.
QString entryForm(const QString& value) {
    return value.simplified();
}

bool isUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
        return event->spontaneous();
    default:
        return false;
    }
}

} // namespace

const QList<RecordPanel>& recordPanelsOf(const QString& design) {
    static const QList<RecordPanel> none;
    const auto& table = recordPanels();
    const auto it = table.find(design);
    return it == table.end() ? none : *it;
}

bool fillsRecord(const QWidget* control, const QWidget* window) {
    const QWidget* box = nullptr;
    for (const QWidget* up = control; up && up != window; up = up->parentWidget())
        if (holdsValue(up)) box = up;
    return box && fillable(box, window);
}

QStringList designsWithRecords() {
    QStringList names = recordPanels().keys();
    names.sort();
    return names;
}

TypingWatch::TypingWatch(QWidget* window, QList<RecordPanel> panels)
    : QObject(window), window_(window), panels_(std::move(panels)) {
    qApp->installEventFilter(this);
}

TypingWatch::~TypingWatch() {
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* TypingWatch::boxUnderInput(QWidget* receiver) const {
    // A drop-down, a calendar or a box's own menu stands for the box that opened it.
    QWidget* w = receiver;
    while (w && w->window() != window_) {
        QWidget* top = w->window();
        if (top->windowType() != Qt::Popup) return nullptr;
        w = top->parentWidget();
    }
    QWidget* box = nullptr;
    for (QWidget* up = w; up && up != window_; up = up->parentWidget())
        if (holdsValue(up)) box = up; // the outermost: a text box, not the edit inside it
    if (!box) return nullptr;
    for (int panel = 0; panel < panels_.size(); ++panel)
        if (inPanel(box, panel)) return box;
    return nullptr;
}

bool TypingWatch::inPanel(const QWidget* box, int panel) const {
    for (const QString& name : panels_[panel].searches) {
        const QWidget* search = window_->findChild<QWidget*>(name);
        if (search && (search == box || search->isAncestorOf(box))) return false;
    }
    for (const QString& name : panels_[panel].boxes) {
        const QWidget* holder = window_->findChild<QWidget*>(name);
        if (holder && (holder == box || holder->isAncestorOf(box))) return true;
    }
    return false;
}

int TypingWatch::panelOfButton(const QWidget* receiver) const {
    for (int panel = 0; panel < panels_.size(); ++panel)
        for (const QString& name : panels_[panel].savedBy) {
            const QWidget* button = window_->findChild<QWidget*>(name);
            if (button && (button == receiver || button->isAncestorOf(receiver))) return panel;
        }
    return -1;
}

bool TypingWatch::eventFilter(QObject* watched, QEvent* event) {
    if (!window_ || !isUserInput(event) || !watched->isWidgetType()) return false;
    // The input before this one has been handled: what it left in its box is the user's.
    keepUserValue();
    auto* receiver = static_cast<QWidget*>(watched);
    if (QWidget* box = boxUnderInput(receiver)) noteInput(box);
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) &&
        receiver->window() == window_)
        if (const int panel = panelOfButton(receiver); panel >= 0) {
            // The save's click comes as the button is let go: what it writes is counted from here.
            armSaves();
            pressedEntry_.clear();
            for (const BoxChange& box : entry(panel))
                pressedEntry_ << entryForm(box.now);
            QObject::disconnect(failures_);
            savingPanel_ = panel;
            rowsBeforeSave_ = 0;
            failuresDuringSave_ = 0;
            if (data::DataEnvironment::hasCurrent()) {
                data::DataEnvironment& env = data::DataEnvironment::current();
                rowsBeforeSave_ = env.rowsWritten();
                failures_ = connect(&env, &data::DataEnvironment::errorOccurred, this,
                                    [this] { ++failuresDuringSave_; });
            }
        }
    return false;
}

void TypingWatch::noteInput(QWidget* box) {
    letGo_ = false;
    const QString now = shownValue(box);
    // Untouched, or changed by the window since the user's last input into it was handled: it
    // shows the record's value.
    auto it = touched_.find(box);
    if (it == touched_.end() || now != it->userValue) touched_.insert(box, Box{box, now, now});
    // What the input leaves in the box is read once it has been handled: at the next turn of the
    // event loop, or at the next input if that comes first (keys that arrive together are handled
    // in one turn).
    inputBox_ = box;
    QTimer::singleShot(0, this, [this] { keepUserValue(); });
}

void TypingWatch::keepUserValue() {
    if (!inputBox_) return;
    if (auto it = touched_.find(inputBox_.data()); it != touched_.end())
        it->userValue = shownValue(inputBox_);
    inputBox_ = nullptr;
}

void TypingWatch::armSaves() {
    // Connected after the window's own handlers (made as it was built): the check runs once the
    // save has done all it does, its questions answered.
    if (savesArmed_) return;
    savesArmed_ = true;
    for (int panel = 0; panel < panels_.size(); ++panel)
        for (const QString& name : panels_[panel].savedBy) {
            const auto after = [this, panel] {
                if (savingPanel_ != panel) return;
                savingPanel_ = -1;
                QObject::disconnect(failures_);
                const bool wrote = data::DataEnvironment::hasCurrent() &&
                                   data::DataEnvironment::current().rowsWritten() > rowsBeforeSave_;
                if (!wrote || failuresDuringSave_ != 0) return;
                QStringList left;
                for (const BoxChange& box : entry(panel))
                    left << entryForm(box.now);
                lastStores_.insert(panel, LastStore{pressedEntry_, left});
                stored(panel);
                if (onStored_) onStored_(panel);
            };
            if (auto* button = window_->findChild<qkxp::XPButton*>(name))
                connect(button, &qkxp::XPButton::Click, this, after);
            else if (auto* plain = window_->findChild<QAbstractButton*>(name))
                connect(plain, &QAbstractButton::clicked, this, after);
        }
}

void TypingWatch::stored(int panel) {
    for (auto it = touched_.begin(); it != touched_.end();) {
        if (!it->widget || inPanel(it->widget, panel))
            it = touched_.erase(it);
        else
            ++it;
    }
}

bool TypingWatch::beingStored(const QWidget* box) const {
    // A save under way that has written its rows, with no failure told: the window refills its
    // panel from what it stored, which drops nothing.
    return savingPanel_ >= 0 && failuresDuringSave_ == 0 && data::DataEnvironment::hasCurrent() &&
           data::DataEnvironment::current().rowsWritten() > rowsBeforeSave_ && inPanel(box, savingPanel_);
}

QStringList TypingWatch::unsaved(int panel) {
    keepUserValue();
    if (letGo_ || !window_) return {};
    std::vector<std::pair<QPoint, QString>> found;
    for (const Box& box : touched_) {
        if (!box.widget || (panel >= 0 && !inPanel(box.widget, panel)) || beingStored(box.widget)) continue;
        const QString now = shownValue(box.widget);
        // Changed by the window after the user left it: the window shows another record now.
        if (now != box.userValue || now == box.recordValue) continue;
        found.emplace_back(box.widget->mapTo(window_, QPoint(0, 0)), captionOf(box.widget));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QStringList captions;
    for (const auto& [at, caption] : found)
        captions << caption;
    return captions;
}

QString TypingWatch::pendingLine(int panel) {
    const QStringList boxes = unsaved(panel);
    if (boxes.isEmpty() || !window_) return {};
    QStringList named;
    for (const QString& caption : boxes)
        if (!caption.isEmpty() && !named.contains(caption)) named << caption;
    const QString title = window_->windowTitle().isEmpty() ? window_->objectName() : window_->windowTitle();
    return named.isEmpty() ? title : title + QStringLiteral(": ") + named.join(QStringLiteral(", "));
}

QList<BoxChange> TypingWatch::identityChanges(int panel) {
    keepUserValue();
    if (!window_ || panel < 0 || panel >= panels_.size()) return {};
    std::vector<std::pair<QPoint, BoxChange>> found;
    for (const Box& box : touched_) {
        if (!box.widget) continue;
        bool named = false;
        for (const QString& name : panels_[panel].identity) {
            const QWidget* holder = window_->findChild<QWidget*>(name);
            named = named || (holder && (holder == box.widget || holder->isAncestorOf(box.widget)));
        }
        if (!named) continue;
        const QString now = shownValue(box.widget);
        // Changed by the window after the user left it: not the user's typing. A box that held
        // nothing gives the row a number or name it did not have: nothing is written over.
        if (now != box.userValue || entryForm(now) == entryForm(box.recordValue) ||
            entryForm(box.recordValue).isEmpty())
            continue;
        found.emplace_back(box.widget->mapTo(window_, QPoint(0, 0)),
                           BoxChange{captionOf(box.widget), box.recordValue, now});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QList<BoxChange> changes;
    for (const auto& [at, change] : found)
        changes << change;
    return changes;
}

QList<BoxChange> TypingWatch::entry(int panel) const {
    if (!window_ || panel < 0 || panel >= panels_.size()) return {};
    std::vector<std::pair<QPoint, BoxChange>> found;
    for (QWidget* w : window_->findChildren<QWidget*>()) {
        if (!holdsValue(w) || !inPanel(w, panel) || !fillable(w, window_)) continue;
        // The outermost box only: a text box, not the edit inside it.
        bool inner = false;
        for (const QWidget* up = w->parentWidget(); up && up != window_; up = up->parentWidget())
            inner = inner || holdsValue(up);
        if (inner) continue;
        // A check box reads as the user reads it: ticked or not.
        const bool ticks = qobject_cast<const widgets::XpCheckBox*>(w) ||
                           (qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QComboBox*>(w));
        const QString value = shownValue(w);
        const QString now = !ticks                                           ? value
                            : value.isEmpty() || value == QLatin1String("0") ? QStringLiteral("no")
                                                                             : QStringLiteral("sí");
        found.emplace_back(w->mapTo(window_, QPoint(0, 0)), BoxChange{captionOf(w), now, now});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QList<BoxChange> boxes;
    for (const auto& [at, box] : found)
        boxes << box;
    return boxes;
}

bool TypingWatch::showsLastStore(int panel) const {
    const auto it = lastStores_.constFind(panel);
    if (it == lastStores_.constEnd()) return false;
    QStringList now;
    for (const BoxChange& box : entry(panel))
        now << entryForm(box.now);
    return now == it->pressed || now == it->left;
}

void TypingWatch::drop(int panel, bool putBack) {
    keepUserValue();
    std::vector<std::pair<QPointer<QWidget>, QString>> shownBefore;
    for (auto it = touched_.begin(); it != touched_.end();) {
        if (!it->widget || panel < 0 || inPanel(it->widget, panel)) {
            // Only what the user left there: a box the window filled since shows its own row.
            if (putBack && it->widget && shownValue(it->widget) == it->userValue &&
                it->userValue != it->recordValue)
                shownBefore.emplace_back(it->widget, it->recordValue);
            it = touched_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [box, value] : shownBefore)
        if (box) showAgain(box, value);
}

} // namespace app
