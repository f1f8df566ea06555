/*
 * Follows the root's top-level windows so capture streams can compose frames of them and tell what
 * changed. With Composite, every top-level is redirected. When events have marked the tree dirty,
 * refresh() rebuilds one Render picture per viewable window in stacking order, leaving out the
 * program's own windows and those on other desktops. Without Composite, one picture and one Damage
 * cover the whole root. handle() turns Damage and structure events into numbered changes that
 * changesSince() hands out, and rearm() empties the Damage objects that reported so they report
 * again.
 */
#include "platform/x11/capture/x11_capture_windows.h"

#include <xcb/composite.h>

#include <algorithm>
#include <string>

#include "platform/imaging/pixel_region.h"
#include "platform/x11/capture/x11_capture_extensions.h"
#include "platform/x11/capture/x11_root_picture.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_client_info.h"

namespace platform::x11 {

namespace {

// How deep below a top-level a program window is looked for (a frame, a plate, the client).
constexpr int kFrameDepth = 3;
// How many changes are remembered for changesSince(); a stream further behind takes everything.
constexpr std::size_t kKeptChanges = 256;

}  // namespace

X11CaptureWindows::X11CaptureWindows(X11Connection& connection, const X11CaptureExtensions& extensions)
    : connection_(connection), extensions_(extensions), c_(connection.xcb()) {
    composited_ = extensions_.composite;
    rootPixmapAtom_ = connection_.atom(kRootPixmapProperty);
    setRootPixmapAtom_ = connection_.atom(kSetRootPixmapProperty);
    currentDesktopAtom_ = connection_.atom("_NET_CURRENT_DESKTOP");
    xembedInfoAtom_ = connection_.atom("_XEMBED_INFO");
    compositingManagerAtom_ = connection_.atom("_NET_WM_CM_S" + std::to_string(connection_.screenNumber()));
    // The handler is in place before root events are selected, so the first structure events
    // already reach handle().
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handle(e); });
    connection_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_window_t root = connection_.root();
    if (composited_) {
        // Automatic redirection keeps the server drawing the screen as before, while each
        // top-level gets an off-screen pixmap that refresh() can name.
        xcb_composite_redirect_subwindows(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    } else {
        screenPicture_ = xcb_generate_id(c_);
        // IncludeInferiors makes the root picture show the children's pixels too, not just the
        // bare root.
        const std::uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        xcb_render_create_picture(c_, screenPicture_, root, extensions_.rootFormat,
                                  XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors);
        screenDamage_ = xcb_generate_id(c_);
        xcb_damage_create(c_, screenDamage_, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    }
    connection_.flush();
}

X11CaptureWindows::~X11CaptureWindows() {
    // The handler goes first, so no event reaches a half-destroyed object; on a lost connection no
    // request is sent.
    connection_.removeEventHandler(handler_);
    if (connection_.isLost()) return;
    for (auto& [window, t] : tracked_) release(t);
    if (background_ != XCB_NONE) xcb_render_free_picture(c_, background_);
    if (screenPicture_ != XCB_NONE) xcb_render_free_picture(c_, screenPicture_);
    if (screenDamage_ != XCB_NONE) xcb_damage_destroy(c_, screenDamage_);
    if (composited_)
        xcb_composite_unredirect_subwindows(c_, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    connection_.flush();
}

bool X11CaptureWindows::ownedByProgram(xcb_window_t window) const {
    if (connection_.ownsWindow(window) || programFrames_.count(window) != 0) return true;
    // Until refresh() tells a frame from a tray host, a parent just given counts as a frame.
    if (std::any_of(reparented_.begin(), reparented_.end(),
                    [&](const auto& r) { return r.second == window; }))
        return true;
    const auto it = tracked_.find(window);
    return it != tracked_.end() && it->second.program;
}

void X11CaptureWindows::changed(xcb_window_t window) {
    treeDirty_ = true;
    // Program windows only mark the tree dirty, since refresh() leaves them out of the layers and
    // their moves need no full frame. Any other window notes an empty box, which changesSince()
    // reads as everything.
    if (!ownedByProgram(window)) note(PixelBox{});
}

void X11CaptureWindows::note(const PixelBox& box) {
    ++version_;
    changes_.push_back(Change{version_, box});
    // Keeps at most kKeptChanges entries. forgotten_ becomes the version of the dropped entry, so
    // a stream that has seen that version can still be answered from the rest.
    if (changes_.size() > kKeptChanges) {
        forgotten_ = changes_.front().version;
        changes_.pop_front();
    }
}

std::optional<std::vector<PixelBox>> X11CaptureWindows::changesSince(std::uint64_t version) const {
    // A stream older than the last dropped change missed it and gets nullopt. Example: after
    // version 40 is dropped, a stream at 39 gets nullopt, while one at 40 gets the boxes of 41
    // onward.
    if (version < forgotten_) return std::nullopt;
    std::vector<PixelBox> boxes;
    for (auto it = changes_.rbegin(); it != changes_.rend() && it->version > version; ++it) {
        // Walking back from the newest, any empty box among the unseen changes means a full
        // change. With nothing newer the vector is empty.
        if (it->box.empty()) return std::nullopt;
        boxes.push_back(it->box);
    }
    return boxes;
}

void X11CaptureWindows::handle(const xcb_generic_event_t& event) {
    // The mask drops the bit set on events sent by another client.
    const std::uint8_t type = event.response_type & 0x7f;
    const xcb_window_t root = connection_.root();
    if (extensions_.damage && type == extensions_.damageEvent) {
        // The area is the bounding box of the damage so far, in the drawable's own pixels.
        const auto& d = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
        // Converted to corner form: x 5, y 10, width 20, height 30 gives the box from 5,10 to
        // 25,40.
        const PixelBox area{d.area.x, d.area.y, d.area.x + d.area.width, d.area.y + d.area.height};
        if (d.damage == screenDamage_) {
            screenDamaged_ = true;
            if (!area.empty()) note(area);
            return;
        }
        const auto it = damages_.find(d.damage);
        if (it == damages_.end()) return;
        const auto t = tracked_.find(it->second);
        if (t == tracked_.end()) return;
        t->second.damaged = true;
        const Tracked& w = t->second;
        // Damage reports relative to the window's inner origin, so the area moves by the window's
        // position plus its border. Example: at 100,50 with border 1, area 0,0 to 10,10 becomes
        // 101,51 to 111,61.
        if (!area.empty()) note(area.offset(w.x + w.border, w.y + w.border));
        return;
    }
    switch (type) {
        case XCB_CREATE_NOTIFY: {
            // A new window shows nothing until it is mapped.
            if (reinterpret_cast<const xcb_create_notify_event_t&>(event).parent == root) treeDirty_ = true;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (e.event != root) break;
            // changed() runs before the window leaves programFrames_ and tracked_, so a destroyed
            // program frame is still recognised and notes no full change.
            changed(e.window);
            programFrames_.erase(e.window);
            if (const auto it = tracked_.find(e.window); it != tracked_.end()) {
                // Its damage went with it on the server; the named pixmap and its picture stay
                // until freed.
                damages_.erase(it->second.damage);
                // Cleared first so release() sends no DamageDestroy for an id the server already
                // dropped.
                it->second.damage = XCB_NONE;
                release(it->second);
                tracked_.erase(it);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event != root) break;
            changed(e.window);
            // Mapped again: its contents live in a new pixmap.
            if (const auto it = tracked_.find(e.window); it != tracked_.end()) it->second.stale = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (e.event == root) changed(e.window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.event == root) changed(e.window);
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_circulate_notify_event_t&>(event);
            if (e.event == root) changed(e.window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (e.event != root) break;
            // Only the program's own windows taken by another parent wait for refresh(). Until
            // then ownedByProgram() counts the new parent, so its changes note no full change.
            if (connection_.ownsWindow(e.window) && e.parent != root) {
                // A window manager's frame, or a tray host embedding an icon: refresh() tells.
                reparented_.emplace_back(e.window, e.parent);
                treeDirty_ = true;
            } else {
                changed(e.window);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // A new root pixmap property makes refreshBackground() look again, and streams redraw
            // everything.
            if (e.window == root && (e.atom == rootPixmapAtom_ || e.atom == setRootPixmapAtom_)) {
                backgroundDirty_ = true;
                // Without a picture the colour is seen again where the list is rebuilt.
                treeDirty_ = true;
                note(PixelBox{});
            }
            // Another desktop shown: its clients show, the others' no longer.
            if (e.window == root && e.atom == currentDesktopAtom_) {
                treeDirty_ = true;
                // Only the version moves; no box is recorded, and the window list follows in
                // refresh().
                ++version_;
            }
            break;
        }
        default:
            break;
    }
}

std::vector<bool> X11CaptureWindows::holdProgramWindows(const std::vector<xcb_window_t>& windows) {
    // The program's windows within each top-level, level by level, every query of a level in
    // one round trip; nothing is looked for below one of them.
    std::vector<std::size_t> holders;
    std::vector<xcb_window_t> found;
    std::vector<std::pair<std::size_t, xcb_window_t>> level;
    for (std::size_t i = 0; i < windows.size(); ++i) level.emplace_back(i, windows[i]);
    // Depth 0 lists a top-level's children, depth 1 their children, and depth 2 theirs. Example:
    // for frame F holding plate P holding program window W, W is found at depth 1 and marks F.
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(level.size());
        for (const auto& [i, w] : level) cookies.push_back(xcb_query_tree(c_, w));
        std::vector<std::pair<std::size_t, xcb_window_t>> next;
        for (std::size_t k = 0; k < level.size(); ++k) {
            XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, cookies[k], nullptr));
            if (!tree) continue;
            const std::size_t i = level[k].first;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int n = 0; n < xcb_query_tree_children_length(tree.get()); ++n) {
                if (connection_.ownsWindow(children[n])) {
                    holders.push_back(i);
                    found.push_back(children[n]);
                } else {
                    next.emplace_back(i, children[n]);
                }
            }
        }
        level = std::move(next);
    }
    std::vector<bool> out(windows.size(), false);
    // Candidates carrying _XEMBED_INFO are tray icons, so a top-level holding only those stays not
    // the program's.
    const std::vector<bool> own = ownWindows(found);
    for (std::size_t k = 0; k < found.size(); ++k)
        if (own[k]) out[holders[k]] = true;
    return out;
}

