/*
 * Splits the sources: the last resort stays in an answerer used on the caller's thread, and
 * everything else goes to a shared reader run on a serial queue. The queued task holds the state
 * and the reader by shared pointer, so a reading still running when this object is destroyed
 * writes into state that is still alive.
 */
#include "platform/xdg/kept_desktop_picture.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/runloop/serial_queue.h"
#include "platform/runloop/threading_mode.h"

namespace platform::xdg {

namespace {

// Every other source keeps its default, so this answerer can only fall back on the last resort.
XdgDesktopPicture::Sources onlyTheLastResort(XdgDesktopPicture::Fallback lastResort) {
    XdgDesktopPicture::Sources sources;
    sources.lastResort = std::move(lastResort);
    return sources;
}

}  // namespace

struct KeptDesktopPicture::State {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<XdgDesktopPicture::Reading> latest;
    bool reading = false;  // a reading is asked for or under way
};

// std::exchange leaves the reader's copy of the sources without a last resort.
KeptDesktopPicture::KeptDesktopPicture(XdgDesktopPicture::Sources sources)
    : answerer_(onlyTheLastResort(std::exchange(sources.lastResort, nullptr))),
      reader_(std::make_shared<const XdgDesktopPicture>(std::move(sources))),
      state_(std::make_shared<State>()) {
    // Without threads of their own (tests), queues run on the main loop: each answer reads
    // for itself then.
    if (threadingMode() != ThreadingMode::RealThreads) return;
    queue_ = std::make_shared<SerialQueue>("desktop settings");
    readAgain();
}

KeptDesktopPicture::~KeptDesktopPicture() = default;

std::optional<std::string> KeptDesktopPicture::pictureURL(std::size_t monitorIndex) {
    if (!queue_) return answerer_.pictureURL(reader_->read(), monitorIndex);
    XdgDesktopPicture::Reading reading;
    {
        std::unique_lock lock(state_->mutex);
        // Blocks only until the first reading is stored; `latest` is never cleared, so later calls
        // return at once with the previous reading.
        state_->done.wait(lock, [&] { return state_->latest.has_value(); });
        reading = *state_->latest;
    }
    readAgain();
    return answerer_.pictureURL(reading, monitorIndex);
}

void KeptDesktopPicture::readAgain() {
    {
        std::lock_guard lock(state_->mutex);
        // A reading that is asked for or running will store a newer result anyway, so a second one
        // is not queued.
        if (state_->reading) return;
        state_->reading = true;
    }
    queue_->async([state = state_, reader = reader_] {
        XdgDesktopPicture::Reading reading = reader->read();
        std::lock_guard lock(state->mutex);
        state->latest = std::move(reading);
        state->reading = false;
        state->done.notify_all();
    });
}

}  // namespace platform::xdg
