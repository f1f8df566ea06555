#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/status_bar.h"
#include "platform/imaging/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_layout.h"
#include "platform/x11/tray/x11_tray.h"
#include "platform/x11/tray/x11_tray_colours.h"

namespace platform::x11 {

class X11Connection;

// Where a picture of `image` pixels goes in a button of `box` pixels, centred, as `scaling`
// says: proportionally down shrinks a picture that does not fit and leaves a smaller one as
// it is; up or down makes it fit either way; axes independently fills the box; none keeps
// its size (the box cuts it). Sizes are whole pixels, at least one.
struct IconPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
IconPlacement placeIcon(int imageWidth, int imageHeight, int boxWidth, int boxHeight, ImageScaling scaling);

// One status item shown in a system tray: an icon window of the program's own that the tray
// embeds (XEmbed), drawn from the item's button at whatever size the tray gives it, and
// redrawn on every expose. A template picture (a symbol) is drawn in the tray's foreground
// colour: the one the tray names, else the light or dark one that stands out from the
// tray's pixels around the icon. On a tray visual with alpha the icon is transparent around
// the picture while a compositing manager shows it so; without one it is filled with the
// tray's colour around the icon, as the server would show a transparent pixel black. A
// left-button press on it is the button's mouse down, the release its mouse up. The window
// goes when the icon does.
class X11TrayIcon {
public:
    // Makes the window for the tray's visual (the screen's own when it names none) and asks
    // the tray to embed it.
    X11TrayIcon(X11Connection& connection, X11Tray& tray, std::weak_ptr<StatusItem> item);
    ~X11TrayIcon();
    X11TrayIcon(const X11TrayIcon&) = delete;
    X11TrayIcon& operator=(const X11TrayIcon&) = delete;

    xcb_window_t window() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Embedded in a tray and shown there.
    bool docked() const { return embedded_ && mapped_; }
    // The icon's rectangle and that of the tray's top-level window around it, in root
    // pixels; absent while it is not docked.
    std::optional<PixelRect> rootRect() const;
    std::optional<PixelRect> panelRect() const;
    // Whether the tray handed the docked icon back to the root since the last call.
    bool takeHandedBack() { return std::exchange(handedBack_, false); }

    // An event about this icon's window; false for any other event.
    bool handle(const xcb_generic_event_t& event);
    // Paints the window from the button's picture now.
    void draw();

private:
    // The screen's pixels in that rectangle of the root, as the server gives them.
    XcbPtr<xcb_get_image_reply_t> screenPixels(int x, int y, int width, int height) const;
    // The tray's colour around the docked icon, read from the screen.
    std::optional<TrayColour> colourAround() const;
    // Draws again after the tray had time to paint itself around a newly docked icon.
    void redrawWhenSettled();
    void createWindow(const X11Tray::Manager& manager);
    // The width along the tray of an item that is not square.
    std::optional<int> fixedLength() const;
    // Tells the tray the size the icon wants (its size hints).
    void askForSize(int width, int height);
    void releasePicture();
    // The button's picture at the placement's size, uploaded; false when there is none.
    bool uploadPicture(const ImageRef& image, const IconPlacement& at, std::optional<TrayColour> colour);

    X11Connection& connection_;
    X11Tray& tray_;
    std::weak_ptr<StatusItem> item_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    xcb_render_picture_t target_ = XCB_NONE;
    int depth_ = 0;
    bool hasAlpha_ = false;
    bool vertical_ = false;
    bool embedded_ = false;
    bool mapped_ = false;
    bool handedBack_ = false;
    std::vector<TimerRef> settleTimers_;
    int width_ = 0;
    int height_ = 0;
    // The picture last uploaded, and what it was made from.
    xcb_pixmap_t pixmap_ = XCB_NONE;
    xcb_render_picture_t picture_ = XCB_NONE;
    ImageRef uploadedFrom_;
    int uploadedWidth_ = 0;
    int uploadedHeight_ = 0;
    std::optional<TrayColour> uploadedColour_;
};

}  // namespace platform::x11
