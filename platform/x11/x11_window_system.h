#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/pointer_delivery.h"
#include "platform/x11/x11_layout.h"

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
// X window id, so the window list names it by the same number. It is made with the window,
// and made anew when a window that was managed is to be shown above everything: the window
// manager may still hold the old X window, or take it on from a map request it has not
// handled yet, and map it into its frame.
//
// Kinds, decided each time the window is shown:
// - A window above the menu bar's level that is not a panel (the overlay) is override-redirect:
//   the window manager leaves it alone, it lies above every managed window and panel (raised
//   again when another client's window comes to lie over it, but never above an
//   override-redirect window that covers its monitor: a screen locker's), and it takes the
//   keyboard focus directly (SetInputFocus).
// - Panels are managed top-level windows without decorations (the program draws its own),
//   typed as utility windows (a utility style), pop-up menus (at the pop-up level) or dialogs,
//   kept above normal windows when floating, placed where the program puts them.
// - Other windows are managed normal windows. One without area (the Space placeholders) is
//   1 x 1 pixel with an empty shape: nothing of it is ever seen or clicked, it is left out of
//   taskbars and pagers, and it stays on the desktop that was current when it was first shown.
//
// The X side follows the program's changes once per turn of the main loop, so the changes made
// together (shown, then restyled) reach the server as one. Shown windows are drawn through the
// window's own picture, kept in a canvas per window and drawn again only where it changed
// (Window::redraw): the overlay (whose scene follows the pointer) and, for a moment after the
// user pressed, moved or typed over them, every window at 30 Hz; otherwise once a second.
// Only the changed parts are sent; an exposed window is sent whole at once.
//
// Focus: making a window key focuses it (a managed window through the window manager). When
// the focus goes to another program's window, the key and main windows resign and the windows
// that hide on deactivation leave the screen until the program is active again. Handing the
// focus back (deactivate) gives it to the window that had it before the program took it.
//
// Mouse: a left press goes to the deepest view under the pointer in the window it hit; the
// release goes to the view that took the press; motion enters and leaves hover-tracking views.
class X11WindowSystem final : public WindowSystem {
public:
    static constexpr double kRedrawInterval = 1.0 / 30;
    static constexpr double kQuietRedrawInterval = 1.0;
    // How long after an input event every window is drawn at the fast rate.
    static constexpr std::chrono::milliseconds kInputBurst{750};
    // A withdrawn window is shown again once the window manager let go of it: looked at this
    // often, and shown anyway after the limit.
    static constexpr double kWithdrawRetry = 0.02;
    static constexpr std::chrono::milliseconds kWithdrawLimit{2000};
    // The system's window-background colour (a light grey).
    static constexpr Color kWindowBackground{0.925, 0.925, 0.925, 1};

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

    // ---- The program's activation (its Application object) ----
    void activateProgram();
    // Gives the focus back to the window that had it before the program took it.
    void deactivateProgram();
    bool programActive() const { return active_; }

    // Brings the X side in line now instead of at the end of this turn of the loop.
    void syncNow();
    // The shown windows that no window manager manages (the overlay), front to back, for the
    // window list.
    std::vector<xcb_window_t> unmanagedWindows() const;
    // True for a window made on this connection (its id lies in the connection's id range).
    bool ownsWindow(xcb_window_t window) const;

private:
    struct Record {
        Window* window = nullptr;
        xcb_window_t id = 0;
        WindowRef retained;   // held while ordered in, as the system keeps a shown window
        bool wanted = false;  // the program has it ordered in
        bool mapped = false;
        bool overrideRedirect = false;
        bool empty = false;  // shaped away
        bool raise = false;
        bool lower = false;
        bool focus = false;
        bool hiddenByDeactivation = false;
        bool managed = false;      // mapped once as a managed window
        bool withdrawing = false;  // unmapped while managed: the window manager may hold it still
        std::chrono::steady_clock::time_point withdrawnAt{};
        std::optional<std::uint32_t> desktop;
        PixelRect placed{};
        std::unique_ptr<X11WindowSurface> surface;
        // The window's picture as last drawn, redrawn where it changed.
        std::unique_ptr<BitmapContext> canvas;
    };

    Record* find(const Window& w);
    Record* find(xcb_window_t id);
    PixelRect pixelsOf(const Window& w) const;
    double scale() const;
    void orderIn(Window& w, bool front);
    void scheduleSync();
    void sync();
    void syncRecord(Record& r);
    void mapRecord(Record& r, const PixelRect& target);
    // A new X window with the program's class and process, not yet mapped.
    xcb_window_t createWindow(const PixelRect& placed);
    // Puts a fresh X window in the record's place (the window's number changes with it).
    void replaceWindow(Record& r);
    void unmapRecord(Record& r);
    bool stillWithdrawing(Record& r);
    void applyHints(Record& r);
    void applyTitle(Record& r);
    void focusRecord(Record& r);
    void showDesktopOf(const Record& r);
    void redrawAll();
    void keepAboveEverything();
    void draw(Record& r);
    void updateRedrawTimer();
    void inputArrived();
    void handleEvent(const xcb_generic_event_t& event);
    Point inContent(Record& r, int x, int y) const;
    void buttonEvent(Record& r, bool down, int x, int y, std::uint8_t button);
    void motionEvent(Record& r, int x, int y);
    std::shared_ptr<ui::PlatformView> viewAt(Record& r, int x, int y);
    void checkFocus();
    void focusLeftProgram();
    void focusCameBack();
    std::optional<xcb_window_t> inputFocus() const;
    void sendActiveWindow(xcb_window_t window);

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
    TimerRef redrawTimer_;
    double redrawInterval_ = 0;
    double lastDrawSeconds_ = 0;
    std::chrono::steady_clock::time_point inputAt_{};
    std::shared_ptr<X11WindowSystem*> self_;
    ui::PointerDelivery delivery_;
    std::vector<std::weak_ptr<ui::PlatformView>> hovered_;
};

}  // namespace platform::x11
