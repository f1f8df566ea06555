/*
 * Shows one status item as an XEmbed icon window in the system tray. The constructor makes a
 * window in the tray's visual, labels it, gives it a RENDER picture when it can, and asks the tray
 * to dock it; with no tray it makes nothing. handle() follows the window's events: size changes,
 * embedding and hand-back by the tray, mapping, and left clicks passed on to the item's button.
 * draw() clears the window, may fill it with the tray's colour read from the screen, then
 * composites the button's picture. That picture is scaled, tinted and uploaded once per image,
 * size and colour, and reused until one of these changes.
 */
#include "platform/x11/tray/x11_tray_icon.h"

#include <xcb/xcb_renderutil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/imaging/lanczos_scale.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_pixel_words.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// The side of a new icon window; the tray gives it its real size when it embeds it.
constexpr int kInitialSide = 24;
// _XEMBED_INFO words: protocol version 0, and the mapped flag, which asks the tray to map the
// window once it has embedded it; the icon never maps itself.
constexpr std::uint32_t kXEmbedVersion = 0;
constexpr std::uint32_t kXEmbedMapped = 1;
// Expose drives draw(); structure notify brings the ConfigureNotify, ReparentNotify, MapNotify and
// UnmapNotify that handle() tracks; button events give the clicks.
constexpr std::uint32_t kEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                  XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
// Only button 1 reaches the item; presses of other buttons are still consumed by handle().
constexpr xcb_button_t kLeftButton = 1;
// A tray paints itself around a newly docked icon in its own time: the icon looks at its
// colours again after these delays, in seconds.
constexpr double kSettleDelays[] = {0.3, 1.5, 5};

// Without RENDER no target picture is made, and draw() can then only clear the window to its
// background.
bool hasRender(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    return render != nullptr && render->present != 0;
}

}  // namespace

// Example: a 32×16 image in a 24×24 box with ProportionallyDown gives fit = min(0.75, 1.5) = 0.75,
// so a 24×12 picture at (0, 6); a 10×10 image keeps its size and lands at (7, 7).
IconPlacement placeIcon(int imageWidth, int imageHeight, int boxWidth, int boxHeight, ImageScaling scaling) {
    // An empty image is treated as one pixel, so the divisions below never divide by zero.
    const double iw = std::max(imageWidth, 1);
    const double ih = std::max(imageHeight, 1);
    const double fit = std::min(boxWidth / iw, boxHeight / ih);
    double sx = 1;
    double sy = 1;
    switch (scaling) {
        case ImageScaling::ProportionallyDown:
            sx = sy = std::min(1.0, fit);
            break;
        case ImageScaling::ProportionallyUpOrDown:
            sx = sy = fit;
            break;
        case ImageScaling::AxesIndependently:
            sx = boxWidth / iw;
            sy = boxHeight / ih;
            break;
        case ImageScaling::None:
            break;
    }
    IconPlacement p;
    p.width = std::max(1, static_cast<int>(std::lround(iw * sx)));
    p.height = std::max(1, static_cast<int>(std::lround(ih * sy)));
    // Centred; an odd spare pixel goes to the right and below.
    p.x = (boxWidth - p.width) / 2;
    p.y = (boxHeight - p.height) / 2;
    return p;
}

X11TrayIcon::X11TrayIcon(X11Connection& connection, X11Tray& tray, std::weak_ptr<StatusItem> item)
    : connection_(connection), tray_(tray), item_(std::move(item)) {
    // With no tray, window_ stays none, so handle() declines every event and the destructor has no
    // window to destroy.
    const auto& manager = tray.manager();
    if (!manager) return;
    createWindow(*manager);
    tray.requestDock(window_);
}

X11TrayIcon::~X11TrayIcon() {
    // The timers' callbacks hold this object's pointer, so they are invalidated before anything
    // else goes.
    for (const auto& timer : settleTimers_) timer->invalidate();
    xcb_connection_t* c = connection_.xcb();
    // The uploaded picture and pixmap go first, then the target picture on the window, then the
    // window itself.
    releasePicture();
    if (target_ != XCB_NONE) xcb_render_free_picture(c, target_);
    if (window_ != XCB_WINDOW_NONE) xcb_destroy_window(c, window_);
    if (colormap_ != XCB_NONE) xcb_free_colormap(c, colormap_);
    connection_.flush();
}

