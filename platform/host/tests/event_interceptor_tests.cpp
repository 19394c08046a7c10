#include "host/EventArg.h"
#include "host/EventInterceptor.h"
#include "host/VirtualKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace host;

namespace {

// An object that records the events its own handler saw (no application object is needed for
// events sent to plain objects).
class Recorder : public QObject {
public:
    QStringList* log = nullptr;
    bool answer = true;

protected:
    bool event(QEvent* e) override {
        if (log && e->type() == QEvent::User) log->append(QStringLiteral("object"));
        if (e->type() == QEvent::User) return answer;
        return QObject::event(e);
    }
};

class Sink : public EventSink {
public:
    Sink(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    std::function<void(InterceptedEvent&)> onBefore;
    std::function<void(InterceptedEvent&)> onAfter;
    void beforeEvent(InterceptedEvent& e) override {
        log_->append(name_ + QStringLiteral(".before"));
        if (onBefore) onBefore(e);
    }
    void afterEvent(InterceptedEvent& e) override {
        log_->append(name_ + QStringLiteral(".after") +
                     (e.result ? QStringLiteral("=1") : QStringLiteral("=0")));
        if (onAfter) onAfter(e);
    }

private:
    QString name_;
    QStringList* log_;
};

// Events reach filters only while an application object exists; each test makes its own, as the
// other host tests do.
struct App {
    int argc = 0;
    QCoreApplication app{argc, nullptr};
};

bool sendUser(QObject* o) {
    QEvent e(QEvent::User);
    return QCoreApplication::sendEvent(o, &e);
}

} // namespace

TEST(EventInterceptorTest, NestsLikeChainedProceduresAndReportsTheResult) {
    App app;
    QStringList log;
    Recorder w;
    w.log = &log;
    Sink inner(QStringLiteral("inner"), &log), outer(QStringLiteral("outer"), &log);
    EventInterceptor a, b;
    ASSERT_TRUE(a.attach(&w, &inner));
    ASSERT_TRUE(b.attach(&w, &outer));
    a.addBefore({QEvent::User});
    a.addAfter({QEvent::User});
    b.addBefore({QEvent::User});
    b.addAfter({QEvent::User});
    EXPECT_TRUE(sendUser(&w));
    EXPECT_EQ(log, (QStringList{"outer.before", "inner.before", "object", "inner.after=1", "outer.after=1"}));

    // An inner answer stops the event there: the object does not see it, the outer after-phase runs.
    log.clear();
    inner.onBefore = [](InterceptedEvent& e) { e.handled = true; };
    EXPECT_TRUE(sendUser(&w));
    EXPECT_EQ(log, (QStringList{"outer.before", "inner.before", "outer.after=0"}));

    // An after-phase may change what the sender is told only through what it does; the object's
    // own answer reaches the sinks.
    log.clear();
    inner.onBefore = nullptr;
    w.answer = false;
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"outer.before", "inner.before", "object", "inner.after=0", "outer.after=0"}));
}

TEST(EventInterceptorTest, FiltersDecideWhichEventsReachTheSink) {
    App app;
    QStringList log;
    Recorder w;
    w.log = &log;
    Sink s(QStringLiteral("s"), &log);
    EventInterceptor i;
    ASSERT_TRUE(i.attach(&w, &s));
    EXPECT_FALSE(i.attach(&w, &s)); // a second attach changes nothing
    EXPECT_TRUE(i.addBefore({}));
    EXPECT_FALSE(i.addBefore({QEvent::User, QEvent::User}));
    EXPECT_TRUE(i.hasBefore(QEvent::User));
    EXPECT_FALSE(i.hasAfter(QEvent::User));
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"s.before", "object"}));

    log.clear();
    EXPECT_TRUE(i.removeBefore(QEvent::User));
    EXPECT_FALSE(i.removeBefore(QEvent::User));
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"object"}));

    // All-after sends every event after the object; the lists still answer alone.
    log.clear();
    i.setAllAfter(true);
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"object", "s.after=1"}));
    EXPECT_FALSE(i.hasAfter(QEvent::User));
}

TEST(EventInterceptorTest, DetachesFromInsideACallbackAndSurvivesTheTarget) {
    App app;
    QStringList log;
    auto w = std::make_unique<Recorder>();
    w->log = &log;
    Sink s(QStringLiteral("s"), &log);
    EventInterceptor i;
    ASSERT_TRUE(i.attach(w.get(), &s));
    i.addBefore({QEvent::User});
    i.addAfter({QEvent::User});
    s.onBefore = [&i](InterceptedEvent&) { EXPECT_TRUE(i.detach()); };
    sendUser(w.get());
    // Detached in the before-phase: the object still gets the event, no after-phase follows.
    EXPECT_EQ(log, (QStringList{"s.before", "object"}));
    EXPECT_FALSE(i.detach());
    log.clear();
    sendUser(w.get());
    EXPECT_EQ(log, (QStringList{"object"}));

    // Reattached, then the object goes away: the interceptor becomes idle without harm.
    s.onBefore = nullptr;
    ASSERT_TRUE(i.attach(w.get(), &s));
    w.reset();
    EXPECT_FALSE(i.isAttached());
    EXPECT_TRUE(i.detach());
    QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(i.sendToTarget(&k));
}

TEST(EventInterceptorTest, AttachesAgainRightAfterDetaching) {
    App app;
    QStringList log;
    Recorder w;
    w.log = &log;
    Sink s(QStringLiteral("s"), &log);
    Sink t(QStringLiteral("t"), &log);
    EventInterceptor i, j;
    // The last interceptor leaves the object, and a new one comes before events are processed.
    ASSERT_TRUE(i.attach(&w, &s));
    i.addBefore({QEvent::User});
    ASSERT_TRUE(i.detach());
    ASSERT_TRUE(j.attach(&w, &t));
    j.addBefore({QEvent::User});
    ASSERT_TRUE(i.attach(&w, &s));
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"s.before", "t.before", "object"}));
    // Still so after the pending deletions have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    log.clear();
    sendUser(&w);
    EXPECT_EQ(log, (QStringList{"s.before", "t.before", "object"}));
}

TEST(VirtualKeysTest, ClassicKeyCodes) {
    const std::pair<Qt::Key, int> cases[] = {
        {Qt::Key_A, 65},        {Qt::Key_5, 53},           {Qt::Key_Space, 32},  {Qt::Key_Left, 37},
        {Qt::Key_Down, 40},     {Qt::Key_F1, 112},         {Qt::Key_Return, 13}, {Qt::Key_Comma, 188},
        {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145}, {Qt::Key_Menu, 93},   {Qt::Key_Print, 44},
        {Qt::Key_MediaPlay, 0}, {Qt::Key_Slash, '/'},
    };
    for (const auto& [key, code] : cases) {
        const QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        EXPECT_EQ(virtualKeyCode(&e), code) << key;
    }
}

TEST(EventArgTest, TellsWhetherTheHandlerChangedIt) {
    KeyAsciiArg k(44);
    EXPECT_FALSE(k.changed());
    k = 46;
    EXPECT_TRUE(k.changed());
    EXPECT_EQ(k.value(), 46);
    k = 44;
    EXPECT_FALSE(k.changed());
}
