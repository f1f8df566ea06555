// Drawing the program's shown windows when something in them changed, and how often.
//
// A window is drawn again when it reported a change: the program changed the window (the
// sync draws it), a view of it said that it shows something else (needsDisplay), the server
// exposed it, or its content sees by itself that it changed since it was drawn (a scene that
// moved), which is asked each time the loop is about to wait, after everything that turn did.
// Content that cannot tell what changed (views that draw whole) is drawn at the fast rate for
// a moment after input and otherwise once a second, as nobody may report its changes.
//
// The pace: a draw starts no sooner than the frame interval after the one before, nor before
// as long as the last one took has passed since it ended, so that drawing never takes more
// than half of the main thread however slow it is. A change that comes sooner waits for a
// timer that only wakes the loop; the draw follows when the loop is about to wait again.
#include <algorithm>

#include "platform/imaging/bitmap_context.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/x11_window_surface.h"
#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

namespace {

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

void X11WindowSystem::draw(Record& r) {
    // A window the program took off the screen is not drawn in the moment before it is
    // unmapped: its views have let go of what they drew with.
    if (!r.mapped || !r.wanted || !r.surface) return;
    bool whole = false;
    BitmapContext* canvas = r.surface->canvas(r.placed.width, r.placed.height, whole);
    if (!canvas) return;
    r.surface->present(*canvas, r.window->redraw(*canvas, scale(), whole));
    r.needsDraw = false;
}

std::size_t X11WindowSystem::canvasBytes() const {
    std::size_t bytes = 0;
    for (const auto& [id, r] : records_)
        if (r.surface) bytes += r.surface->canvasBytes();
    return bytes;
}

void X11WindowSystem::needsDisplay(Window& window) {
    Record* r = find(window);
    if (r && r->mapped) r->needsDraw = true;
}

void X11WindowSystem::inputArrived() { inputAt_ = std::chrono::steady_clock::now(); }

bool X11WindowSystem::drawChanged() {
    if (connection_.isLost()) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const bool burst = now < inputAt_ + kInputBurst;
    const bool quiet = now >= quietDrawAt_;
    // The content changes only in the loop's items and the handlers of the server's events:
    // with neither since the last look there is nothing new to see.
    RunLoop* loop = RunLoop::mainIfInstalled();
    const std::uint64_t items = loop ? loop->itemsRun() : 0;
    const bool look = items != itemsLooked_ || eventsSinceLook_;
    itemsLooked_ = items;
    eventsSinceLook_ = false;
    bool pending = false, untold = false;
    for (auto& [id, r] : records_) {
        if (!r.mapped || !r.wanted || !r.surface) continue;
        if (r.window->contentTellsChanges()) {
            if (look && !r.needsDraw && r.window->contentChangedSinceDrawn()) r.needsDraw = true;
        } else {
            untold = true;
            if (burst || quiet) r.needsDraw = true;
        }
        pending = pending || r.needsDraw;
    }
    if (quiet && untold) quietDrawAt_ = now + seconds(kQuietRedrawInterval);
    bool drew = false;
    if (pending && now >= nextDrawAt_) {
        for (auto& [id, r] : records_)
            if (r.needsDraw) draw(r);
        const Clock::time_point end = Clock::now();
        const Clock::duration took = end - now;
        nextDrawAt_ = std::max(now + seconds(kRedrawInterval), end + took);
        drew = true;
        pending = false;
    }
    // Woken again for what waits: a change held back by the pace, the fast rate while input
    // lasts, the quiet rate otherwise.
    std::optional<Clock::time_point> wake;
    if (pending) wake = nextDrawAt_;
    if (untold)
        wake = std::min(wake.value_or(Clock::time_point::max()),
                        burst ? std::max(nextDrawAt_, now) : quietDrawAt_);
    scheduleWake(wake);
    return drew;
}

void X11WindowSystem::scheduleWake(std::optional<std::chrono::steady_clock::time_point> at) {
    const bool pending = wakeTimer_ && wakeTimer_->isValid();
    if (pending && at && wakeAt_ <= *at) return;
    if (wakeTimer_) wakeTimer_->invalidate();
    wakeTimer_.reset();
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!at || !loop) return;
    wakeAt_ = *at;
    const double wait = std::chrono::duration<double>(*at - std::chrono::steady_clock::now()).count();
    // The timer only wakes the loop: the draw follows when the loop is about to wait again.
    wakeTimer_ = loop->scheduleTimer(std::max(wait, 0.0), false,
                                     [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
                                         if (auto self = weak.lock()) (*self)->wakeTimer_.reset();
                                     });
}

}  // namespace platform::x11
