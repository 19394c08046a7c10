#pragma once
// What the user typed into a window's record and no save of the window has stored. A window that
// keeps records names, once for all its boxes, the panels that show a record and the buttons that
// store each (recordPanelsOf); the watch then tells a box the user changed from one the window
// filled: a box's record value is what the window last put there, or what its save last stored,
// and a box holds unsaved typing while the user's keys, paste, drop or pick left another value in
// it. Every exit of the program names such windows in its question (host::AppExit).

#include "ChangeQuestions.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace app {

// A panel of a window's record: its boxes, given by the design names of the panels that hold
// them or of the boxes themselves, and the buttons whose click stores them.
struct RecordPanel {
    QStringList boxes;
    QStringList savedBy;
    // Boxes within the panel that hold no data of the record, and never unsaved typing: those the
    // user types into only to search (the related clients' surname and name of a case), and those
    // the window fills to show what the record is about (a debt's amount and what is still owed).
    QStringList searches = {};
    // The boxes that hold the number or the name of the stored row the panel shows: a save that
    // would give that row another is asked about first (DesignedWindow::mayChangeStoredRow). None
    // for a panel whose save only ever adds rows.
    QStringList identity = {};
    // Where the next entry starts once a save has stored the panel: its "Nuevo" button, where the
    // panel goes on showing the row stored; none, the panel's first box in reading order. A press
    // of it while the panel holds typing asks first (DesignedWindow::mayDropTyping).
    QString next = {};
    // The lists whose pick puts another row under the panel's boxes, and the buttons that take the
    // panel out of sight or put another row under it ("Ver expedientes"): a pick or press there,
    // whichever way it comes (a click, the arrows, Space, Enter), asks first about the panel's
    // typing; "Cancelar" leaves the list, the panel and its typing as they were.
    QStringList changedBy = {};
    // The row under the panel's boxes, as the questions name it ("Si cambia de deuda").
    RowNoun row = {};
};

// The record panels of the window of that design name ("Form2"); none for a window that keeps no
// record (a calculator, the main window's searches, the editor's documents, which ask on their own).
[[nodiscard]] const QList<RecordPanel>& recordPanelsOf(const QString& design);
// The design names that have record panels.
[[nodiscard]] QStringList designsWithRecords();
// Whether the control (or the box it is part of: the edit inside a themed box) is a box the user
// fills in the window: a text, list, date, time, number or check box, shown, enabled, not read-only.
[[nodiscard]] bool fillsRecord(const QWidget* control, const QWidget* window);

class TypingWatch : public QObject {
public:
    TypingWatch(QWidget* window, QList<RecordPanel> panels);
    ~TypingWatch() override;
    TypingWatch(const TypingWatch&) = delete;
    TypingWatch& operator=(const TypingWatch&) = delete;

    // The boxes that hold unsaved typing, by the caption the window shows beside each, from top to
    // bottom (a box with no caption beside it is counted, unnamed): of one panel (its place in the
    // window's list), or of the whole window (-1).
    [[nodiscard]] QStringList unsaved(int panel = -1);
    // The line of the exit's question for this window ("Clientes: Telefono, Celular"), or nothing.
    [[nodiscard]] QString pendingLine(int panel = -1);
    // The user chose to leave the typing of one panel (or of the whole window, -1) as it closes:
    // it is no longer pending. `putBack`: each box the user typed into shows again what the window
    // last put there, so that nothing typed for one row stays in sight under another.
    void drop(int panel = -1, bool putBack = false);
    // The user chose to end the program without the typing (true), or the exit stopped after all
    // (false): until then, or until the user types again, nothing is pending.
    void setLetGo(bool letGo) { letGo_ = letGo; }
    // The boxes of a panel's number or name (RecordPanel::identity) that the user changed since the
    // window last filled them or a save stored them, top to bottom.
    [[nodiscard]] QList<BoxChange> identityChanges(int panel);
    // The boxes the user fills in a panel (shown, enabled and not read-only), by their captions,
    // with what they show now, top to bottom.
    [[nodiscard]] QList<BoxChange> entry(int panel) const;
    // Whether the panel's boxes show what its save last stored from them, as they were when the save
    // was pressed or as the save left them; no when nothing was stored since forgetStore().
    [[nodiscard]] bool showsLastStore(int panel) const;
    void forgetStore(int panel) { lastStores_.remove(panel); }
    // Called once a save of the panel stored it (after the window's own handling of the click).
    void setOnStored(std::function<void(int panel)> onStored) { onStored_ = std::move(onStored); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Box {
        QPointer<QWidget> widget;
        QString recordValue; // what the window last put in it, or stored from it
        QString userValue;   // what it held once the user's last input into it was handled
    };

    [[nodiscard]] QWidget* boxUnderInput(QWidget* receiver) const;
    [[nodiscard]] int panelOfButton(const QWidget* receiver) const;
    [[nodiscard]] bool inPanel(const QWidget* box, int panel) const;
    [[nodiscard]] bool beingStored(const QWidget* box) const;
    void noteInput(QWidget* box);
    void keepUserValue();
    void armSaves();
    void stored(int panel);

    QPointer<QWidget> window_;
    QList<RecordPanel> panels_;
    QHash<QWidget*, Box> touched_;
    QPointer<QWidget> inputBox_; // the box of the last input, until what it left there is read
    bool letGo_ = false;         // the user chose to end the program without the typing
    bool savesArmed_ = false;
    // A save under way: its panel, and the rows written and the failures told before it.
    int savingPanel_ = -1;
    qint64 rowsBeforeSave_ = 0;
    int failuresDuringSave_ = 0;
    QMetaObject::Connection failures_;
    // What the boxes of a panel held as its save was pressed, and, once stored, as the save left them.
    QStringList pressedEntry_;
    struct LastStore {
        QStringList pressed;
        QStringList left;
    };
    QHash<int, LastStore> lastStores_;
    std::function<void(int)> onStored_;
};

} // namespace app