void X11TrayIcon::createWindow(const X11Tray::Manager& manager) {
    xcb_connection_t* c = connection_.xcb();
    const xcb_screen_t& screen = connection_.screen();
    // The root visual is the fallback when the tray names no visual or the connection does not
    // offer the one it names; the depth always follows the visual actually used.
    xcb_visualid_t visual = screen.root_visual;
    depth_ = screen.root_depth;
    if (manager.visual) {
        if (const auto offered = connection_.visual(*manager.visual)) {
            visual = *manager.visual;
            depth_ = offered->depth;
        }
    }
    vertical_ = manager.vertical;
    width_ = height_ = kInitialSide;
    // Only the length along the tray is set here; the thickness stays at the initial side until
    // the tray resizes the window.
    if (const auto length = fixedLength()) (vertical_ ? height_ : width_) = *length;

    window_ = xcb_generate_id(c);
    // A ParentRelative background needs the window's depth to match its parent's, which the root
    // visual gives.
    if (visual == screen.root_visual) {
        // The tray's own background shows around and through the picture.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, kEvents};
        xcb_create_window(c, static_cast<std::uint8_t>(depth_), window_, screen.root, 0, 0,
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
                          values);
    } else {
        // A visual of another depth (the tray's with alpha) needs a colormap and a border of its
        // own; the background stays transparent.
        hasAlpha_ = depth_ == 32;
        colormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen.root, visual);
        // Values follow the mask's bits in ascending order: background pixel, border pixel, event
        // mask, colormap.
        const std::uint32_t values[] = {0, 0, kEvents, colormap_};
        xcb_create_window(c, static_cast<std::uint8_t>(depth_), window_, screen.root, 0, 0,
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                          values);
    }
    const std::uint32_t info[] = {kXEmbedVersion, kXEmbedMapped};
    const xcb_atom_t xembedInfo = connection_.atom("_XEMBED_INFO");
    // Two 32-bit words, version then flags, typed with the _XEMBED_INFO atom itself.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, xembedInfo, xembedInfo, 32, 2, info);
    // The first size hints are the initial size, so the tray sees a minimum and base size before
    // it embeds the window.
    askForSize(width_, height_);
    // WM_CLASS holds two NUL-terminated strings, instance then class; sizeof counts the final NUL,
    // so both are terminated.
    static constexpr char kClass[] = "vantorel\0Vantorel";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);

    if (hasRender(c)) {
        const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
        // A visual with no RENDER format leaves target_ none, and draw() then only clears.
        if (const xcb_render_pictvisual_t* pv =
                formats != nullptr ? xcb_render_util_find_visual_format(formats, visual) : nullptr) {
            target_ = xcb_generate_id(c);
            xcb_render_create_picture(c, target_, window_, pv->format, 0, nullptr);
        }
    }
    connection_.flush();
}

std::optional<int> X11TrayIcon::fixedLength() const {
    const auto item = item_.lock();
    // No item, or a length of zero or less, means a square icon.
    if (!item || item->length() <= 0) return std::nullopt;
    // Rounded to whole pixels and kept at least one: a length of 40.3 gives 40, and 0.4 gives 1.
    return std::max(1, static_cast<int>(std::lround(item->length())));
}

void X11TrayIcon::askForSize(int width, int height) {
    // WM_SIZE_HINTS: flags, four obsolete fields, minimum, maximum, increments, aspects,
    // base size, gravity.
    constexpr std::uint32_t kMinSize = 1u << 4;
    constexpr std::uint32_t kBaseSize = 1u << 8;
    // Eighteen words: flags at 0, minimum width and height at 5 and 6, base width and height at 15
    // and 16; the minimum and base size flags mark which fields count.
    std::uint32_t hints[18] = {};
    hints[0] = kMinSize | kBaseSize;
    hints[5] = hints[15] = static_cast<std::uint32_t>(width);
    hints[6] = hints[16] = static_cast<std::uint32_t>(height);
    xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    connection_.flush();
}

