/*
 * Implements windows and the window system's shared helpers. A window joins the installed system
 * when made and leaves it when destroyed, forwarding ordering, key status and change notices to
 * it. Its frame is its content rectangle plus a title bar when titled. Drawing fills the
 * background and gives the content view the pixels below the title bar, and redraw narrows that to
 * the pixels the view reports as changed. The system's helpers move key and main status, holding
 * strong references to the windows losing status while their hooks run.
 */
#include "platform/desktop/window.h"

#include <cmath>
#include <stdexcept>

#include "platform/desktop/screen.h"
#include "platform/desktop/window_system.h"
#include "platform/imaging/bitmap_context.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Throws instead of returning null, so a window cannot be made without a system to join.
WindowSystem* installedWindowSystem() {
    WindowSystem* system = isInstalled() ? current().windows : nullptr;
    if (!system) throw std::logic_error("platform: no window system installed");
    return system;
}

bool hasTitleBar(std::uint32_t mask) { return (mask & WindowStyle::Titled) != 0; }

// In points: 28 for a titled window, 0 when untitled or when full-size content covers the bar.
double titleBarHeight(std::uint32_t mask) {
    if (!hasTitleBar(mask) || (mask & WindowStyle::FullSizeContentView)) return 0;
    return Window::kTitleBarHeight;
}

// Picks the screen sharing the largest area with the frame; an empty frame takes the first screen
// containing its origin. With no overlap it falls back to the main screen, which may be null.
ScreenRef screenOf(const Rect& frame) {
    ScreenList* list = current().screens;
    if (!list) return nullptr;
    ScreenRef best;
    double bestArea = 0;
    for (const auto& s : list->screens()) {
        if (frame.isEmpty()) {
            if (s->frame().contains(frame.origin)) return s;
            continue;
        }
        const Rect common = s->frame().intersection(frame);
        const double area = common.width() * common.height();
        // The strict comparison keeps the earlier screen on ties.
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best ? best : list->mainScreen();
}

}  // namespace

Window::Window(const Rect& contentRect, std::uint32_t styleMask, BackingStoreType backing, bool defer)
    : system_(installedWindowSystem()), styleMask_(styleMask), backing_(backing), defer_(defer) {
    // The style mask is already set here, so a titled window with 400x300 content gets a 400x328
    // frame.
    frame_ = frameRectForContentRect(contentRect);
    number_ = system_->join(*this);
}

Window::~Window() {
    // Clears the view's back-link so it no longer refers to this window.
    if (contentView_) contentView_->window_.reset();
    if (system_) system_->leave(*this);
}

void Window::changed() {
    if (system_) system_->changed(*this);
}

void Window::contentNeedsDisplay() {
    if (system_) system_->needsDisplay(*this);
}

void Window::layoutContent() {
    if (!contentView_) return;
    contentView_->frame = Rect{Point{0, 0}, contentRect().size};
    contentView_->layout();
}

Rect Window::contentPixels(const BitmapContext& context, double scale) const {
    // At scale 2 a titled window's content starts 56 pixel rows in, and its height is clamped to
    // zero when the canvas is shorter than the bar.
    const double bar = titleBarHeight(styleMask_) * scale;
    return Rect{0, bar, double(context.width()), std::max(0.0, context.height() - bar)};
}

void Window::drawPicture(BitmapContext& context, double scale) const {
    const Color& c = backgroundColor_;
    // An opaque window ignores the background alpha and fills fully opaque.
    context.setFillColor(c.red, c.green, c.blue, opaque_ ? 1.0 : c.alpha);
    context.fillRect(Rect{0, 0, double(context.width()), double(context.height())});
    if (contentView_) contentView_->draw(context, contentPixels(context, scale), scale);
}

ImageRef Window::picture(int width, int height, double scale) const {
    const auto context = BitmapContext::create(width, height);
    if (!context) return nullptr;
    drawPicture(*context, scale);
    // Drawn over an opaque background, an opaque window stays opaque.
    return context->takeImage(opaque_ || backgroundColor_.alpha >= 1);
}

