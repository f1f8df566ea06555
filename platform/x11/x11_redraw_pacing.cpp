// Drawing the program's shown windows, and how often.
#include <algorithm>
#include <chrono>

#include "platform/imaging/bitmap_context.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_surface.h"
#include "platform/x11/x11_window_system.h"

namespace platform::x11 {

void X11WindowSystem::draw(Record& r) {
    if (!r.mapped || !r.surface) return;
    bool whole = false;
    if (!r.canvas || r.canvas->width() != r.placed.width || r.canvas->height() != r.placed.height) {
        r.canvas = BitmapContext::create(r.placed.width, r.placed.height);
        whole = true;
    }
    if (!r.canvas) return;
    r.surface->present(*r.canvas, r.window->redraw(*r.canvas, scale(), whole));
}

void X11WindowSystem::redrawAll() {
    if (connection_.isLost()) return;
    for (auto& [id, r] : records_) draw(r);
}

void X11WindowSystem::updateRedrawTimer() {
    bool any = false;
    bool fast = std::chrono::steady_clock::now() < inputAt_ + kInputBurst;
    for (const auto& [id, r] : records_) {
        if (!r.mapped) continue;
        any = true;
        fast = fast || r.overrideRedirect;
    }
    const double interval = !any ? 0 : fast ? kRedrawInterval : kQuietRedrawInterval;
    const bool pending = redrawTimer_ && redrawTimer_->isValid();
    // A pending draw at the same rate stands; a faster rate starts at once.
    if (interval != 0 && pending && interval >= redrawInterval_) return;
    if (redrawTimer_) redrawTimer_->invalidate();
    redrawTimer_.reset();
    redrawInterval_ = interval;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (interval == 0 || !loop) return;
    // The next draw waits at least as long as the last one took, so that drawing never takes
    // more than half of the main thread however slow it is.
    const double wait = std::max(interval, lastDrawSeconds_);
    redrawTimer_ = loop->scheduleTimer(wait, false, [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
        if (auto self = weak.lock()) {
            X11WindowSystem& windows = **self;
            const auto start = std::chrono::steady_clock::now();
            windows.redrawAll();
            windows.lastDrawSeconds_ =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            windows.redrawTimer_.reset();
            windows.updateRedrawTimer();
        }
    });
}

void X11WindowSystem::inputArrived() {
    inputAt_ = std::chrono::steady_clock::now();
    updateRedrawTimer();
}

}  // namespace platform::x11
