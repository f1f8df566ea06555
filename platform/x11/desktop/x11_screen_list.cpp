/*
 * Reads the X monitors into screens and keeps them current lazily: handleEvent only raises dirty
 * flags, and layout(), screens() and mainScreen() call refresh() or refreshMain() when a flag is
 * up. refresh() reads the monitors, picks the primary, builds the X11Layout that maps pixels to
 * points, and cuts the work area and panel struts out of each monitor for its visible frame.
 * Existing X11Screen objects are matched by display id and updated in place, so handles held
 * elsewhere follow changes. Names of monitor atoms and outputs are cached across refreshes.
 */
#include "platform/x11/desktop/x11_screen_list.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"

namespace platform::x11 {

namespace {

// Area shared by two rectangles, in long long so that the product cannot overflow int; 0 when they
// only touch or lie apart. Example: (0,0,100,100) and (50,50,100,100) give 50 × 50 = 2500.
long long overlap(const PixelRect& a, const PixelRect& b) {
    const long long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Strips spaces and tabs from both ends; an all-blank string yields an empty one, so "  Xft.dpi\t"
// compares equal to "Xft.dpi".
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

X11ScreenList::X11ScreenList(X11Connection& connection) : connection_(connection), panels_(connection) {
    xcb_connection_t* c = connection_.xcb();
    // An empty result skips all RandR use: no notifications are selected, monitorsSupported_ stays
    // false, and readMonitors falls back to the whole root as one monitor.
    randrEvents_ = connection_.extensionEventBase(&xcb_randr_id);
    if (randrEvents_) {
        XcbPtr<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // GetMonitors needs RandR 1.5; an older server still sends notifications, but the monitors
        // are then read as the single root rectangle.
        monitorsSupported_ = version && (version->major_version > 1 || version->minor_version >= 5);
        xcb_randr_select_input(c, connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    // Interned up front because handleEvent and the readers look these atoms up by name through
    // connection_.atom.
    connection_.internAtoms({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST",
                             "_NET_ACTIVE_WINDOW", "RESOURCE_MANAGER"});
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // The handler captures this and the destructor removes it, which is why copying the list is
    // deleted.
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11ScreenList::~X11ScreenList() { connection_.removeEventHandler(handler_); }

void X11ScreenList::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks events another client sent with SendEvent; masking it treats those like
    // events from the server.
    const std::uint8_t type = event.response_type & 0x7f;
    // RandR event codes count from the extension's base; screen changes and output or CRTC changes
    // both mean the monitors must be read again.
    if (randrEvents_ && (type == *randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                         type == *randrEvents_ + XCB_RANDR_NOTIFY)) {
        dirty_ = true;
        return;
    }
    // A ConfigureNotify on the root reports a change of its size, which changes the fallback
    // monitor and the extents struts are measured against.
    if (type == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == connection_.root()) {
        dirty_ = true;
        return;
    }
    // Whether an event alters the reserved strips is decided by X11Panels.
    if (panels_.changedBy(event)) {
        dirty_ = true;
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (p.window != connection_.root()) return;
    // A new active window can move only the main screen, so it raises mainDirty_ alone and the
    // monitors are not read again.
    if (p.atom == connection_.atom("_NET_ACTIVE_WINDOW")) {
        mainDirty_ = true;
    } else if (p.atom == connection_.atom("_NET_WORKAREA") ||
               p.atom == connection_.atom("_NET_CURRENT_DESKTOP") ||
               p.atom == connection_.atom("RESOURCE_MANAGER") ||
               p.atom == connection_.atom("_NET_CLIENT_LIST")) {
        // A change of the client list may change which panels exist, and with them the visible
        // frames.
        dirty_ = true;
    }
}

// Always returns at least one monitor: the RandR 1.5 list when supported and non-empty, otherwise
// the whole root as a single primary monitor keyed "screen".
std::vector<X11ScreenList::Monitor> X11ScreenList::readMonitors() const {
    xcb_connection_t* c = connection_.xcb();
    std::vector<Monitor> out;
    if (monitorsSupported_) {
        // The final 1 asks for active monitors only.
        XcbPtr<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_.root(), 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& info = *it.data;
                // Zero-sized monitors are skipped; if every monitor is, the fallback below
                // applies.
                if (info.width == 0 || info.height == 0) continue;
                Monitor m;
                // Each name atom is resolved once and cached, since the lookup costs a round trip.
                auto named = names_.find(info.name);
                if (named == names_.end())
                    named = names_.emplace(info.name, connection_.atomName(info.name)).first;
                m.key = named->second;
                m.name = m.key;
                m.pixels = PixelRect{info.x, info.y, info.width, info.height};
                m.primary = info.primary != 0;
                // The first output's name, when the monitor has one (a monitor set by hand
                // may have none).
                if (xcb_randr_monitor_info_outputs_length(&info) > 0) {
                    const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(&info)[0];
                    auto known = outputNames_.find(output);
                    if (known == outputNames_.end()) {
                        XcbPtr<xcb_randr_get_output_info_reply_t> o(xcb_randr_get_output_info_reply(
                            c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
                        std::string name;
                        if (o) {
                            name = validUtf8(std::string(
                                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(o.get())),
                                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(o.get()))));
                        }
                        // An empty name is cached too, so a failed lookup is not repeated on later
                        // reads.
                        known = outputNames_.emplace(output, name).first;
                    }
                    // The output's name replaces only the shown name; the key stays the atom's
                    // name, so the display id stays tied to the monitor.
                    if (!known->second.empty()) m.name = known->second;
                }
                // Without a name the key is built from the position, e.g. "monitor at 1920,0", so
                // such a monitor keeps its id only while it stays there.
                if (m.key.empty())
                    m.key = "monitor at " + std::to_string(info.x) + "," + std::to_string(info.y);
                if (m.name.empty()) m.name = m.key;
                out.push_back(std::move(m));
            }
            if (!out.empty()) return out;
        }
    }
    // Also reached when RandR gave no reply or no monitor of nonzero size.
    out.push_back(Monitor{"screen", "screen",
                          PixelRect{0, 0, connection_.rootWidth(), connection_.rootHeight()}, true});
    return out;
}

std::optional<PixelRect> X11ScreenList::readWorkArea() const {
    // Both requests are made before either answer is read.
    PropertyRequest desktop(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1);
    PropertyRequest area(connection_, connection_.root(), connection_.atom("_NET_WORKAREA"));
    // Without a current desktop, desktop 0's area is used.
    const std::uint32_t current = desktop.get().value(XCB_ATOM_CARDINAL).value_or(0);
    const auto values = area.get().values(XCB_ATOM_CARDINAL);
    if (!values || values->size() < 4) return std::nullopt;
    // _NET_WORKAREA holds four values per desktop; a current desktop past the end falls back to
    // the first. Example: desktop 2 with 12 values reads from index 8; with only 8 values it reads
    // from 0.
    const std::size_t at = (static_cast<std::size_t>(current) * 4 + 4 <= values->size()) ? current * 4u : 0;
    // Caps each value at 1<<20 so that the cast to int stays non-negative.
    const auto clampInt = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, 1u << 20));
    };
    return PixelRect{clampInt((*values)[at]), clampInt((*values)[at + 1]), clampInt((*values)[at + 2]),
                     clampInt((*values)[at + 3])};
}

// Only the first Xft.dpi line counts: an unparsable, non-positive or above-1536 value gives 1 at
// once rather than passing to a later line. Example: "Xft.dpi: 144" gives 144 / 96 = 1.5.
double X11ScreenList::scaleFromResources(const std::string& resources) {
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string value = trim(line.substr(colon + 1));
        char* end = nullptr;
        const double dpi = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || !(dpi > 0) || dpi > 96 * 16) return 1;
        // A smaller Xft.dpi (Enlightenment sets 75) asks for smaller text, not for points
        // larger than pixels: a screen has at least one pixel a point, as the capture (whole
        // pixels a point) and the scene take it.
        return std::max(1.0, dpi / 96);
    }
    return 1;
}