std::vector<PixelBox> Window::redraw(BitmapContext& canvas, double scale, bool whole) {
    // Shared by all windows, so canvas numbers never repeat, and a view can tell its cached state
    // belongs to another canvas.
    static std::uint64_t canvases = 0;
    Drawn now{drawn_.canvas,    canvas.width(), canvas.height(), scale,
              backgroundColor_, opaque_,        styleMask_,      contentView_.get()};
    // Any change in size, scale, background, opacity, style or content view, or a whole request,
    // takes a new canvas number.
    if (whole || !(now == drawn_)) now.canvas = ++canvases;
    const bool same = now.canvas == drawn_.canvas;
    drawn_ = now;
    const PixelBox all{0, 0, canvas.width(), canvas.height()};
    // Without a content view the list starts empty, so only a new canvas gets drawn.
    std::optional<std::vector<PixelBox>> changed = std::vector<PixelBox>{};
    if (contentView_)
        changed = contentView_->changedPixels(canvas, contentPixels(canvas, scale), scale, now.canvas);
    // A fresh canvas says nothing of it: nothing is known of what it held.
    if (same) contentTellsChanges_ = changed.has_value();
    // A new canvas, or a view that cannot tell what changed, redraws everything.
    if (!same || !changed) changed = std::vector<PixelBox>{all};
    canvas.setClip(*changed);
    // The boxes returned are the clip as the context holds it, not the list passed in.
    std::vector<PixelBox> boxes = canvas.clip();
    if (!boxes.empty()) {
        // An opaque background replaces every pixel it is drawn over: nothing to clear first.
        if (!opaque_ && backgroundColor_.alpha < 1) canvas.clear();
        drawPicture(canvas, scale);
    }
    // Reset so later drawing into the caller's canvas is not clipped.
    canvas.resetClip();
    return boxes;
}

void Window::setLevel(int level) {
    level_ = level;
    changed();
}

// The content rect is read under the old mask before the change; adding Titled to a 400x300
// untitled window gives a 328-high frame at the same origin.
void Window::setStyleMask(std::uint32_t mask) {
    const Rect content = contentRect();
    styleMask_ = mask;
    frame_ = frameRectForContentRect(content);
    layoutContent();
    changed();
}

void Window::setCollectionBehavior(std::uint32_t behavior) {
    collectionBehavior_ = behavior;
    changed();
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

WindowButton* Window::standardWindowButton(WindowButtonKind kind) {
    // Indexes the three-button array by kind; untitled windows get null.
    return hasTitleBar(styleMask_) ? &buttons_[static_cast<std::size_t>(kind)] : nullptr;
}

const WindowButton* Window::standardWindowButton(WindowButtonKind kind) const {
    return hasTitleBar(styleMask_) ? &buttons_[static_cast<std::size_t>(kind)] : nullptr;
}

// Values outside 0..1 are clamped, so 1.5 becomes 1.
void Window::setAlphaValue(double v) { alphaValue_ = std::clamp(v, 0.0, 1.0); }

void Window::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    changed();
}

// Every frame change lays the content view out again before the system is told.
void Window::setFrame(const Rect& frame, bool /*display*/) {
    frame_ = frame;
    layoutContent();
    changed();
}

void Window::setFrameOrigin(Point origin) { setFrame(Rect{origin, frame_.size}, true); }

Rect Window::frameRectForContentRect(const Rect& content) const {
    const double bar = titleBarHeight(styleMask_);
    // The origin stays and the height grows by the bar, so the bar sits above the content.
    return Rect{content.origin, Size{content.width(), content.height() + bar}};
}

Rect Window::contentRectForFrameRect(const Rect& frame) const {
    const double bar = titleBarHeight(styleMask_);
    // Clamped so a frame shorter than the title bar gives zero content height.
    return Rect{frame.origin, Size{frame.width(), std::max(0.0, frame.height() - bar)}};
}

Rect Window::contentRect() const { return contentRectForFrameRect(frame_); }

// Keeps the top edge fixed: a frame at y 100 and 328 high (top 428) given 200-high titled content
// becomes 228 high at y 200.
void Window::setContentSize(Size size) {
    const Rect next = frameRectForContentRect(Rect{frame_.origin, size});
    const double top = frame_.maxY();
    setFrame(Rect{Point{frame_.minX(), top - next.height()}, next.size}, true);
}

