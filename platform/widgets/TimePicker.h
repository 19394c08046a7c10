#pragma once
// The time box: a time of day to the minute, shown as the Spanish interface shows it, "hh:mm" on
// 24 hours.
//
// It is typed as the date box is (see FieldBox): reached with Tab or a click its whole text is
// selected and a time typed replaces it ("10:30", "9:05", "1030", "930", "9", "17.45", "10:30 hs");
// with the caret in the shown time, digits go over the hour and the minutes field by field ("1"
// then Tab is one o'clock, "7" is seven and goes on to the minutes, ":" closes the hour). Up and
// Down step the hour or the minutes under the caret. It always holds a time: a text that is none
// (25:00, letters, an erased box) is refused beside the box, which keeps it until it is mended or
// Escape gives back the time held.

#include "FieldBox.h"

#include <QTime>
#include <optional>

namespace widgets {

class TimePicker : public FieldBox {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);

    // The time the box shows (a complete time being typed counts), to the minute.
    [[nodiscard]] QTime time() const;
    // Shows `t` to the minute; an invalid time is ignored.
    void setTime(const QTime& t);

    // Reads a typed time: an hour of one or two digits, alone or with two digits of minutes after
    // ":" or "." ("9", "9:05", "17.45"), or three or four digits run together ("930", "1030");
    // "hs" or "h" may follow. Nullopt for anything else or for an hour or minute out of the day.
    [[nodiscard]] static std::optional<QTime> readTyped(const QString& text);
    // The message that refuses `typed`.
    [[nodiscard]] static QString refusal(const QString& typed);

signals:
    void timeChanged(const QTime& time);

protected:
    bool takeTyped() override;
    [[nodiscard]] QString refusalMessage(bool textKept) const override;
    void showHeldValue() override;
    void stepField(int field, int direction) override;

private:
    void commit(const QTime& t);

    QTime value_;
};

} // namespace widgets
