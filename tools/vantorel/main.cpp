// vantorel: the program on the X11 desktop it is started on.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/runloop/threading_mode.h"
#include "platform/x11/x11_platform.h"
#include "src/app/vantorel_app.h"
#include "src/config/static.h"

namespace {

constexpr const char* kUsage =
    "usage: vantorel [--help | --version]\n"
    "\n"
    "Runs Vantorel on the X11 display named by DISPLAY: push the pointer against a free edge\n"
    "of a screen to bring out the strip of its windows.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY          the X11 display to run on (required; Wayland sessions need XWayland)\n"
    "  VANTOREL_SCALE   points to pixels, overriding the scale read from Xft.dpi\n"
    "  XDG_CONFIG_HOME  where the settings are kept (vantorel/defaults; default ~/.config)\n"
    "\n"
    "See vantorel(1).\n";

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-V") {
            // The version as the settings popup shows it ("v1.4.2 b31"), from the same
            // constants the program's bundle is made of.
            std::printf("vantorel v%s b%s\n", platform::x11::X11Platform::kShortVersion,
                        platform::x11::X11Platform::kBuildVersion);
            return 0;
        }
        std::fprintf(stderr, "vantorel: unknown argument \"%s\" (try --help)\n", argv[i]);
        return 2;
    }
    if (!set("DISPLAY")) {
        if (set("WAYLAND_DISPLAY"))
            std::fputs(
                "vantorel: this is a Wayland session without an X11 display; Vantorel runs on X11 only\n",
                stderr);
        else
            std::fputs("vantorel: no X11 display (DISPLAY is not set)\n", stderr);
        return 2;
    }
    // A server that drops the connection makes the next write to its socket raise SIGPIPE,
    // which would end the program without a word; ignored, the write fails and the lost
    // connection is reported. Started programs get the default disposition back.
    ::signal(SIGPIPE, SIG_IGN);
    // The capture's fetch and conversion, the desktop picture's image work and the reading of
    // the desktop's settings run on threads of their own, so that the pointer tick never waits
    // behind them. Set before anything makes a
    // queue (a queue keeps the mode it was made in) and put back after the platform is gone,
    // which joins the pool.
    platform::ScopedThreadingMode threads(platform::ThreadingMode::RealThreads);
    try {
        // Resources beside the installed program, else the source tree's for a build folder.
        platform::x11::X11Platform desktop(nullptr, std::string(VANTOREL_BUILD_RESOURCES_DIR));
        vantorel::Static::resetForNewProcess();
        const auto opened = vantorel::launchVantorel();
        desktop.loop().run();
    } catch (const platform::x11::X11AlreadyRunning& e) {
        // Not a failure: what was asked for (Vantorel on this display) is there.
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        return 0;
    } catch (const platform::x11::X11Error& e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        return 1;
    }
    return 0;
}
