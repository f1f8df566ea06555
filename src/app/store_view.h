#pragma once

#include <cstdint>
#include <memory>

namespace vantorel {

class ScreenRecorder;

// The status-bar controller: owner of the screen recorder and stylist of the overlay
// window. The status-bar item, the window styling and the settings popup come with it;
// for now it holds the recorder and counts the restyle requests.
class StoreView {
public:
    // Restyles the overlay window and moves it to the current display's origin.
    void configureWindow() { ++configureWindowRuns; }

    // May be absent.
    std::shared_ptr<ScreenRecorder> screenRecorder;

    std::uint64_t configureWindowRuns = 0;
};

}  // namespace vantorel
