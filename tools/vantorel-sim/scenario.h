#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/value.h"
#include "platform/desktop/system_info.h"
#include "platform/sim/desktop_picture.h"
#include "platform/sim/sim_desktop.h"

namespace vantorel::sim {

// The statements of a scenario (docs/scenarios.md), parsed.
namespace stmt {

// ---- Desktop ----
struct Screen {
    platform::sim::ScreenSetup setup;
};
struct Unplug {
    std::uint32_t id = 0;
};
struct MainScreen {
    std::optional<std::uint32_t> id;  // absent: none
};
struct MenuBar {
    std::optional<double> height;  // absent: no menu bar
};
struct System {
    platform::OperatingSystemVersion version;
};
struct Permission {
    bool granted = true;
};
struct Spaces {
    int count = 1;
    int current = 1;
};
struct Space {
    int space = 1;
};
struct Desktop {
    std::uint32_t screen = 0;
    platform::sim::DesktopPicture picture;
};
struct Defaults {
    std::string key;
    platform::Value value;
};
struct LoginItem {
    platform::sim::LoginItemFailure failure = platform::sim::LoginItemFailure::None;
};
struct Restart {};

// ---- Applications and windows ----
struct App {
    platform::sim::AppSetup setup;
};
struct Terminate {
    std::int32_t pid = 0;
};
struct Front {
    std::int32_t pid = 0;
};
struct Window {
    platform::sim::WindowSetup setup;
};
struct Close {
    std::uint32_t id = 0;
};
struct Raise {
    std::uint32_t id = 0;
};
struct Bounds {
    std::uint32_t id = 0;
    platform::Rect bounds;
};

// ---- The user ----
struct PointerAt {
    platform::Point point;
};
// move x,y over D (relative = false) or push dx,dy over D (relative = true).
struct Move {
    platform::Point point;
    bool relative = false;
    double seconds = 0;
};
struct Button {
    enum class Kind { Down, Up, Click };
    Kind kind = Kind::Click;
};
struct StatusBar {};
struct Panel {
    enum class Action { Toggle, Slide, Step, Press, Type, Close };
    Action action = Action::Close;
    std::string label;
    double number = 0;  // slide's value, step's +1 / -1
    std::string text;   // type's text
};

// ---- Looking ----
struct DumpStatic {
    std::vector<std::string> fields;
};
struct DumpDefaults {};
struct DumpWindows {};
struct DumpFront {};
struct DumpWarps {};
// The desktop itself, for checking the set-up statements.
struct DumpPointer {};
struct DumpScreens {};
struct DumpRunning {};
struct DumpDesktop {};
struct DumpSystem {};
// Fields of the program's record of the display with that display id.
struct DumpDisplay {
    std::uint32_t id = 0;
    std::vector<std::string> fields;
};
// The window model's records of the display with that display id.
struct DumpApps {
    std::uint32_t id = 0;
};
// The preview scene's camera.
struct DumpCamera {};
struct DumpStatusBar {};
// The strip of cards of the preview scene.
struct DumpStrip {};
struct Snapshot {
    std::string name;
};

}  // namespace stmt

using Statement =
    std::variant<stmt::Screen, stmt::Unplug, stmt::MainScreen, stmt::MenuBar, stmt::System, stmt::Permission,
                 stmt::Spaces, stmt::Space, stmt::Desktop, stmt::Defaults, stmt::LoginItem, stmt::Restart,
                 stmt::App, stmt::Terminate, stmt::Front, stmt::Window, stmt::Close, stmt::Raise,
                 stmt::Bounds, stmt::PointerAt, stmt::Move, stmt::Button, stmt::StatusBar, stmt::Panel,
                 stmt::DumpStatic, stmt::DumpDefaults, stmt::DumpWindows, stmt::DumpFront, stmt::DumpWarps,
                 stmt::DumpPointer, stmt::DumpScreens, stmt::DumpRunning, stmt::DumpDesktop, stmt::DumpSystem,
                 stmt::DumpDisplay, stmt::DumpApps, stmt::DumpCamera, stmt::DumpStatusBar, stmt::DumpStrip,
                 stmt::Snapshot>;

struct Step {
    int line = 0;
    // When it runs, as time since the program started; absent for the set-up before the start.
    std::optional<platform::Duration> at;
    Statement statement;
};

struct Scenario {
    std::string fileName;
    std::vector<Step> steps;  // set-up first, then in time order
    platform::Duration end{};
    int endLine = 0;
};

}  // namespace vantorel::sim
