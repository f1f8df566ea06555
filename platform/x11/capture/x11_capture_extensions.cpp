/*
 * Asks the X server about Composite, Damage, Render and MIT-SHM, and records which are usable, the
 * Damage event number and the Render picture formats. probeCaptureExtensions fills an
 * X11CaptureExtensions once. Its format lookups then read only the stored formats reply and send
 * no further requests.
 */
#include "platform/x11/capture/x11_capture_extensions.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb_renderutil.h>

#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

namespace {

bool present(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    // The data is the cached QueryExtension reply; a null reply counts as absent.
    return data != nullptr && data->present != 0;
}

}  // namespace

X11CaptureExtensions probeCaptureExtensions(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    X11CaptureExtensions out;
    // Sends all four QueryExtension requests before the first answer is awaited, so their replies
    // come back together.
    for (xcb_extension_t* e : {&xcb_composite_id, &xcb_damage_id, &xcb_render_id, &xcb_shm_id})
        xcb_prefetch_extension_data(c, e);

    if (present(c, &xcb_composite_id)) {
        XcbPtr<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // Version 0.4 is asked for, yet 0.2 suffices: a server answering 0.3 counts, one answering
        // 0.1 does not.
        out.composite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    if (present(c, &xcb_damage_id)) {
        XcbPtr<xcb_damage_query_version_reply_t> v(
            xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        const auto base = connection.extensionEventBase(&xcb_damage_id);
        out.damage = v != nullptr && base.has_value();
        // The event number is the extension's first event plus the DamageNotify offset. It is set
        // even when the version query failed, though damage stays false then.
        if (base) out.damageEvent = static_cast<std::uint8_t>(*base + XCB_DAMAGE_NOTIFY);
    }
    if (present(c, &xcb_render_id)) {
        XcbPtr<xcb_render_query_version_reply_t> v(
            xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        // The reply is owned by out.formats, and every later format lookup reads it.
        out.formats.reset(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        out.render = v != nullptr && out.formats != nullptr;
    }
    if (present(c, &xcb_shm_id)) {
        XcbPtr<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        out.shm = v != nullptr;
    }
    out.rootDepth = connection.screen().root_depth;
    if (out.render) {
        // Formats are looked up only with Render, so without it all three stay 0.
        out.rootFormat = out.formatOfVisual(connection.screen().root_visual);
        const xcb_render_pictforminfo_t* rgb =
            xcb_render_util_find_standard_format(out.formats.get(), XCB_PICT_STANDARD_RGB_24);
        out.rgb24Format = rgb != nullptr ? rgb->id : 0;
        const xcb_render_pictforminfo_t* argb =
            xcb_render_util_find_standard_format(out.formats.get(), XCB_PICT_STANDARD_ARGB_32);
        out.argb32Format = argb != nullptr ? argb->id : 0;
    }
    return out;
}

std::string X11CaptureExtensions::lacking() const {
    std::string out;
    // Composite and MIT-SHM are never listed, as streaming works without them.
    const auto add = [&](const char* what) { out += (out.empty() ? "" : " and ") + std::string(what); };
    if (!render) add("the RENDER extension");
    if (!damage) add("the DAMAGE extension");
    // The formats are looked for only where Render answers.
    if (render && rootFormat == 0) add("a Render picture format for the root window's visual");
    if (render && argb32Format == 0) add("the Render picture format a8r8g8b8");
    return out;
}

xcb_render_pictformat_t X11CaptureExtensions::formatOfVisual(xcb_visualid_t visual) const {
    if (!formats) return 0;
    const xcb_render_pictvisual_t* v = xcb_render_util_find_visual_format(formats.get(), visual);
    return v != nullptr ? v->format : 0;
}

xcb_render_pictformat_t X11CaptureExtensions::formatOfDepth(std::uint8_t depth) const {
    if (!formats) return 0;
    // The root depth is checked first, so on a depth-24 root, depth 24 gets the root visual's own
    // format rather than the standard x8r8g8b8. Any depth other than the root's, 24 or 32 gives 0.
    if (depth == rootDepth) return rootFormat;
    if (depth == 24) return rgb24Format;
    return depth == 32 ? argb32Format : 0;
}

xcb_render_pictformat_t X11CaptureExtensions::withoutAlpha(xcb_render_pictformat_t format) const {
    if (!formats) return 0;
    const xcb_render_pictforminfo_t* of = nullptr;
    // First finds the description of format; an id not in the reply, or an indexed format, gives
    // 0.
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem > 0;
         xcb_render_pictforminfo_next(&it))
        if (it.data->id == format) of = it.data;
    if (of == nullptr || of->type != XCB_RENDER_PICT_TYPE_DIRECT) return 0;
    if (of->direct.alpha_mask == 0) return format;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& a = f.direct;
        const xcb_render_directformat_t& b = of->direct;
        // A match has the same depth, the same red, green and blue shifts and masks, and no alpha
        // mask; the first in the reply's order wins.
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == of->depth && a.alpha_mask == 0 &&
            a.red_shift == b.red_shift && a.red_mask == b.red_mask && a.green_shift == b.green_shift &&
            a.green_mask == b.green_mask && a.blue_shift == b.blue_shift && a.blue_mask == b.blue_mask)
            return f.id;
    }
    return 0;
}

}  // namespace platform::x11