std::vector<bool> X11CaptureWindows::ownWindows(const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows)
        cookies.push_back(xcb_get_property(c_, 0, w, xembedInfoAtom_, XCB_ATOM_ANY, 0, 0));
    std::vector<bool> out;
    out.reserve(windows.size());
    for (const xcb_get_property_cookie_t cookie : cookies) {
        // No reply: the window is gone.
        XcbPtr<xcb_get_property_reply_t> info(xcb_get_property_reply(c_, cookie, nullptr));
        out.push_back(info && info->type == XCB_ATOM_NONE);
    }
    return out;
}

void X11CaptureWindows::takeProgramFrames() {
    if (reparented_.empty()) return;
    std::vector<xcb_window_t> windows;
    for (const auto& [window, parent] : reparented_) windows.push_back(window);
    const std::vector<bool> own = ownWindows(windows);
    for (std::size_t k = 0; k < reparented_.size(); ++k) {
        // A tray host embedding the program's icon is not a frame of the program and stays shown.
        if (!own[k]) continue;
        const xcb_window_t frame = reparented_[k].second;
        programFrames_.insert(frame);
        if (const auto it = tracked_.find(frame); it != tracked_.end()) it->second.program = true;
    }
    // Every pending parent is now decided, so none counts in ownedByProgram() any longer.
    reparented_.clear();
}

