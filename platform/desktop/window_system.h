#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/color.h"
#include "platform/desktop/panel.h"
#include "platform/desktop/window.h"

namespace platform {

// The window server as this program's windows see it: it numbers them, orders them, keeps
// the key and the main window and lists them among the desktop's windows. A window joins
// it when it is made and leaves it when it goes away. Main thread only.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    WindowRef makeWindow(const Rect& contentRect, std::uint32_t styleMask,
                         BackingStoreType backing = BackingStoreType::Buffered, bool defer = true) const;
    PanelRef makePanel(const Rect& contentRect, std::uint32_t styleMask,
                       BackingStoreType backing = BackingStoreType::Buffered, bool defer = true) const;

    // The system's window-background colour in red-green-blue form; absent when the
    // colour has none.
    virtual std::optional<Color> windowBackgroundColor() const = 0;
    virtual WindowRef keyWindow() const = 0;
    virtual WindowRef mainWindow() const = 0;
    // The program's windows that are ordered in, front to back.
    virtual std::vector<WindowRef> orderedWindows() const = 0;

    // ---- Called by Window ----
    // Returns the new window's number.
    virtual std::uint32_t join(Window& window) = 0;
    virtual void leave(Window& window) = 0;
    virtual void orderFront(Window& window) = 0;
    virtual void orderBack(Window& window) = 0;
    virtual void orderOut(Window& window) = 0;
    virtual void makeKey(Window& window) = 0;
    virtual void close(Window& window) = 0;
    // Its level, title, frame or collection behaviour changed.
    virtual void changed(Window& window) = 0;
    // What its content shows changed (PlatformView::setNeedsDisplay). A system that draws
    // every window whenever it is looked at (the simulated one) has nothing to do.
    virtual void needsDisplay(Window& /*window*/) {}

protected:
    // For backends: the window's status as the system keeps it.
    // A window that leaves the screen lets go of what it keeps for drawing
    // (Window::releaseDrawing).
    static void setVisible(Window& w, bool v);
    static void setClosed(Window& w, bool v) { w.closed_ = v; }
    static void setKey(Window& w, bool v) { w.key_ = v; }
    static void setMain(Window& w, bool v) { w.main_ = v; }
    // The window system is going away before the window.
    static void detach(Window& w) { w.system_ = nullptr; }
    // A window kept alive for as long as the caller holds it; null for a window going away.
    static WindowRef strong(const Window* w);
    // Makes `window` the key window (`key`) and, where it can be, the main window (`main`):
    // the windows that held those roles resign them first, and each side hears of it.
    static void handOverKeyAndMain(Window& window, Window*& key, Window*& main);
    // The key and main windows (`key`, `main`) resign their roles; both become null.
    static void resignKeyAndMain(Window*& key, Window*& main);
};

}  // namespace platform
