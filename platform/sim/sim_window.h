#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/sim/sim_running_application.h"

namespace platform::sim {

// A window as a scenario opens it. Title and owner name have three states: given, absent
// (notitle / noowner) or, when neither is said, the default (an empty title; the owning
// application's name).
struct WindowSetup {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rect bounds{};  // window-list space: top-left origin of the primary screen, y downwards
    std::optional<std::string> title{};
    bool noTitle = false;
    std::optional<std::string> owner{};
    bool noOwner = false;
    int layer = 0;
    // The Space it shows on; absent: the current Space. allSpaces shows it on every Space.
    std::optional<int> space{};
    bool allSpaces = false;
    std::optional<Rgb> color{};  // default: picked from the id
    bool offscreen = false;
};

// An open window of the simulated desktop.
struct SimWindow {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rect bounds{};
    std::optional<std::string> title{};
    std::optional<std::string> owner{};
    int layer = 0;
    std::optional<int> space{};  // absent: every Space
    Rgb color{};
    bool offscreen = false;

    bool showsOn(int currentSpace) const { return !space || *space == currentSpace; }
};

}  // namespace platform::sim