bool X11TrayIcon::handle(const xcb_generic_event_t& event) {
    if (window_ == XCB_WINDOW_NONE) return false;
    // Masking 0x7f drops the bit marking events sent by other clients, so synthetic events are
    // handled too.
    switch (event.response_type & 0x7f) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window != window_) return false;
            // The last of a series paints the whole window once.
            if (e.count == 0) draw();
            return true;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window != window_) return false;
            // A ConfigureNotify that only moves the window is consumed with no repaint.
            if (e.width == width_ && e.height == height_) return true;
            width_ = e.width;
            height_ = e.height;
            // The tray sets the thickness; a square item asks for as much along the tray.
            if (!fixedLength()) {
                // Example: on a horizontal tray a resize to 30×22 asks for 22×22. A window already
                // square asks nothing, so the answer to its own request ends the exchange.
                const int side = vertical_ ? width_ : height_;
                if ((vertical_ ? height_ : width_) != side) askForSize(side, side);
            }
            // A resize exposes only what is new: paint the whole window again.
            xcb_clear_area(connection_.xcb(), 1, window_, 0, 0, 0, 0);
            // The clear above has exposures on, so the server replies with Expose events and
            // draw() repaints from them.
            connection_.flush();
            return true;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            if (e.event != window_) return false;
            // Other buttons are consumed without reaching the item.
            if (e.detail != kLeftButton) return true;
            const bool press = (event.response_type & 0x7f) == XCB_BUTTON_PRESS;
            // The action may let the item go, and with it this icon: keep the item until it returns.
            if (const auto item = item_.lock()) {
                if (press)
                    item->button()->leftMouseDown();
                else
                    item->button()->leftMouseUp();
            }
            return true;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (e.window != window_) return false;
            // Reparenting to any window but the root counts as embedding; the tray may paint
            // around the new icon later, so draw() runs again on timers.
            if (e.parent != connection_.root()) {
                embedded_ = true;
                redrawWhenSettled();
                return true;
            }
            // A tray that lets the icon go (or ends, or starts over) hands it back to the root:
            // keep it off the screen; the bar asks the tray of the moment to take it again.
            if (std::exchange(embedded_, false)) handedBack_ = true;
            // takeHandedBack() reports a hand-back only once. A reparent to the root before any
            // embedding just unmaps the window.
            xcb_unmap_window(connection_.xcb(), window_);
            connection_.flush();
            return true;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.window != window_) return false;
            // docked() needs this and embedded_ together, since a tray can embed a window before
            // mapping it.
            mapped_ = (event.response_type & 0x7f) == XCB_MAP_NOTIFY;
            return true;
        }
        default:
            return false;
    }
}

std::optional<PixelRect> X11TrayIcon::rootRect() const {
    // Every call below waits on a server round trip.
    if (!docked()) return std::nullopt;
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window_, connection_.root(), 0, 0), nullptr));
    if (!t) return std::nullopt;
    return PixelRect{t->dst_x, t->dst_y, width_, height_};
}

std::optional<PixelRect> X11TrayIcon::panelRect() const {
    if (!docked()) return std::nullopt;
    xcb_connection_t* c = connection_.xcb();
    // The ancestor whose parent is the root: the tray's panel, or the window manager's frame
    // around it.
    xcb_window_t w = window_;
    // Walks up one query per level; any failed query, or a window with no parent, gives no
    // rectangle.
    for (;;) {
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE) return std::nullopt;
        if (tree->parent == tree->root) break;
        w = tree->parent;
    }
    // The ancestor's parent is the root, so its geometry is already in root coordinates; the
    // border width is not included.
    XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g) return std::nullopt;
    return PixelRect{g->x, g->y, g->width, g->height};
}

XcbPtr<xcb_get_image_reply_t> X11TrayIcon::screenPixels(int x, int y, int width, int height) const {
    // Copied into a pixmap of our own first: the X server's answer to a GetImage of the root
    // window itself can be longer than the length it states (seen with Xvfb 21 under IceWM),
    // which puts every later reply on the connection out of step.
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t root = connection_.root();
    // A pixmap of the root's depth, the size of the rectangle.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, connection_.screen().root_depth, pixmap, root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Including inferiors makes the copy take what the panel and other child windows show, not
    // only the root's own background.
    const std::uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE, &inferiors);
    xcb_copy_area(c, root, pixmap, gc, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0,
                  static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    // Freed once the reply is in, so only the reply outlives the call.
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    return image;
}