void X11CaptureWindows::release(Tracked& t) {
    // The picture is freed before the pixmap it was made on. Every id is reset, so releasing twice
    // sends nothing.
    if (t.picture != XCB_NONE) xcb_render_free_picture(c_, t.picture);
    if (t.pixmap != XCB_NONE) xcb_free_pixmap(c_, t.pixmap);
    if (t.damage != XCB_NONE) {
        xcb_damage_destroy(c_, t.damage);
        damages_.erase(t.damage);
    }
    t.picture = XCB_NONE;
    t.pixmap = XCB_NONE;
    t.damage = XCB_NONE;
}

void X11CaptureWindows::refreshBackground() {
    if (!backgroundDirty_) return;
    backgroundDirty_ = false;
    const xcb_pixmap_t pixmap = rootPixmap(connection_);
    if (pixmap == backgroundPixmap_ && background_ != XCB_NONE) return;
    if (background_ != XCB_NONE) xcb_render_free_picture(c_, background_);
    background_ = XCB_NONE;
    backgroundPixmap_ = pixmap;
    // No root pixmap, or one whose geometry or depth has no format, leaves background_ at None,
    // and refresh() then samples the colour instead.
    if (pixmap == XCB_NONE) return;
    XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, pixmap), nullptr));
    if (!g) return;
    const xcb_render_pictformat_t format = extensions_.formatOfDepth(g->depth);
    if (format == 0) return;
    background_ = xcb_generate_id(c_);
    // Repeat tiles the pixmap over any area larger than it.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    xcb_render_create_picture(c_, background_, pixmap, format, XCB_RENDER_CP_REPEAT, &repeat);
}

