/*
 * Records drawings and top-level maps on the X display in a time-stamped list, and reads from it
 * when a window has finished painting. The constructor subscribes to the events and then starts a
 * thread that stamps them and appends them to the list; changesSince hands out copies under the
 * same mutex. The two waiting functions run on the caller's thread: on each turn they call pump,
 * fetch a fresh copy and decide from the stamps. The DAMAGE requests are laid out by hand here and
 * sent through xcb's low-level call.
 */
#include "ScreenWatch.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace windowbench {

namespace {

// The DAMAGE extension's wire format (version 1.1): the two requests used and its one event.
constexpr std::uint8_t kDamageQueryVersion = 0;
constexpr std::uint8_t kDamageCreate = 1;
constexpr std::uint8_t kReportRawRectangles = 0;

// xcb writes the opcodes and the length into the first four bytes when it sends, so callers fill
// in only what follows them.
struct QueryVersionRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t clientMajor, clientMinor;
};
struct CreateRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t damage, drawable;
    std::uint8_t level, pad[3];
};
struct NotifyEvent {
    std::uint8_t type, level;
    std::uint16_t sequence;
    std::uint32_t drawable, damage, timestamp;
    std::int16_t x, y;
    std::uint16_t width, height;
    std::int16_t gx, gy;
    std::uint16_t gwidth, gheight;
};
static_assert(sizeof(NotifyEvent) == 32);

// Not const: xcb stores its own index for the extension in the second field on first use.
xcb_extension_t damageExtension = {"DAMAGE", 0};

template <class Request>
unsigned sendRequest(xcb_connection_t* c, Request& request, std::uint8_t opcode, bool isVoid) {
    const xcb_protocol_request_t info = {2, &damageExtension, opcode, std::uint8_t(isVoid ? 1 : 0)};
    // xcb may use the two entries before the pointer it is given, so the request starts at the
    // third and the first two stay free.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = nullptr;
    // Padding to a multiple of four: 12 and 16 bytes, the two sizes sent here, need none, while 13
    // would need 3.
    parts[3].iov_len = -parts[2].iov_len & 3;
    return xcb_send_request(c, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &info);
}

// A text cursor's blink (every 500 ms in a focused box): a narrow strip a line high. The editor's
// page view updates its caret with a margin of a few pixels on each side (13 pixels wide).
bool isCaret(const ScreenChange& c) {
    return !c.mapped && c.area.width() <= 16 && c.area.height() <= 48;
}

} // namespace

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

struct ScreenWatch::State {
    xcb_connection_t* c = nullptr;
    std::uint8_t firstEvent = 0;
    QString error;
    int wake[2] = {-1, -1};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<ScreenChange> changes;

    void handle(xcb_generic_event_t* ev) {
        const int type = ev->response_type & 0x7f;
        ScreenChange change;
        // Stamped before the geometry request below, whose round trip would otherwise be added to
        // the time.
        change.atMs = nowMs();
        if (type == firstEvent) {
            const auto* d = reinterpret_cast<const NotifyEvent*>(ev);
            change.area = QRect(d->x, d->y, d->width, d->height);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
            change.mapped = true;
            // The window may be gone by now; then there is no reply, and the map is still recorded
            // with an empty area.
            if (xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr)) {
                change.area =
                    QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
                std::free(g);
            }
        } else {
            return;
        }
        // One thread stamps and appends, so the list stays in time order, which the binary search
        // in changesSince relies on.
        const std::lock_guard lock(mutex);
        changes.push_back(change);
    }

    void run() {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            // Drained before each poll, because waiting for a geometry reply can move events from
            // the socket into xcb's queue, where poll would not see them.
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
                handle(ev);
                std::free(ev);
            }
            if (xcb_connection_has_error(c)) return;
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
        }
    }
};

ScreenWatch::ScreenWatch() : state_(std::make_unique<State>()) {
    State& s = *state_;
    int screenNumber = 0;
    s.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(s.c)) {
        s.error = QStringLiteral("no X display (set DISPLAY, or run under xvfb-run)");
        return;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(s.c, &damageExtension);
    if (!damage || !damage->present) {
        s.error = QStringLiteral("the X server has no DAMAGE extension");
        return;
    }
    s.firstEvent = damage->first_event;
    QueryVersionRequest version{};
    version.clientMajor = 1;
    version.clientMinor = 1;
    const unsigned cookie = sendRequest(s.c, version, kDamageQueryVersion, false);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_wait_for_reply(s.c, cookie, &error));
    if (error) {
        std::free(error);
        s.error = QStringLiteral("the X server refused the DAMAGE version");
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s.c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    // Top-level maps, as the window manager or the program makes them.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(s.c, root, XCB_CW_EVENT_MASK, &mask);
    CreateRequest create{};
    create.damage = xcb_generate_id(s.c);
    create.drawable = root;
    create.level = kReportRawRectangles;
    (void)sendRequest(s.c, create, kDamageCreate, true);
    // Everything asked for is in place before the first stamp.
    std::free(xcb_get_input_focus_reply(s.c, xcb_get_input_focus(s.c), nullptr));
    if (pipe(s.wake) != 0) {
        s.error = QStringLiteral("no pipe");
        return;
    }
    // Started last, so the thread finds the connection, the event number and the pipe ready; an
    // earlier return leaves no thread, and ok() tells that from joinable().
    s.thread = std::thread([&s] { s.run(); });
}

