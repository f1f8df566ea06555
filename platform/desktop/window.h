#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/desktop/color.h"
#include "platform/desktop/window_types.h"
#include "platform/imaging/image.h"
#include "platform/imaging/pixel_box.h"
#include "platform/ui/platform_view.h"

namespace platform {

class WindowSystem;

// A window of this program. It keeps its own properties; ordering, key and main status and
// its listing in the window server belong to the installed window system, which it joins
// when it is made (platform::current().windows) and leaves when it goes away.
//
// Frames are in global points (origin at the bottom-left of the primary screen, y up). A
// titled window's frame is its content rectangle plus the title bar above it, unless the
// content covers the full window (FullSizeContentView).
//
// Make windows with std::make_shared (directly or through a subclass's factory): a window
// that is ordered in is kept alive by the window system until it is ordered out or closed.
class Window : public std::enable_shared_from_this<Window> {
public:
    static constexpr double kTitleBarHeight = 28;

    // Throws std::logic_error when no window system is installed.
    Window(const Rect& contentRect, std::uint32_t styleMask, BackingStoreType backing, bool defer);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // ---- Identity ----
    // The window server's number for this window, unique among the program's windows.
    std::uint32_t windowNumber() const { return number_; }
    virtual bool isPanel() const { return false; }

    // ---- Appearance ----
    int level() const { return level_; }
    void setLevel(int level);
    std::uint32_t styleMask() const { return styleMask_; }
    // Keeps the content rectangle and recomputes the frame around it.
    void setStyleMask(std::uint32_t mask);
    std::uint32_t collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(std::uint32_t behavior);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    TitleVisibility titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(TitleVisibility v) { titleVisibility_ = v; }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool v) { titlebarTransparent_ = v; }
    // The title-bar buttons; null when the window has no title bar.
    WindowButton* standardWindowButton(WindowButtonKind kind);
    const WindowButton* standardWindowButton(WindowButtonKind kind) const;
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool v) { movableByBackground_ = v; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool v) { hidesOnDeactivate_ = v; }
    AnimationBehavior animationBehavior() const { return animationBehavior_; }
    void setAnimationBehavior(AnimationBehavior v) { animationBehavior_ = v; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool v) { opaque_ = v; }
    double alphaValue() const { return alphaValue_; }
    void setAlphaValue(double v);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool v) { hasShadow_ = v; }
    bool showsResizeIndicator() const { return showsResizeIndicator_; }
    void setShowsResizeIndicator(bool v) { showsResizeIndicator_ = v; }
    BackingStoreType backingType() const { return backing_; }
    bool isDeferred() const { return defer_; }

    // ---- Geometry ----
    const Rect& frame() const { return frame_; }
    // `display` asks for a redraw; the simulated desktop redraws on every change anyway.
    void setFrame(const Rect& frame, bool display);
    void setFrameOrigin(Point origin);
    Rect contentRect() const;
    // Keeps the top-left corner where it is, as the system does.
    void setContentSize(Size size);
    Rect frameRectForContentRect(const Rect& content) const;
    Rect contentRectForFrameRect(const Rect& frame) const;
    // Centres the window horizontally on its screen's visible frame and puts it somewhat
    // above the middle: the free height above it is half the free height below it. Its
    // screen is the one holding most of its frame (the one holding its origin when the
    // frame is empty), else the main screen; without screens nothing moves. A window taller
    // than the visible frame is made as tall as the frame, so it stands at its top.
    void center();

    // ---- Content ----
    // The content view's frame is the content rectangle's size, kept so as the window
    // changes.
    const ui::PlatformViewRef& contentView() const { return contentView_; }
    void setContentView(ui::PlatformViewRef view);
    // What the window shows, `width` x `height` pixels at `scale` pixels a point: its
    // background (fully opaque when the window is opaque), then its content view below the
    // title bar. Null for an empty size.
    ImageRef picture(int width, int height, double scale) const;
    // The same picture kept in `canvas` (the caller's, of the picture's size), which holds
    // what the last call drew into it unless `whole`: only the pixels that may have changed
    // since are drawn again, and returned (disjoint boxes; none when nothing changed). Views
    // that cannot tell what changed make it draw whole.
    std::vector<PixelBox> redraw(BitmapContext& canvas, double scale, bool whole);
    // For a window system that draws on change: a view of the content said that what it
    // shows changed (PlatformView::setNeedsDisplay), which is passed on to the system; and
    // whether the content can see by itself that it changed since the last redraw
    // (PlatformView::changedSinceDrawn), asked without drawing.
    void contentNeedsDisplay();
    bool contentChangedSinceDrawn() const { return contentView_ && contentView_->changedSinceDrawn(); }
    // The content could tell in the last redraw which of its pixels changed (a scene, a
    // hosting view, views placed as before that can tell): it is drawn only on change. Other
    // content (views that draw whole) may change in ways nobody reports.
    bool contentTellsChanges() const { return contentTellsChanges_; }

    // ---- Ordering and status ----
    void orderFront();
    void orderBack();
    void orderOut();
    void makeKeyWindow();
    void makeKeyAndOrderFront();
    // Closes the window: it leaves the screen and gives up key and main status. It is kept
    // (not released) and ordering it in again shows it again.
    virtual void close();
    bool isVisible() const { return visible_; }
    // Closed and not ordered in since.
    bool isClosed() const { return closed_; }
    bool isKeyWindow() const { return key_; }
    bool isMainWindow() const { return main_; }
    // Titled windows can be key; titled windows that are not panels can be main.
    virtual bool canBecomeKey() const;
    virtual bool canBecomeMain() const;
    // Status changes; the window system calls them after it has changed the status.
    virtual void becomeKey() {}
    virtual void resignKey() {}
    virtual void becomeMain() {}
    virtual void resignMain() {}

private:
    friend class WindowSystem;

    void changed();
    // The window left the screen: its views let go of what they keep for drawing it
    // (PlatformView::releaseDrawing), and its next redraw is whole.
    void releaseDrawing();
    void layoutContent();
    void drawPicture(BitmapContext& context, double scale) const;
    Rect contentPixels(const BitmapContext& context, double scale) const;

    WindowSystem* system_;  // cleared when the window system goes first
    std::uint32_t number_ = 0;
    std::uint32_t styleMask_;
    BackingStoreType backing_;
    bool defer_;
    Rect frame_{};
    int level_ = WindowLevel::Normal;
    std::uint32_t collectionBehavior_ = WindowCollection::Default;
    std::string title_;
    TitleVisibility titleVisibility_ = TitleVisibility::Visible;
    bool titlebarTransparent_ = false;
    std::array<WindowButton, 3> buttons_{};
    bool movableByBackground_ = false;
    bool hidesOnDeactivate_ = false;
    AnimationBehavior animationBehavior_ = AnimationBehavior::Default;
    bool opaque_ = true;
    double alphaValue_ = 1;
    Color backgroundColor_;
    bool hasShadow_ = true;
    bool showsResizeIndicator_ = true;
    ui::PlatformViewRef contentView_;

    // What the last redraw drew with: the canvas's number, the looks the whole picture takes.
    struct Drawn {
        std::uint64_t canvas = 0;
        int width = 0, height = 0;
        double scale = 0;
        Color background;
        bool opaque = false;
        std::uint32_t styleMask = 0;
        const ui::PlatformView* content = nullptr;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    Drawn drawn_;
    bool contentTellsChanges_ = false;

    bool visible_ = false;
    bool closed_ = false;
    bool key_ = false;
    bool main_ = false;
};

using WindowRef = std::shared_ptr<Window>;

}  // namespace platform
