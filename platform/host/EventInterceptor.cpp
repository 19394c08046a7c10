/*
 * Routes an object's events through a list of interceptors by way of one event filter, a child of
 * that object. Attaching finds or makes the child and puts the interceptor at its front; detaching
 * takes it out, and the last one to leave retires the child. Each filtered event is walked
 * recursively: before-phases on the way in, after-phases on the way out. A depth counter shared by
 * the walk and the removal code keeps list positions steady while callbacks detach.
 */
#include "EventInterceptor.h"

namespace host {

namespace {

// A type repeated within one call counts as a duplicate too. With A already listed, adding {A, B}
// returns false, yet B is appended.
bool addTypes(QVector<QEvent::Type>& list, std::initializer_list<QEvent::Type> types) {
    bool allNew = true;
    for (QEvent::Type t : types) {
        if (list.contains(t))
            allNew = false;
        else
            list.append(t);
    }
    return allNew;
}

} // namespace

EventSink::~EventSink() = default;

EventInterceptor::~EventInterceptor() {
    detach();
}

bool EventInterceptor::attach(QObject* target, EventSink* sink) {
    if (sink_ || !target) return false;
    target_ = target;
    sink_ = sink;
    InterceptorChain* chain = InterceptorChain::of(target, true);
    chain_ = chain;
    chain->add(this);
    return true;
}

bool EventInterceptor::detach() {
    if (!sink_) return false;
    if (chain_) chain_->remove(this);
    chain_ = nullptr;
    target_ = nullptr;
    sink_ = nullptr;
    return true;
}

// Once the target is destroyed this turns false while sink_ stays set, so attach() refuses a new
// target until detach() has been called.
bool EventInterceptor::isAttached() const {
    return sink_ != nullptr && !target_.isNull();
}

QObject* EventInterceptor::target() const {
    return target_.data();
}

bool EventInterceptor::addBefore(std::initializer_list<QEvent::Type> types) {
    return addTypes(before_, types);
}

bool EventInterceptor::removeBefore(QEvent::Type type) {
    return before_.removeOne(type);
}

bool EventInterceptor::addAfter(std::initializer_list<QEvent::Type> types) {
    return addTypes(after_, types);
}

bool EventInterceptor::removeAfter(QEvent::Type type) {
    return after_.removeOne(type);
}

// Calling event() directly skips every event filter on the target, since Qt runs those before
// event() is reached.
bool EventInterceptor::sendToTarget(QEvent* event) const {
    if (!isAttached() || !event) return false;
    return target_->event(event);
}

InterceptorChain::InterceptorChain(QObject* target) : QObject(target), target_(target) {
    setObjectName(QStringLiteral("host_interceptor_chain"));
    target->installEventFilter(this);
}

InterceptorChain::~InterceptorChain() {
    for (EventInterceptor* link : links_) {
        if (link) link->chain_ = nullptr;
    }
}

InterceptorChain* InterceptorChain::of(QObject* target, bool create) {
    // Direct children only, or the chain of a nested child object could be taken for this object's
    // own.
    auto* chain = target->findChild<InterceptorChain*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chain && create) chain = new InterceptorChain(target);
    return chain;
}

void InterceptorChain::add(EventInterceptor* i) {
    links_.prepend(i);
}

// During a dispatch the entry is only nulled, because removing it would shift the indexes that the
// recursive calls still hold. eventFilter() compacts the list once the outermost dispatch ends.
void InterceptorChain::remove(EventInterceptor* i) {
    const int at = int(links_.indexOf(i));
    if (at < 0) return;
    if (depth_ > 0)
        links_[at] = nullptr; // the dispatch in progress walks this list
    else
        links_.removeAt(at);
    if (depth_ == 0 && links_.isEmpty()) retire();
}

bool InterceptorChain::empty() const {
    for (EventInterceptor* link : links_) {
        if (link) return false;
    }
    return true;
}

void InterceptorChain::compact() {
    links_.removeAll(nullptr);
    if (links_.isEmpty()) retire();
}

void InterceptorChain::retire() {
    target_->removeEventFilter(this);
    // Out of the object's children at once, so that an interceptor attached before the deferred
    // deletion runs gets a live chain of its own instead of this dying one.
    setParent(nullptr);
    deleteLater();
}

// With links [B, A], the order is B before, A before, object, A after, B after. If A answers the
// event, the calls unwind with true and only B's after-phase runs.
bool InterceptorChain::dispatch(int index, InterceptedEvent& e, bool& delivered) {
    if (index >= links_.size()) {
        // Reached the object itself. When some interceptor wants the after-phase the chain
        // delivers the event here; otherwise Qt's ordinary processing continues.
        bool wantAfter = false;
        // Asked only now, so filters changed during the before-phases count.
        for (EventInterceptor* link : links_) {
            if (link && link->wantsAfter(e.event->type())) wantAfter = true;
        }
        if (wantAfter) {
            e.result = target_->event(e.event);
            delivered = true;
        }
        return false;
    }
    EventInterceptor* link = links_[index];
    if (!link) return dispatch(index + 1, e, delivered);
    if (link->wantsBefore(e.event->type())) {
        e.handled = false;
        link->sink_->beforeEvent(e);
        if (e.handled) return true;
    }
    const bool stopped = dispatch(index + 1, e, delivered);
    link = links_[index]; // may have detached meanwhile
    if (link && link->wantsAfter(e.event->type())) link->sink_->afterEvent(e);
    return stopped;
}

bool InterceptorChain::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    bool interested = false;
    for (EventInterceptor* link : links_) {
        if (link && (link->wantsBefore(event->type()) || link->wantsAfter(event->type()))) interested = true;
    }
    if (!interested) return false;
    InterceptedEvent e{target_, event, false, false};
    bool delivered = false;
    ++depth_;
    const bool stopped = dispatch(0, e, delivered);
    --depth_;
    if (depth_ == 0 && links_.contains(nullptr)) compact();
    // True keeps Qt from delivering the event a second time when the chain has already handed it
    // to the object.
    return stopped || delivered;
}

} // namespace host