ScreenWatch::~ScreenWatch() {
    State& s = *state_;
    if (s.thread.joinable()) {
        const char stop = 1;
        (void)!write(s.wake[1], &stop, 1);
        s.thread.join();
    }
    for (int fd : s.wake)
        if (fd >= 0) close(fd);
    if (s.c) xcb_disconnect(s.c);
}

bool ScreenWatch::ok() const {
    return state_->error.isEmpty() && state_->thread.joinable();
}

const QString& ScreenWatch::error() const {
    return state_->error;
}

std::vector<ScreenChange> ScreenWatch::changesSince(double fromMs) const {
    const std::lock_guard lock(state_->mutex);
    const auto& all = state_->changes;
    const auto first = std::lower_bound(all.begin(), all.end(), fromMs,
                                        [](const ScreenChange& c, double t) { return c.atMs < t; });
    return {first, all.end()};
}

// With drawings at 40, 90 and 500 ms after t0 and a quiet time of 200, the gap of 410 ends the
// first state, so ms is 90 and the drawing at 500 isn't counted. Nothing is kept between turns:
// each one works from the whole list since t0 again.
std::optional<FinishedPaint> waitForFinishedPaint(ScreenWatch& watch, double t0, const PaintRule& rule,
                                                  const std::function<void()>& pump) {
    for (;;) {
        pump();
        const double now = nowMs();
        const std::vector<ScreenChange> changes = watch.changesSince(t0);
        const auto start = std::find_if(changes.begin(), changes.end(), [&](const ScreenChange& c) {
            return rule.start == PaintRule::Start::NewWindow ? c.mapped : !c.mapped;
        });
        if (start != changes.end()) {
            const std::vector<QRect> animations = rule.animations ? rule.animations() : std::vector<QRect>{};
            FinishedPaint result;
            result.startMs = start->atMs - t0;
            // The first state ends at the first pause of quietMs between drawings: read off the
            // stamps, however late this thread gets to look (an in-process benchmark looks only
            // when the program's event loop lets it).
            std::optional<double> last;
            bool paused = false;
            for (auto c = start; c != changes.end() && !paused; ++c) {
                if (c->mapped || isCaret(*c)) continue;
                // Only a drawing wholly inside one area is left out; one that reaches past its
                // edge counts as the window's own.
                if (std::any_of(animations.begin(), animations.end(),
                                [&](const QRect& a) { return a.contains(c->area); })) {
                    ++result.animation;
                    continue;
                }
                if (last && c->atMs - *last >= rule.quietMs) {
                    paused = true;
                    break;
                }
                ++result.changes;
                last = c->atMs;
            }
            // Either a later drawing proves the pause or the time up to now does; with a map but
            // no drawing yet, last is empty and the wait goes on.
            if (last && (paused || now - *last >= rule.quietMs)) {
                result.ms = *last - t0;
                if (!qEnvironmentVariable("TORVANE_BENCH_TRACE").isEmpty()) {
                    for (const ScreenChange& c : changes)
                        std::fprintf(stderr, "  %8.1f ms %s %d,%d %dx%d\n", c.atMs - t0,
                                     c.mapped ? "map " : "draw", c.area.x(), c.area.y(), c.area.width(),
                                     c.area.height());
                    std::fprintf(stderr, "  finished at %.1f ms\n", result.ms);
                }
                return result;
            }
        }
        // Checked after the list has been read, so a paint that ended in time is still returned
        // when pump held the thread past the time-out.
        if (now - t0 > rule.timeoutMs) return std::nullopt;
    }
}

void waitForStillScreen(ScreenWatch& watch, double quietMs, const std::function<void()>& pump,
                        double timeoutMs) {
    const double begin = nowMs();
    for (;;) {
        pump();
        const double now = nowMs();
        const std::vector<ScreenChange> recent = watch.changesSince(now - quietMs);
        // Watches for a full quietMs of its own even if the screen was still before, and lets a
        // blinking caret pass as stillness.
        if (now - begin >= quietMs && std::all_of(recent.begin(), recent.end(), isCaret)) return;
        if (now - begin > timeoutMs) return;
    }
}

} // namespace windowbench