void X11CaptureWindows::refresh() {
    // The background is checked even without Composite; the window list is checked only with it
    // and after a structure change.
    refreshBackground();
    if (!composited_ || !treeDirty_) return;
    treeDirty_ = false;
    takeProgramFrames();
    // The selection-owner request goes out before the tree reply is awaited, so both share one
    // round trip.
    const xcb_get_selection_owner_cookie_t manager = xcb_get_selection_owner(c_, compositingManagerAtom_);
    XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, connection_.root()), nullptr));
    XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c_, manager, nullptr));
    if (!tree) {
        connection_.checkConnection();
        return;
    }
    // A compositing manager that came or went shows windows with alpha otherwise: each
    // window's picture is made anew.
    const bool composites = owner && owner->owner != XCB_WINDOW_NONE;
    if (composites != managerComposites_)
        for (auto& [w, t] : tracked_) t.stale = true;
    managerComposites_ = composites;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    // Attributes and geometry of every child are all requested before any reply is read: one round
    // trip for the whole list.
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c_, children[i]));
        geometries.push_back(xcb_get_geometry(c_, children[i]));
    }

    std::vector<xcb_window_t> viewable;
    std::vector<PixelBox> covered;
    std::vector<xcb_window_t> unknown;
    std::unordered_set<xcb_window_t> seen;
    // QueryTree lists children bottom to top, so viewable, and with it layers_, keeps the stacking
    // order, lowest first.
    for (int i = 0; i < count; ++i) {
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c_, attributes[i], nullptr));
        XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, geometries[i], nullptr));
        // InputOnly windows and windows that are not viewable draw nothing.
        if (!a || !g || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const xcb_window_t w = children[i];
        const bool known = tracked_.count(w) != 0;
        Tracked& t = tracked_[w];
        // Size includes the border on both sides: 800 by 600 with border 2 gives 804 by 604.
        const int width = g->width + 2 * g->border_width;
        const int height = g->height + 2 * g->border_width;
        if (!known) {
            t.program = connection_.ownsWindow(w) || programFrames_.count(w) != 0;
            // New windows not yet known as the program's are searched below for its windows
            // further down.
            if (!t.program) unknown.push_back(w);
        }
        // A window that was resized or mapped again has a new pixmap.
        if (width != t.width || height != t.height || a->visual != t.visual) t.stale = true;
        t.x = g->x;
        t.y = g->y;
        t.width = width;
        t.height = height;
        t.border = g->border_width;
        t.visual = a->visual;
        viewable.push_back(w);
        covered.push_back(PixelBox{t.x, t.y, t.x + width, t.y + height});
        seen.insert(w);
    }
    const std::vector<bool> holding = holdProgramWindows(unknown);
    for (std::size_t i = 0; i < unknown.size(); ++i)
        if (holding[i]) tracked_[unknown[i]].program = true;

    // Windows no longer viewable give up what was made for them; mapping one again
    // makes it anew.
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        release(it->second);
        it = tracked_.erase(it);
    }

    const std::unordered_set<xcb_window_t> notShown = topLevelsNotShown();
    layers_.clear();
    for (const xcb_window_t w : viewable) {
        Tracked& t = tracked_[w];
        // Windows of other desktops keep their entry and any Damage but get no layer.
        if (notShown.count(w) != 0) continue;
        if (t.program) {
            // The program's own windows give up their picture and Damage, which leaves them out of
            // every frame.
            release(t);
            continue;
        }
        // One Damage per window, made once and kept until release().
        if (t.damage == XCB_NONE) {
            t.damage = xcb_generate_id(c_);
            xcb_damage_create(c_, t.damage, w, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
            damages_[t.damage] = w;
        }
        if (t.stale || t.picture == XCB_NONE) {
            if (t.picture != XCB_NONE) xcb_render_free_picture(c_, t.picture);
            if (t.pixmap != XCB_NONE) xcb_free_pixmap(c_, t.pixmap);
            t.pixmap = xcb_generate_id(c_);
            // Names the pixmap now backing the window; a resize or a new mapping gives another,
            // hence the stale flag.
            xcb_composite_name_window_pixmap(c_, w, t.pixmap);
            // Without a compositing manager the server copies a window's pixels into its
            // parent, its alpha left out: the frame shows it alike.
            const xcb_render_pictformat_t ofVisual = extensions_.formatOfVisual(t.visual);
            const xcb_render_pictformat_t opaqueFormat = extensions_.withoutAlpha(ofVisual);
            const xcb_render_pictformat_t format =
                managerComposites_ || opaqueFormat == 0 ? ofVisual : opaqueFormat;
            t.picture = XCB_NONE;
            // A visual that Render does not know gets no picture and so no layer, until the window
            // goes stale again.
            if (format != 0) {
                t.picture = xcb_generate_id(c_);
                xcb_render_create_picture(c_, t.picture, t.pixmap, format, 0, nullptr);
            }
            t.opaque = format != 0 && extensions_.withoutAlpha(format) == format;
            t.stale = false;
        }
        if (t.picture != XCB_NONE)
            layers_.push_back(Layer{w, t.x, t.y, t.width, t.height, t.picture, t.opaque});
    }
    // covered holds every viewable top-level, including the program's and other desktops' windows.
    if (background_ == XCB_NONE) seeBackgroundColour(covered);
}