double X11ScreenList::readScale() const {
    // The override must parse as a number in full, in (0, 16]; anything else falls through to the
    // resources, and values below 1 are raised to 1.
    if (const char* set = std::getenv("VANTOREL_SCALE")) {
        char* end = nullptr;
        const double scale = std::strtod(set, &end);
        if (end != set && *end == '\0' && scale > 0 && scale <= 16) return std::max(1.0, scale);
    }
    const auto resources = readProperty(connection_, connection_.root(), connection_.atom("RESOURCE_MANAGER"))
                               .bytes(XCB_ATOM_STRING);
    return resources ? scaleFromResources(*resources) : 1;
}

// Ids are given once per key for the session and never reused: 1 goes to a new primary only while
// no key holds it, and every other new key takes nextId_, from 2 up.
std::uint32_t X11ScreenList::idFor(const Monitor& m) const {
    if (const auto it = ids_.find(m.key); it != ids_.end()) return it->second;
    const bool oneTaken = std::any_of(ids_.begin(), ids_.end(), [](const auto& e) { return e.second == 1; });
    const std::uint32_t id = (m.primary && !oneTaken) ? 1 : nextId_++;
    ids_[m.key] = id;
    return id;
}

void X11ScreenList::refresh() const {
    // Any full read may change the main screen, so refreshMain is also due.
    dirty_ = false;
    mainDirty_ = true;
    readAt_ = std::chrono::steady_clock::now();
    std::vector<Monitor> monitors = readMonitors();
    // On a lost connection the previous monitors, layout and screens stay rather than giving way
    // to the fallback.
    if (connection_.isLost()) return;
    // Kept before the primary is chosen, so that it compares like for like with a fresh
    // readMonitors() in screens().
    monitors_ = monitors;
    // The primary: RandR's, else the monitor at the screen's origin, else the first.
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (primary == monitors.end())
        primary = std::find_if(monitors.begin(), monitors.end(),
                               [](const Monitor& m) { return m.pixels.x == 0 && m.pixels.y == 0; });
    if (primary == monitors.end()) primary = monitors.begin();
    // Exactly one monitor ends up primary, whether RandR marked none or several.
    for (auto& m : monitors) m.primary = &m == &*primary;
    // Ids go to monitors seen for the first time with the primary first, so that a primary
    // met together with others gets 1.
    idFor(*primary);

    std::vector<PixelRect> pixels;
    for (const auto& m : monitors) pixels.push_back(m.pixels);
    // The layout keeps the monitors in RandR's order, and screens_ below follows the same order,
    // so an index into one addresses the other.
    layout_ = X11Layout(pixels, static_cast<std::size_t>(primary - monitors.begin()), readScale());
    const auto workArea = readWorkArea();
    const int rootWidth = connection_.rootWidth();
    const int rootHeight = connection_.rootHeight();
    const auto struts = panels_.read(pixels, rootWidth, rootHeight);

    std::vector<std::shared_ptr<X11Screen>> next;
    for (const auto& m : monitors) {
        const std::uint32_t id = idFor(m);
        X11Screen::Values values{
            layout_.toPoints(m.pixels),
            layout_.toPoints(X11Layout::visiblePixels(m.pixels, workArea, struts, rootWidth, rootHeight)),
            layout_.scale(), m.name};
        // Matching by display id keeps the same object for a monitor that stays, so held handles
        // see the new values; screens no longer listed drop out of the list.
        const auto kept = std::find_if(screens_.begin(), screens_.end(),
                                       [&](const auto& screen) { return screen->displayId() == id; });
        if (kept != screens_.end()) {
            (*kept)->update(std::move(values));
            next.push_back(*kept);
        } else {
            next.push_back(std::make_shared<X11Screen>(id, std::move(values)));
        }
    }
    screens_ = std::move(next);
}

