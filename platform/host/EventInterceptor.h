#pragma once
// Taking part in another object's event processing, the way the old controls hooked a window's
// message procedure: a sink is called before the object handles chosen events (and may answer
// them itself, so the object never sees them) and/or after it has handled them (and may change
// the result reported back to the sender).
//
// Several interceptors may sit on one object; they nest like chained window procedures: the one
// attached last is the outermost, so its before-phase runs first and its after-phase last. An
// event whose before-phase is answered (handled = true) goes no deeper: neither the inner
// interceptors nor the object see it, and only the outer interceptors' after-phases run.
//
// Events that no interceptor wants after the object pass on through Qt's ordinary filter chain.
// Events wanted after are delivered straight to the object's event() by the chain, so a plain
// Qt event filter installed on the same object BEFORE the first interceptor does not see those.
//
// Everything runs on the object's thread. An interceptor may detach itself (or change its
// filters) from inside its own callback. Destroying the interceptor detaches it; destroying the
// object leaves the interceptor idle.

#include "host/HostExport.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <initializer_list>

namespace host {

// One event on its way through the interceptors.
struct InterceptedEvent {
    QObject* target = nullptr;
    QEvent* event = nullptr;
    // Before-phase: set to answer the event here; the object and inner interceptors never see it.
    bool handled = false;
    // The answer sent back to the sender (what QObject::event() returned, or what a sink sets).
    bool result = false;
};

class TORVANE_HOST_EXPORT EventSink {
public:
    virtual ~EventSink(); // out of line: one type identity for every library's sinks
    virtual void beforeEvent(InterceptedEvent& e) { (void)e; }
    virtual void afterEvent(InterceptedEvent& e) { (void)e; }
};

class InterceptorChain;

class TORVANE_HOST_EXPORT EventInterceptor {
public:
    EventInterceptor() = default;
    ~EventInterceptor();
    EventInterceptor(const EventInterceptor&) = delete;
    EventInterceptor& operator=(const EventInterceptor&) = delete;

    // Starts intercepting `target`'s events for `sink` (not owned). False when this interceptor
    // is already attached (nothing changes) or the target is null.
    bool attach(QObject* target, EventSink* sink);
    // Stops intercepting. False when not attached.
    bool detach();
    [[nodiscard]] bool isAttached() const;
    [[nodiscard]] QObject* target() const;

    // Filters may be changed at any time, also while attached. Adding returns true only when every
    // type was new (an empty list: true); duplicates are skipped.
    bool addBefore(std::initializer_list<QEvent::Type> types);
    bool removeBefore(QEvent::Type type);
    [[nodiscard]] bool hasBefore(QEvent::Type type) const { return before_.contains(type); }
    bool addAfter(std::initializer_list<QEvent::Type> types);
    bool removeAfter(QEvent::Type type);
    [[nodiscard]] bool hasAfter(QEvent::Type type) const { return after_.contains(type); }
    // Every event goes to the before (after) phase; the has* queries still answer from the lists.
    void setAllBefore(bool all) { allBefore_ = all; }
    [[nodiscard]] bool allBefore() const { return allBefore_; }
    void setAllAfter(bool all) { allAfter_ = all; }
    [[nodiscard]] bool allAfter() const { return allAfter_; }

    // Hands an event to the object itself, past every interceptor; false when not attached.
    bool sendToTarget(QEvent* event) const;

private:
    friend class InterceptorChain;
    [[nodiscard]] bool wantsBefore(QEvent::Type t) const { return allBefore_ || before_.contains(t); }
    [[nodiscard]] bool wantsAfter(QEvent::Type t) const { return allAfter_ || after_.contains(t); }

    QPointer<QObject> target_;
    QPointer<InterceptorChain> chain_;
    EventSink* sink_ = nullptr;
    QVector<QEvent::Type> before_;
    QVector<QEvent::Type> after_;
    bool allBefore_ = false;
    bool allAfter_ = false;
};

// The one Qt event filter installed on an intercepted object; internal to EventInterceptor.
class TORVANE_HOST_EXPORT InterceptorChain : public QObject {
    Q_OBJECT
public:
    explicit InterceptorChain(QObject* target);
    ~InterceptorChain() override;
    static InterceptorChain* of(QObject* target, bool create);

    void add(EventInterceptor* i);
    void remove(EventInterceptor* i);
    [[nodiscard]] bool empty() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dispatch(int index, InterceptedEvent& e, bool& delivered);
    void compact();
    void retire();

    QObject* target_;
    QVector<EventInterceptor*> links_; // outermost first; null entries are detached mid-dispatch
    int depth_ = 0;
};

} // namespace host
