#pragma once

#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/desktop/application.h"
#include "platform/desktop/status_bar.h"
#include "platform/sim/sim_desktop.h"
#include "tools/vantorel-sim/scenario.h"

namespace vantorel {
class DisplaysManager;
}

namespace vantorel::sim {

// The lines of each dump (docs/scenarios.md). Values print as the shortest number that reads
// back, true/false, none for an absent value, texts in double quotes.
std::string dumpStatic(const std::vector<std::string>& fields);
// "dump defaults", then "KEY TYPE VALUE" for every key, sorted; a key with blanks is quoted.
std::vector<std::string> dumpDefaults(const platform::Dictionary& contents);
// "dump windows", then one line per entry of the window list, front to back.
std::vector<std::string> dumpWindows(const platform::List& windowList);
std::string dumpFront(const platform::sim::SimDesktop& desktop);
std::string dumpWarps(const platform::sim::SimDesktop& desktop);
// "dump pointer x,y button=up|down cursor=shown|hidden"
std::string dumpPointer(const platform::sim::SimDesktop& desktop);
// "dump screens", then one line per connected screen in order.
std::vector<std::string> dumpScreens(const platform::sim::SimDesktop& desktop);
// "dump running", then one line per running application in launch order.
std::vector<std::string> dumpRunning(const platform::sim::SimDesktop& desktop);
// "dump desktop", then each connected screen's desktop-picture address.
std::vector<std::string> dumpDesktopPictures(const platform::sim::SimDesktop& desktop);
// "dump system ..." with the system's settings and the Spaces.
std::string dumpSystem(const platform::sim::SimDesktop& desktop);

// "dump display N FIELD=VALUE ..." for the program's record of the display with id N, or
// "dump display N none" when it has none.
std::string dumpDisplay(const std::shared_ptr<DisplaysManager>& manager, const stmt::DumpDisplay& dump);

// "dump apps N", then per application record of the display with id N, most recently
// credited first, `app pid=P title="..." avgTime=T windows=ID,...` and one line per window
// of it, most recently credited first: `window id=N title="..." avgSelect=S spaceId=I
// missingFor=M stillExisting=B inUsing=B lastPreview=WxH|none avgPixel=#rrggbb`.
// "dump apps N none" when the program has no record of that display.
std::vector<std::string> dumpApps(const std::shared_ptr<DisplaysManager>& manager, std::uint32_t id);

// "dump strip", then one line per card group of the strip in strip order:
// `group key="..." cards=K x=... y=...` (the group's place in scene units); "dump strip none"
// before the strip was first built.
std::vector<std::string> dumpStrip(const std::shared_ptr<DisplaysManager>& manager);
// "dump camera x=... y=... z=..." for the preview scene's camera, or "dump camera none".
std::string dumpCamera(const std::shared_ptr<DisplaysManager>& manager);
// The preview scene as it is rendered now; null when the program has no preview yet.
platform::ImageRef renderPreviewScene(const std::shared_ptr<DisplaysManager>& manager);

// "dump statusbar items=N policy=..." and a line for each item in the status bar, oldest
// first: its length, image, image scaling, action and the mouse events it is sent on.
std::vector<std::string> dumpStatusBar(const platform::StatusBar& bar, platform::ActivationPolicy policy);

// A value of the defaults store as `dump defaults` prints it.
std::string showDefaultsValue(const platform::Value& v);

}  // namespace vantorel::sim
