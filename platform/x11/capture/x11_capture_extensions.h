#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

class X11Connection;

// What the server offers for capture: the extensions, their first event numbers, and the
// Render picture formats the frames are composed in.
struct X11CaptureExtensions {
    bool composite = false;  // 0.2 or later: NameWindowPixmap
    bool damage = false;
    bool render = false;
    bool shm = false;
    std::uint8_t damageEvent = 0;  // the DamageNotify event number
    XcbPtr<xcb_render_query_pict_formats_reply_t> formats;
    // The root visual's format, the standard one of depth 24 (x8r8g8b8), and the standard
    // one of depth 32 (a8r8g8b8, the program's own pixel layout) frames are composed in.
    xcb_render_pictformat_t rootFormat = 0;
    xcb_render_pictformat_t rgb24Format = 0;
    xcb_render_pictformat_t argb32Format = 0;
    std::uint8_t rootDepth = 0;

    // Streams need Render and Damage (MIT-SHM makes the fetch cheaper; without it frames are
    // fetched with plain GetImage); Composite is what leaves the program's own windows out.
    bool canStream() const { return render && damage && rootFormat != 0 && argb32Format != 0; }
    // What the server lacks of that, in words ("the RENDER extension and the DAMAGE
    // extension"); empty when it can stream.
    std::string lacking() const;
    // The picture format of a visual; 0 when Render does not know it.
    xcb_render_pictformat_t formatOfVisual(xcb_visualid_t visual) const;
    // The format of pixmaps of a depth with the root visual's layout (or ARGB at depth 32).
    xcb_render_pictformat_t formatOfDepth(std::uint8_t depth) const;
    // The format of the same depth and colour layout as `format` with no alpha channel (x8r8g8b8
    // of depth 32 for a8r8g8b8), `format` itself when it has none; 0 when the server has none.
    xcb_render_pictformat_t withoutAlpha(xcb_render_pictformat_t format) const;
};

// Asks the server (one round trip per extension); the versions are announced as the
// extensions require before their first use.
X11CaptureExtensions probeCaptureExtensions(X11Connection& connection);

}  // namespace platform::x11