void Window::center() {
    const ScreenRef screen = screenOf(frame_);
    if (!screen) return;
    const Rect area = screen->visibleFrame();
    // A window taller than the visible frame would run off it: it is cut to the frame's
    // height (its content view then scrolls) and stands at its top.
    if (frame_.height() > area.height() && area.height() > 0)
        setFrame(Rect{frame_.origin, Size{frame_.width(), area.height()}}, true);
    // Read after the cut, so a cut window has no free height and sits at the visible frame's
    // bottom, its top then meeting the frame's top.
    const double freeHeight = area.height() - frame_.height();
    // floor keeps the origin on whole points.
    const double x = std::floor(area.midX() - frame_.width() / 2);
    // Two thirds of the free height goes below: with 600 free, the window sits 400 up, leaving 200
    // above.
    const double y = std::floor(area.minY() + freeHeight * 2 / 3);
    setFrameOrigin(Point{x, y});
}

void Window::setContentView(ui::PlatformViewRef view) {
    if (contentView_) contentView_->window_.reset();
    contentView_ = std::move(view);
    if (contentView_) {
        // Taking the view from any superview first keeps it in one place; it then refers back to
        // this window weakly.
        contentView_->removeFromSuperview();
        contentView_->window_ = weak_from_this();
        layoutContent();
    }
}

void Window::orderFront() {
    if (system_) system_->orderFront(*this);
}

void Window::orderBack() {
    if (system_) system_->orderBack(*this);
}

void Window::orderOut() {
    if (system_) system_->orderOut(*this);
}

void Window::makeKeyWindow() {
    if (system_) system_->makeKey(*this);
}

void Window::makeKeyAndOrderFront() {
    // Orders the window in before making it key.
    orderFront();
    makeKeyWindow();
}

void Window::close() {
    if (system_) system_->close(*this);
}

bool Window::canBecomeKey() const { return hasTitleBar(styleMask_); }

bool Window::canBecomeMain() const { return hasTitleBar(styleMask_) && !isPanel(); }

void Window::releaseDrawing() {
    if (contentView_) contentView_->releaseDrawing();
    // Resetting drawn_ clears its canvas number and looks, so the next redraw never matches and
    // draws whole.
    drawn_ = Drawn{};
}

void WindowSystem::setVisible(Window& w, bool v) {
    // Only a change from visible to hidden releases drawing.
    if (w.visible_ && !v) w.releaseDrawing();
    w.visible_ = v;
}

WindowRef WindowSystem::strong(const Window* w) {
    // Null for null, and also when no shared_ptr owns the window; the cast drops the const that
    // weak_from_this keeps.
    return w ? std::const_pointer_cast<Window>(w->weak_from_this().lock()) : nullptr;
}

// key and main are the system's own references, updated in place. The new key is recorded before
// the old one resigns, and keepOld holds the old window alive while its hooks run.
void WindowSystem::handOverKeyAndMain(Window& window, Window*& key, Window*& main) {
    if (key != &window) {
        Window* old = key;
        const WindowRef keepOld = strong(old);
        key = &window;
        setKey(window, true);
        if (old) {
            setKey(*old, false);
            old->resignKey();
        }
        // Checked again because the old window's resignKey may have moved key elsewhere.
        if (key == &window) window.becomeKey();
    }
    // Main moves only to a window that can become main and is still key after the key hooks.
    if (window.canBecomeMain() && main != &window && key == &window) {
        Window* old = main;
        const WindowRef keepOld = strong(old);
        main = &window;
        setMain(window, true);
        if (old) {
            setMain(*old, false);
            old->resignMain();
        }
        if (main == &window) window.becomeMain();
    }
}

// Both references are cleared before any hook runs, so hooks see no key or main window; a window
// that was both gets both resign calls.
void WindowSystem::resignKeyAndMain(Window*& key, Window*& main) {
    Window* oldKey = key;
    Window* oldMain = main;
    const WindowRef keepKey = strong(oldKey);
    const WindowRef keepMain = strong(oldMain);
    key = main = nullptr;
    if (oldKey) setKey(*oldKey, false);
    if (oldMain) setMain(*oldMain, false);
    if (oldKey) oldKey->resignKey();
    if (oldMain) oldMain->resignMain();
}

// Built through make_shared, which Window needs for its shared ownership.
WindowRef WindowSystem::makeWindow(const Rect& contentRect, std::uint32_t styleMask, BackingStoreType backing,
                                   bool defer) const {
    return std::make_shared<Window>(contentRect, styleMask, backing, defer);
}

PanelRef WindowSystem::makePanel(const Rect& contentRect, std::uint32_t styleMask, BackingStoreType backing,
                                 bool defer) const {
    return std::make_shared<Panel>(contentRect, styleMask, backing, defer);
}

}  // namespace platform
