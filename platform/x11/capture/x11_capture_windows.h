#pragma once

#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/imaging/pixel_box.h"

namespace platform::x11 {

class X11Connection;
struct X11CaptureExtensions;

// What a frame is composed of: the root's viewable top-level windows that are not the
// program's, bottom to top, each with a Render picture of its own contents, and the
// desktop background (the root's background pixmap, when a desktop tool names one, else
// the colour the screen shows where no window stands).
//
// With Composite the root's subwindows are redirected (automatic mode: the server still
// paints the screen), so every top-level keeps its contents in a pixmap of its own, named
// here. A top-level is the program's when its id lies in the program connection's range,
// or when a window of that range was reparented into it (a window manager's frame), or
// when one lies within it; not for an icon of the program's that a panel's tray embedded
// (XEmbed): the panel stays another program's window and shows. Damage on every other
// top-level, and the structure events of the root, count the changes that a frame would
// show: version() moves only with them, so the program's own drawing never makes a sample
// complete. Damage is reported as the bounding box of what was drawn since the last
// rearm(), so each change is also known by where it lies: changesSince() gives the boxes
// that a frame composed at a version must take again; a change of structure (a window
// mapped, moved, restacked, the background) counts as one of everything.
//
// A window with an alpha channel shows as the screen shows it: without a compositing
// manager the server copies its colour values into the screen, its alpha left out (a
// transparent pixel shows black), so its picture takes the same layout without alpha and
// hides what lies below; under a compositing manager (the owner of _NET_WM_CM_S<screen>)
// it blends with what lies below.
//
// Without Composite the screen itself is the source (root picture with its inferiors), and
// any damage to it counts.
//
// Main thread only. Windows vanish at any time: a request about a window that is gone
// fails on the server, its error is ignored, and the next change rebuilds the list.
class X11CaptureWindows {
public:
    struct Layer {
        xcb_window_t window = XCB_WINDOW_NONE;
        // The window's rectangle with its border, in root pixels.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        xcb_render_picture_t picture = XCB_NONE;
        // Its picture has no alpha: drawn over anything, it hides what lies below.
        bool opaque = false;
    };

    X11CaptureWindows(X11Connection& connection, const X11CaptureExtensions& extensions);
    X11CaptureWindows(const X11CaptureWindows&) = delete;
    X11CaptureWindows& operator=(const X11CaptureWindows&) = delete;
    ~X11CaptureWindows();

    // Counts changes that are not the program's.
    std::uint64_t version() const { return version_; }
    // Brings the list up to date after structure changes (a few pipelined round trips).
    void refresh();
    // Re-arms the damage reports met since the last call: later drawing reports again.
    void rearm();
    // The boxes of the root (pixels) that changed after `version`, as far as they are still
    // known; absent when everything may have (a structure change, or one no longer known).
    std::optional<std::vector<PixelBox>> changesSince(std::uint64_t version) const;

    bool composited() const { return composited_; }
    // Bottom to top; valid after refresh().
    const std::vector<Layer>& layers() const { return layers_; }
    // The desktop background's picture and its size; XCB_NONE when the root names none.
    xcb_render_picture_t background() const { return background_; }
    // Where no picture is named, the background's colour (0xRRGGBB): what the screen shows
    // where no window stands, the root's own colour or a compositing manager's fill, seen
    // when the list was last rebuilt with some of the screen free; black until then.
    std::uint32_t backgroundColour() const { return backgroundColour_; }
    // Without Composite: the root with its inferiors.
    xcb_render_picture_t screenPicture() const { return screenPicture_; }

private:
    struct Tracked {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        xcb_visualid_t visual = 0;
        bool program = false;
        bool stale = true;  // the pixmap must be named again
        xcb_pixmap_t pixmap = XCB_NONE;
        xcb_render_picture_t picture = XCB_NONE;
        bool opaque = false;
        xcb_damage_damage_t damage = XCB_NONE;
        bool damaged = false;
    };

    // One change, at the version it moved to; an empty box stands for everything.
    struct Change {
        std::uint64_t version = 0;
        PixelBox box;
    };

    void handle(const xcb_generic_event_t& event);
    void changed(xcb_window_t window);
    // Moves the version on for a change at this box of the root (empty: everything).
    void note(const PixelBox& box);
    bool ownedByProgram(xcb_window_t window) const;
    // For each top-level, whether one of the program's own windows lies within it.
    std::vector<bool> holdProgramWindows(const std::vector<xcb_window_t>& windows);
    // For each of the program's windows, whether it is one of its own (a window manager may
    // frame it) rather than an icon that a tray host embedded (XEmbed: it has _XEMBED_INFO).
    // Only its own make the window around them the program's: a panel holding the program's
    // tray icon is still the panel. A window that is gone is neither.
    std::vector<bool> ownWindows(const std::vector<xcb_window_t>& windows);
    // Makes the windows that the program's own were reparented into its frames.
    void takeProgramFrames();
    void release(Tracked& t);
    void refreshBackground();
    // Reads the background's colour at a pixel of the screen that none of `windows` covers.
    void seeBackgroundColour(const std::vector<PixelBox>& windows);
    // The top-levels holding a client that the window manager does not show now: one of
    // another desktop or hidden, which a compositing manager may keep mapped.
    std::unordered_set<xcb_window_t> topLevelsNotShown();

    X11Connection& connection_;
    const X11CaptureExtensions& extensions_;
    xcb_connection_t* c_;
    bool composited_ = false;
    std::uint64_t handler_ = 0;
    std::uint64_t version_ = 1;
    // The latest changes, oldest first; those at or before forgotten_ are no longer known.
    std::deque<Change> changes_;
    std::uint64_t forgotten_ = 1;
    bool treeDirty_ = true;
    bool backgroundDirty_ = true;
    std::unordered_map<xcb_window_t, Tracked> tracked_;
    std::unordered_map<xcb_damage_damage_t, xcb_window_t> damages_;
    // Top-levels that a program window of its own was reparented into.
    std::unordered_set<xcb_window_t> programFrames_;
    // Program windows reparented since the last refresh, with their new parents: frames, or
    // a tray host's windows around an icon.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> reparented_;
    std::vector<Layer> layers_;
    xcb_render_picture_t background_ = XCB_NONE;
    xcb_pixmap_t backgroundPixmap_ = XCB_NONE;
    std::uint32_t backgroundColour_ = 0;
    xcb_render_picture_t screenPicture_ = XCB_NONE;
    xcb_damage_damage_t screenDamage_ = XCB_NONE;
    bool screenDamaged_ = false;
    xcb_atom_t rootPixmapAtom_ = XCB_ATOM_NONE;
    xcb_atom_t setRootPixmapAtom_ = XCB_ATOM_NONE;
    xcb_atom_t currentDesktopAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xembedInfoAtom_ = XCB_ATOM_NONE;
    xcb_atom_t compositingManagerAtom_ = XCB_ATOM_NONE;  // _NET_WM_CM_S<screen>
    // A compositing manager shows the screen: it blends windows with alpha with what lies below.
    bool managerComposites_ = false;
};

}  // namespace platform::x11