std::optional<TrayColour> X11TrayIcon::colourAround() const {
    const auto icon = rootRect();
    if (!icon) return std::nullopt;
    // A ring of pixels just outside the icon, within the tray's panel and the screen.
    PixelRect bounds{0, 0, connection_.rootWidth(), connection_.rootHeight()};
    // Clips the screen to the panel, so the ring never samples beyond the tray.
    if (const auto panel = panelRect()) {
        const int x0 = std::max(bounds.x, panel->x);
        const int y0 = std::max(bounds.y, panel->y);
        bounds = PixelRect{x0, y0, std::min(bounds.right(), panel->right()) - x0,
                           std::min(bounds.bottom(), panel->bottom()) - y0};
    }
    // One pixel outside the icon, clipped to the bounds. Example: icon at (100, 5), 24×24, panel
    // 30 high from y 0: x 99 to 125, y 4 to 30, a 26×26 area of which 100 pixels lie outside the
    // icon.
    const int x0 = std::max(bounds.x, icon->x - 1);
    const int y0 = std::max(bounds.y, icon->y - 1);
    const int x1 = std::min(bounds.right(), icon->right() + 1);
    const int y1 = std::min(bounds.bottom(), icon->bottom() + 1);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    xcb_connection_t* c = connection_.xcb();
    const int w = x1 - x0;
    const int h = y1 - y0;
    const XcbPtr<xcb_get_image_reply_t> image = screenPixels(x0, y0, w, h);
    // Only 24-bit pixels stored in four bytes each are read; any other layout gives no colour.
    if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < w * h * 4)
        return std::nullopt;
    // With LSB-first byte order the bytes are blue, green, red, pad; with MSB-first they are pad,
    // red, green, blue.
    const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::vector<std::uint32_t> ring;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Pixels under the icon are skipped, since they show the icon's own picture.
            if (icon->contains(x, y)) continue;
            const std::uint8_t* p = data + (static_cast<std::size_t>(y - y0) * w + (x - x0)) * 4;
            ring.push_back(lsbFirst ? std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]
                                    : std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
        }
    if (ring.empty()) return std::nullopt;
    return commonColour(ring);
}

// A second embedding cancels the earlier timers and starts the series again. Without an installed
// main run loop there are no later redraws.
void X11TrayIcon::redrawWhenSettled() {
    for (const auto& timer : settleTimers_) timer->invalidate();
    settleTimers_.clear();
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (loop == nullptr) return;
    for (const double delay : kSettleDelays)
        settleTimers_.push_back(loop->scheduleTimer(delay, false, [this](Timer&) { draw(); }));
}

void X11TrayIcon::draw() {
    xcb_connection_t* c = connection_.xcb();
    // Clears to the window's background with no exposures, so this does not start another draw().
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    const auto item = item_.lock();
    const StatusBarButton* button = item ? item->button() : nullptr;
    // Without a target picture only the clear above is drawn.
    if (target_ == XCB_NONE) {
        connection_.flush();
        return;
    }
    const bool symbol = button != nullptr && button->image && button->imageIsTemplate;
    const auto& manager = tray_.manager();
    const std::optional<TrayColour> named = manager ? manager->foreground : std::nullopt;
    // Without a compositing manager a transparent pixel shows black: paint the tray's colour.
    const bool fill = hasAlpha_ && !tray_.composited();
    std::optional<TrayColour> around;
    // Reading the screen costs several round trips, so it happens only for a fill, or for a symbol
    // the tray names no colour for.
    if (fill || (symbol && !named)) around = colourAround();
    // 257 maps an 8-bit component onto 16 bits exactly: 0xff becomes 0xffff, 0x80 becomes 0x8080.
    // Alpha is opaque.
    if (fill && around) {
        const TrayColour behind = around.value();
        const xcb_render_color_t colour{static_cast<std::uint16_t>(behind.r * 257),
                                        static_cast<std::uint16_t>(behind.g * 257),
                                        static_cast<std::uint16_t>(behind.b * 257), 0xffff};
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width_),
                                  static_cast<std::uint16_t>(height_)};
        // SRC replaces the pixels alpha included, so the clear's transparent pixels become the
        // tray's opaque colour.
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, target_, colour, 1, &all);
    }
    if (button != nullptr && button->image) {
        const ImageRef& image = button->image;
        std::optional<TrayColour> colour;
        // The tray's named colour wins. With no colour read from the screen the background counts
        // as black, which picks the light symbol colour.
        if (symbol) colour = named ? *named : symbolColourOn(around.value_or(TrayColour{}));
        const IconPlacement at =
            placeIcon(image->width(), image->height(), width_, height_, button->imageScaling);
        // OVER blends the picture's alpha onto whatever the clear or the fill left.
        if (uploadPicture(image, at, colour))
            xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, picture_, XCB_NONE, target_, 0, 0, 0, 0,
                                 static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y),
                                 static_cast<std::uint16_t>(at.width), static_cast<std::uint16_t>(at.height));
    }
    connection_.flush();
}

