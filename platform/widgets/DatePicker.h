#pragma once
// The date picker every window hosts (design class MSComCtl2.DTPicker).
//
// A box that shows its date as dd/mm/yyyy and behaves as the other boxes of a window: Tab and
// Shift+Tab leave it, a date can be typed in it ("15/12/2026", "1/2/2026", "15122026", or digits
// typed over the shown date field by field, see FieldBox), Up and Down step the day, month or year
// under the caret, and the button at its right (or F4, or Alt+Down) drops down a month calendar.
//
// It can hold no date. Then the box is empty and value() is a null QDate: an empty date is never
// read back as today or as any other date. A window puts "no date" with setValue(QDate()) (or
// clear()) and asks isEmpty(). Whether the user may erase the date to leave the box empty is the
// window's choice (setEmptyAllowed); where it may not, an erased box is refused as an unreadable
// date is.
//
// A typed text is taken when the user leaves the box or presses Enter; a text that is no date
// (31/02/2026, 99/99/9999, letters, a two-digit year, whose century nobody can tell) is refused
// beside the box, which keeps the text and the focus until it is mended or Escape gives back the
// date held. Change is raised whenever the date changes, by the user or by code.

#include "FieldBox.h"
#include "host/ControlHost.h"

#include <QDate>
#include <optional>

class QCalendarWidget;
class QFrame;

namespace widgets {

class DatePicker : public FieldBox, public host::HostedControl {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    // The date the box shows (a complete date being typed counts), or a null QDate when it
    // holds none.
    [[nodiscard]] QDate value() const;
    // Shows `d`; a null or invalid date empties the box.
    void setValue(const QDate& d);
    [[nodiscard]] bool isEmpty() const { return value().isNull(); }
    // Leaves the box with no date.
    void clear() { setValue(QDate()); }

    // Whether the user may erase the date and leave the box empty (off unless the window says).
    void setEmptyAllowed(bool allowed) { emptyAllowed_ = allowed; }
    [[nodiscard]] bool emptyAllowed() const { return emptyAllowed_; }

    // The same as value() and setValue(), under the names of a date box.
    [[nodiscard]] QDate date() const { return value(); }
    void setDate(const QDate& d) { setValue(d); }

    // The dates the picker takes: the calendar's range, the days the data layer reads as dates
    // (data::dates::firstDay() to lastDay(), 1900 to 2200), so that no date a user picks is stored
    // as one no list reads.
    [[nodiscard]] static QDate minimumDate();
    [[nodiscard]] static QDate maximumDate();
    // Reads a typed date: day and month of one or two digits and a year of four, separated by
    // "/", "-" or ".", or the eight digits ddmmyyyy; nullopt for anything else or for a day that
    // does not exist.
    [[nodiscard]] static std::optional<QDate> readTyped(const QString& text);
    // The message that refuses `typed`.
    [[nodiscard]] static QString refusal(const QString& typed);

    // The drop-down calendar.
    void showCalendar();
    [[nodiscard]] bool calendarShown() const;
    // The drop-down's calendar, once it has dropped down (nullptr before).
    [[nodiscard]] QCalendarWidget* calendarWidget() const { return calendar_; }

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void Change();
    void Click(); // a day clicked in the drop-down calendar

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool takeTyped() override;
    [[nodiscard]] QString refusalMessage(bool textKept) const override;
    void showHeldValue() override;
    void stepField(int field, int direction) override;
    [[nodiscard]] bool popUpShown() const override { return calendarShown(); }

private:
    void commit(const QDate& d);
    void pickFromCalendar(const QDate& d);
    void makeCalendar();

    QDate value_;
    bool emptyAllowed_ = false;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

} // namespace widgets