void X11ScreenList::refreshMain() const {
    mainDirty_ = false;
    // The primary is the main screen unless the active window can be placed.
    main_ = layout_.primaryIndex() < screens_.size() ? screens_[layout_.primaryIndex()] : nullptr;
    xcb_connection_t* c = connection_.xcb();
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) return;
    // Both requests go out before either reply is awaited, so their round trips overlap.
    const auto geometryCookie = xcb_get_geometry(c, *active);
    // Translating (0,0) gives the window's top-left in root pixels even when it is nested inside a
    // frame window.
    const auto placeCookie = xcb_translate_coordinates(c, *active, connection_.root(), 0, 0);
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, placeCookie, nullptr));
    if (!geometry || !place) return;
    const PixelRect window{place->dst_x, place->dst_y, geometry->width, geometry->height};
    long long best = 0;
    // Picks the monitor with the largest strictly positive overlap; ties keep the earlier one, and
    // a window on no monitor leaves the primary.
    for (std::size_t i = 0; i < layout_.monitors().size() && i < screens_.size(); ++i) {
        const long long area = overlap(window, layout_.monitors()[i]);
        if (area > best) best = area, main_ = screens_[i];
    }
}

const X11Layout& X11ScreenList::layout() const {
    // Only dirty_ is checked here; the periodic monitor check happens in screens() alone.
    if (dirty_) refresh();
    return layout_;
}

std::vector<ScreenRef> X11ScreenList::screens() const {
    const auto now = std::chrono::steady_clock::now();
    // Only the monitors are read on this check, and a full refresh follows only if they differ; a
    // read on a lost connection does not count as a change.
    if (!dirty_ && now - readAt_ > kMaximumAge) {
        // Everything but the monitors is followed by notifications.
        readAt_ = now;
        if (readMonitors() != monitors_ && !connection_.isLost()) dirty_ = true;
    }
    if (dirty_) refresh();
    return std::vector<ScreenRef>(screens_.begin(), screens_.end());
}

ScreenRef X11ScreenList::mainScreen() const {
    if (dirty_) refresh();
    // refresh() raises mainDirty_, so it has to run before this check.
    if (mainDirty_) refreshMain();
    return main_;
}

std::uint32_t X11ScreenList::primaryDisplayId() const {
    // Calling layout() refreshes first when needed, so screens_ is in step with the index.
    const std::size_t primary = layout().primaryIndex();
    return primary < screens_.size() ? screens_[primary]->displayId() : 0;
}

}  // namespace platform::x11
