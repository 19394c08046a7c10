#pragma once
// An event argument that the handler may change, as the old controls passed event arguments by
// reference: a control raises a signal with an EventArg, the host's slot reads and writes it, and
// the control goes on with the value the handler left (a KeyPress whose key code the handler
// replaces, or sets to 0 to drop the key).
//
//   signals: void KeyPress(host::KeyAsciiArg& keyAscii);
//   connect(box, &XPText::KeyPress, [](host::KeyAsciiArg& k) { if (k == ',') k = '.'; });
//
// Signals carrying an EventArg must be connected directly (the default for objects of one
// thread); a queued connection would hand the handler a copy.

#include <QMetaType>
#include <QtGlobal>

namespace host {

template <typename T> class EventArg {
public:
    EventArg() = default;
    explicit EventArg(T value) : value_(value), original_(value) {}

    [[nodiscard]] T value() const { return value_; }
    void set(T value) { value_ = value; }
    operator T() const { return value_; }
    EventArg& operator=(T value) {
        value_ = value;
        return *this;
    }
    // Whether a handler changed the value.
    [[nodiscard]] bool changed() const { return value_ != original_; }

private:
    T value_{};
    T original_{};
};

using KeyAsciiArg = EventArg<qint16>; // a character code, 0 drops the key
using ShortArg = EventArg<qint16>;
using SingleArg = EventArg<float>;
using BoolArg = EventArg<bool>; // e.g. a Cancel flag

} // namespace host

Q_DECLARE_METATYPE(host::EventArg<qint16>)
Q_DECLARE_METATYPE(host::EventArg<float>)
Q_DECLARE_METATYPE(host::EventArg<bool>)