bool X11TrayIcon::uploadPicture(const ImageRef& image, const IconPlacement& at,
                                std::optional<TrayColour> colour) {
    // Reuses the last upload when image, size and colour all match, so repeated exposes send no
    // pixels.
    if (picture_ != XCB_NONE && uploadedFrom_ == image && uploadedWidth_ == at.width &&
        uploadedHeight_ == at.height && uploadedColour_ == colour)
        return true;
    releasePicture();
    ImageRef scaled = image;
    // The scaler is given the vertical factor and the ratio of horizontal to vertical. Example:
    // 32×16 to 24×12 gives sy = 0.75 and a ratio of 1.
    if (at.width != image->width() || at.height != image->height()) {
        const double sy = static_cast<double>(at.height) / image->height();
        const double sx = static_cast<double>(at.width) / image->width();
        scaled = lanczosScale(image, sy, sx / sy);
    }
    // Tinting after scaling keeps the alpha the scaler gave edge pixels.
    if (scaled && colour) scaled = inColour(scaled, *colour);
    if (!scaled) return false;
    // Clipped to the placement, so the pixmap is never larger than the area composited from it.
    const int w = std::min(scaled->width(), at.width);
    const int h = std::min(scaled->height(), at.height);

    xcb_connection_t* c = connection_.xcb();
    const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
    const xcb_render_pictforminfo_t* argb =
        formats != nullptr ? xcb_render_util_find_standard_format(formats, XCB_PICT_STANDARD_ARGB_32)
                           : nullptr;
    // releasePicture() has already run, so a failure here leaves no stale picture for the cache to
    // match.
    if (argb == nullptr) return false;
    pixmap_ = xcb_generate_id(c);
    // The window only names the screen; the pixmap's depth 32 matches the ARGB32 format used
    // below.
    xcb_create_pixmap(c, 32, pixmap_, window_, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));

    // Premultiplied ARGB words in the server's byte order, sent a band of rows at a time so
    // that no request is longer than the server takes.
    const bool swap = (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) !=
                      (std::endian::native == std::endian::little);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    // The maximum request length counts 4-byte units; 32 bytes are kept for the request header.
    // Example: 65535 units and a 24-pixel row (96 bytes) give 262108 / 96 = 2730 rows per band.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 32;
    const int band = static_cast<int>(std::max<std::size_t>(1, maxBytes / rowBytes));
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap_, 0, nullptr);
    std::vector<std::uint8_t> rows;
    for (int top = 0; top < h; top += band) {
        const int count = std::min(band, h - top);
        rows.assign(rowBytes * static_cast<std::size_t>(count), 0);
        std::uint8_t* out = rows.data();
        for (int y = top; y < top + count; ++y, out += rowBytes) {
            // The image's words are the server's, in this machine's byte order.
            copyPixelWords(scaled->row(y), out, std::size_t(w), swap);
        }
        // Each band is placed at its first row, top, in the 32-bit pixmap.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(count), 0, static_cast<std::int16_t>(top), 0, 32,
                      static_cast<std::uint32_t>(rows.size()), rows.data());
    }
    xcb_free_gc(c, gc);
    picture_ = xcb_generate_id(c);
    // The ARGB32 format is what makes the pixmap's alpha count when compositing with OVER.
    xcb_render_create_picture(c, picture_, pixmap_, argb->id, 0, nullptr);
    // The cache keys come from the unscaled image and the placement's size, matching the check at
    // the top.
    uploadedFrom_ = image;
    uploadedWidth_ = at.width;
    uploadedHeight_ = at.height;
    uploadedColour_ = colour;
    return true;
}

void X11TrayIcon::releasePicture() {
    xcb_connection_t* c = connection_.xcb();
    if (picture_ != XCB_NONE) xcb_render_free_picture(c, picture_);
    if (pixmap_ != XCB_NONE) xcb_free_pixmap(c, pixmap_);
    picture_ = XCB_NONE;
    pixmap_ = XCB_NONE;
    // Clearing the image too means no later upload can match a picture that has been freed.
    uploadedFrom_.reset();
}

}  // namespace platform::x11
