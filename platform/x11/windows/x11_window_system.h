#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/pointer_delivery.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/desktop/x11_layout.h"
#include "platform/x11/windows/x11_press_watch.h"

namespace platform {
class BitmapContext;
}  // namespace platform

namespace platform::ui {
class PlatformView;
class TextFieldView;
}  // namespace platform::ui

namespace platform::x11 {

class X11Connection;
class X11Cursors;
class X11Keyboard;
class X11ScreenList;
class X11WindowSurface;

// The program's windows as X windows on the program's connection. A window's number is its
// X window id, so the window list names it by the same number; it is made with the window.
//
// Kinds, decided each time the window is shown:
// - A window above the menu bar's level (the overlay) and every panel (the settings popup,
//   the notices) is override-redirect: no window manager frames, decorates, tiles or places
//   it; it lies above every managed window and dock (raised again when another client's
//   window comes to lie over it, but never above an override-redirect window that covers
//   its monitor: a screen locker's), panels above the other windows of the program, and it takes the
//   keyboard focus directly (SetInputFocus). While a panel is the key window the program
//   hears of every press on the server, so that a click outside it closes it, as X pop-ups
//   close, without holding the pointer (x11_panel_presses.cpp).
// - While the screen is locked (setScreenLocked) no window of the program is mapped: one that
//   is to show then waits until the lock ends. One shown when a lock starts stays under the
//   locker's window: raising never passes it.
// - A window without area (the Space placeholders) marks a desktop: it is never mapped, so no
//   window manager sees it or gives it the focus; it belongs to the desktop that was current
//   when it was first shown and is listed in the window list while that desktop is current
//   (desktopMarks). Ordering it front or making it key while the program is active asks the
//   window manager for its desktop (x11_desktop_marks.cpp).
// - Any other window is not shown at all (the application's window before it becomes the
//   overlay): the program shows no window that a window manager would take on, frame, tile
//   among the user's windows or give the focus.
//
// The X side follows the program's changes once per turn of the main loop, so the changes made
// together (shown, then restyled) reach the server as one. Shown windows are drawn through the
// window's own picture, kept in a canvas per window and drawn again only when something in it
// reported a change, and only where it changed (Window::redraw): the overlay when its scene
// moved, a panel when its views said so; at most 30 times a second (see
// x11_redraw_pacing.cpp). Only the changed parts are sent; an exposed window is sent whole at
// once.
//
// Focus: making a window key focuses it. When
// the focus goes to another program's window, the key and main windows resign and the windows
// that hide on deactivation leave the screen until the program is active again. Handing the
// focus back (deactivate) gives it to the window that had it before the program took it.
//
// Mouse: a left press goes to the deepest view under the pointer in the window it hit; the
// release goes to the view that took the press; motion enters and leaves hover-tracking views.
//
// One concern a file: the records, ordering and the X side's sync here
// (x11_window_system.cpp); the X windows and their hints, activation, focus and stacking,
// drawing and its pace, and the events' routing each in the file named in the sections below.
class X11WindowSystem final : public WindowSystem {
public:
    // The shortest time between two draws.
    static constexpr double kRedrawInterval = 1.0 / 30;
    // How often content that cannot tell its changes is drawn, and for how long after an
    // input event it is drawn at the fast rate instead.
    static constexpr double kQuietRedrawInterval = 1.0;
    static constexpr std::chrono::milliseconds kInputBurst{750};
    // A window held back by a lock looks again this often whether the lock ended.
    static constexpr double kLockRetry = 0.25;
    // The system's window-background colour (a light grey).
    static constexpr Color kWindowBackground{0.925, 0.925, 0.925, 1};
    // WM_CLASS of the program's windows: the instance and the class name.
    static constexpr char kWindowClass[] = "vantorel\0Vantorel";

    // `screens` maps points to pixels; `cursors` and `keyboard` may be null.
    X11WindowSystem(X11Connection& connection, const X11ScreenList& screens, X11Cursors* cursors,
                    X11Keyboard* keyboard);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    std::optional<Color> windowBackgroundColor() const override { return kWindowBackground; }
    WindowRef keyWindow() const override { return strong(key_); }
    WindowRef mainWindow() const override { return strong(main_); }
    std::vector<WindowRef> orderedWindows() const override;

    std::uint32_t join(Window& window) override;
    void leave(Window& window) override;
    void orderFront(Window& window) override;
    void orderBack(Window& window) override;
    void orderOut(Window& window) override;
    void makeKey(Window& window) override;
    void close(Window& window) override;
    void changed(Window& window) override;
    void needsDisplay(Window& window) override;

    // ---- The program's activation (its Application object) ----
    void activateProgram();
    // Gives the focus back to the window that had it before the program took it.
    void deactivateProgram();
    bool programActive() const { return active_; }
    // Tells whether a screen locker is up now (one round trip at most): asked before a window
    // is mapped. Unset: the screen is never locked.
    void setScreenLocked(std::function<bool()> locked) { screenLocked_ = std::move(locked); }

    // Brings the X side in line now instead of at the end of this turn of the loop.
    void syncNow();
    // The shown windows that no window manager manages (the overlay), front to back, for the
    // window list.
    std::vector<xcb_window_t> unmanagedWindows() const;
    // True for a window made on this connection (its id lies in the connection's id range).
    bool ownsWindow(xcb_window_t window) const;
    // The windows that mark a desktop, as the window list shows them.
    std::vector<ClientInfo> desktopMarks() const;
    // The bytes of the canvases kept with the shown windows' pictures (none for a window that
    // is not mapped); for tests and figures.
    std::size_t canvasBytes() const;

private:
    struct Record {
        Window* window = nullptr;
        xcb_window_t id = 0;
        WindowRef retained;   // held while ordered in, as the system keeps a shown window
        bool wanted = false;  // the program has it ordered in
        bool mapped = false;
        bool raise = false;
        bool lower = false;
        bool focus = false;
        bool hiddenByDeactivation = false;
        bool mark = false;  // shown as the mark of its desktop, never mapped
        std::optional<std::uint32_t> desktop;
        PixelRect placed{};
        // Puts the window's picture, which it keeps in its canvas as last drawn (redrawn
        // where it changed).
        std::unique_ptr<X11WindowSurface> surface;
        bool needsDraw = false;  // something in it reported a change since it was drawn
    };