void X11CaptureWindows::seeBackgroundColour(const std::vector<PixelBox>& windows) {
    PixelRegion free(PixelBox{0, 0, connection_.rootWidth(), connection_.rootHeight()});
    for (const PixelBox& b : windows) free.subtract(PixelRegion(b));
    std::optional<PixelBox> first;
    free.forEach([&](const PixelBox& b) {
        if (!first) first = b;
    });
    if (!first) return;
    // The colour is read at the first uncovered box's top-left pixel; only a new colour notes a
    // full change.
    const std::optional<std::uint32_t> colour = screenColourAt(connection_, first->x0, first->y0);
    if (!colour || *colour == backgroundColour_) return;
    backgroundColour_ = *colour;
    note(PixelBox{});
}

std::unordered_set<xcb_window_t> X11CaptureWindows::topLevelsNotShown() {
    const xcb_window_t root = connection_.root();
    const auto listed =
        readProperty(connection_, root, connection_.atom("_NET_CLIENT_LIST")).values(XCB_ATOM_WINDOW);
    // Without a client list every window counts as shown.
    if (!listed) return {};
    const std::uint32_t current =
        readProperty(connection_, root, currentDesktopAtom_, 1).value(XCB_ATOM_CARDINAL).value_or(0);
    std::vector<xcb_window_t> level;
    for (const ClientInfo& c : readClients(
             connection_, std::vector<xcb_window_t>(listed->begin(), listed->end()), ClientDetail::Full)) {
        if (c.exists && !c.shownOnDesktop(current)) level.push_back(c.window);
    }
    // Each one's top-level: its ancestor whose parent is the root (its frame, or itself).
    std::unordered_set<xcb_window_t> out;
    // Climbs one parent per level, up to kFrameDepth + 1 levels, with each level's queries in one
    // round trip. Example: for client C in frame F, depth 0 finds F as C's parent and depth 1
    // finds the root as F's, so F goes in; a client right under the root goes in itself.
    for (int depth = 0; depth < kFrameDepth + 1 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const xcb_window_t w : level) cookies.push_back(xcb_query_tree(c_, w));
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, cookies[i], nullptr));
            if (!tree) continue;
            if (tree->parent == root)
                out.insert(level[i]);
            else
                next.push_back(tree->parent);
        }
        level = std::move(next);
    }
    return out;
}

void X11CaptureWindows::rearm() {
    // Subtracting everything empties a Damage, so its next report covers only new drawing; only
    // the Damage objects that reported are emptied.
    if (screenDamaged_) {
        xcb_damage_subtract(c_, screenDamage_, XCB_NONE, XCB_NONE);
        screenDamaged_ = false;
    }
    for (auto& [w, t] : tracked_) {
        if (!t.damaged) continue;
        t.damaged = false;
        if (t.damage != XCB_NONE) xcb_damage_subtract(c_, t.damage, XCB_NONE, XCB_NONE);
    }
}

}  // namespace platform::x11
