#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/xdg/xdg_desktop_picture.h"

namespace platform {
class SerialQueue;
}

namespace platform::xdg {

// The desktop picture's address, answered at once from a reading kept off the calling
// thread. The desktop's settings and the feh script (XdgDesktopPicture::read, which runs
// `gsettings` and may take seconds) are read on a queue of their own: once at start and
// again after each answer, so that an answer gives what the desktop said at the answer
// before, at the latest. Only an answer asked for before the first reading is done waits
// for it, so the first answer is the desktop's own. The last resort is asked on the calling
// thread, as each answer needs it. Made while queues have no threads of their own (tests),
// each answer reads for itself.
class KeptDesktopPicture {
public:
    explicit KeptDesktopPicture(XdgDesktopPicture::Sources sources);
    ~KeptDesktopPicture();
    KeptDesktopPicture(const KeptDesktopPicture&) = delete;
    KeptDesktopPicture& operator=(const KeptDesktopPicture&) = delete;

    // As XdgDesktopPicture::pictureURL, from the latest reading; then reads again.
    std::optional<std::string> pictureURL(std::size_t monitorIndex = 0);

private:
    struct State;
    // Asks the queue for a new reading, unless one is asked for or under way.
    void readAgain();

    XdgDesktopPicture answerer_;                       // the last resort alone
    std::shared_ptr<const XdgDesktopPicture> reader_;  // the rest, without the last resort
    std::shared_ptr<State> state_;
    std::shared_ptr<SerialQueue> queue_;  // none without threads of their own
};

}  // namespace platform::xdg