    Record* find(const Window& w);
    Record* find(xcb_window_t id);
    PixelRect pixelsOf(const Window& w) const;
    double scale() const;
    void orderIn(Window& w, bool front);
    void scheduleSync();
    void sync();
    void syncRecord(Record& r);
    // Whether the screen is locked, asked once per sync; a sync is due again a little later.
    bool lockedNow();

    // ---- The X windows and their hints (x11_window_hints.cpp) ----
    // A new X window with the program's class and process, not yet mapped.
    xcb_window_t createWindow(const PixelRect& placed);
    // Moves and sizes an X window to root pixels.
    void place(xcb_window_t window, const PixelRect& target);
    void mapRecord(Record& r, const PixelRect& target);
    void unmapRecord(Record& r);
    void applyTitle(Record& r);
    // The desktop a window is shown on: every desktop, else the one it was first shown on.
    void settleDesktop(Record& r);

    // ---- The desktop marks (x11_desktop_marks.cpp) ----
    static bool marksADesktop(const Window& w);
    void syncMark(Record& r);

    // ---- Activation, focus and stacking (x11_window_focus.cpp) ----
    void focusRecord(Record& r);
    void showDesktopOf(const Record& r);
    void keepAboveEverything();
    // Puts an override-redirect window above every other window but a screen locker's.
    void raiseAboveOthers(Record& r);
    void checkFocus();
    void focusLeftProgram();
    std::optional<xcb_window_t> inputFocus() const;
    // Another program's window that is active or holds the focus now.
    std::optional<xcb_window_t> othersFocus() const;
    void queueFocusCheck();
    // Gives the focus to the window the program asked to activate once the window manager
    // names it active, where nothing (or a window of the program) holds the focus.
    void focusActivatedWindow();
    // Activates another program's window (none: the focus goes to the pointer's window).
    void handFocusTo(xcb_window_t window);

    // ---- Clicks outside a panel (x11_panel_presses.cpp) ----
    // A panel ordered in (and with `shown`, mapped) is the key window of the active program.
    bool panelIsKey(bool shown) const;
    // Hears of presses while a panel is the key window, and only then: from before the
    // panel is mapped, so that no press the user makes once it shows goes unheard.
    void updatePressWatch();
    // A press somewhere on the server: outside every window of the program, it turns the
    // program away.
    void pressedSomewhere();
    // A press outside every window of the program, at root pixels.
    void clickedOutside(int x, int y);
    // Another program's window under a root pixel, front-most first; none for the bare
    // desktop or a dock.
    xcb_window_t clientAt(int x, int y);
    // A key press that closes the key panel (Escape, when no text is being edited).
    bool closesPanel(const xcb_key_press_event_t& event);

    // ---- Drawing and its pace (x11_redraw_pacing.cpp) ----
    void draw(Record& r);
    void inputArrived();
    // Draws the windows that changed, as the pace allows; run each time the loop is about to
    // wait. True when it drew.
    bool drawChanged();
    // The loop wakes at `at` (none: no wake is needed).
    void scheduleWake(std::optional<std::chrono::steady_clock::time_point> at);

    // ---- The server's events routed to the windows and views (x11_window_input.cpp) ----
    void handleEvent(const xcb_generic_event_t& event);
    Point inContent(Record& r, int x, int y) const;
    void buttonEvent(Record& r, bool down, int x, int y, std::uint8_t button);
    void motionEvent(Record& r, int x, int y);
    std::shared_ptr<ui::PlatformView> viewAt(Record& r, int x, int y);

    X11Connection& connection_;
    const X11ScreenList& screens_;
    X11Cursors* cursors_;
    X11Keyboard* keyboard_;
    std::uint64_t handler_ = 0;
    std::map<xcb_window_t, Record> records_;
    std::vector<xcb_window_t> stacking_;  // shown windows, front to back
    Window* key_ = nullptr;
    Window* main_ = nullptr;
    bool active_ = false;
    xcb_window_t focusBefore_ = XCB_WINDOW_NONE;  // another program's window
    bool syncQueued_ = false;
    bool focusCheckQueued_ = false;
    std::chrono::steady_clock::time_point focusAskedAt_{};
    X11PressWatch presses_;
    std::function<bool()> screenLocked_;
    std::optional<bool> lockedThisSync_;
    bool lockRetryQueued_ = false;
    std::uint64_t beforeWait_ = 0;
    std::uint64_t itemsLooked_ = 0;  // the loop's items run when drawChanged last looked
    bool eventsSinceLook_ = true;
    TimerRef wakeTimer_;
    std::chrono::steady_clock::time_point wakeAt_{};
    std::chrono::steady_clock::time_point nextDrawAt_{};   // the pace allows a draw from then
    std::chrono::steady_clock::time_point quietDrawAt_{};  // content that cannot tell is drawn then
    std::chrono::steady_clock::time_point inputAt_{};
    std::shared_ptr<X11WindowSystem*> self_;
    ui::PointerDelivery delivery_;
    std::vector<std::weak_ptr<ui::PlatformView>> hovered_;
};

}  // namespace platform::x11
