#pragma once

#include <xcb/xcb.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/imaging/image.h"

namespace platform::x11 {

class X11Connection;

// The root properties by which desktop tools name the pixmap they painted the background into.
inline constexpr const char* kRootPixmapProperty = "_XROOTPMAP_ID";
inline constexpr const char* kSetRootPixmapProperty = "ESETROOT_PMAP_ID";

// The pixmap the root's background properties name; XCB_NONE when neither is set.
xcb_pixmap_t rootPixmap(X11Connection& connection);

// That pixmap's pixels; null when there is none or it cannot be read.
ImageRef readRootPicture(X11Connection& connection);

// $XDG_CACHE_HOME/vantorel, else ~/.cache/vantorel (an XDG_CACHE_HOME that is not an
// absolute path is ignored, as the XDG rules say); empty when neither can be known.
std::filesystem::path rootPictureCacheDirectory();

// The desktop picture of last resort: the root's background pixmap saved as a PNG in
// `directory` (made when missing) and handed on as that file's address ("file:///...").
// The file is named after its content, so a changed background has a new address and an
// unchanged one keeps its address without being written again; older pictures saved there
// are removed. Absent when the root names no pixmap, it cannot be read, or the file cannot
// be written.
std::optional<std::string> saveRootPicture(
    X11Connection& connection, const std::filesystem::path& directory = rootPictureCacheDirectory());

}  // namespace platform::x11
