#pragma once

#include <xcb/xcb.h>

#include <cstdint>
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

// The colour (0xRRGGBB) the screen shows at a pixel of the root, with all that stands there
// (a compositing manager's picture too); absent when it cannot be read or the root's visual
// is not TrueColor.
std::optional<std::uint32_t> screenColourAt(X11Connection& connection, int x, int y);

// $XDG_CACHE_HOME/vantorel, else ~/.cache/vantorel (an XDG_CACHE_HOME that is not an
// absolute path is ignored, as the XDG rules say); empty when neither can be known.
std::filesystem::path rootPictureCacheDirectory();

// The desktop picture of last resort: the root's background pixmap saved as a PNG in
// `directory` (made when missing) and handed on as that file's address ("file:///...").
// The file is named after its content, so a changed background has a new address and an
// unchanged one keeps its address without being written again; older pictures saved there
// are removed, and so are half-written files left by a program that was ended while it wrote
// one. Absent when the root names no pixmap, it cannot be read, or the file cannot be written.
std::optional<std::string> saveRootPicture(
    X11Connection& connection, const std::filesystem::path& directory = rootPictureCacheDirectory());

// saveRootPicture's address, saved again only after the root's background properties were set
// (desktop tools set them for every picture they paint) or the file went: asking costs nothing
// while the background stays. Main thread; follows the root's property changes.
class RootPictureWatch {
public:
    RootPictureWatch(X11Connection& connection, std::filesystem::path directory);
    RootPictureWatch(const RootPictureWatch&) = delete;
    RootPictureWatch& operator=(const RootPictureWatch&) = delete;
    ~RootPictureWatch();

    std::optional<std::string> url();

private:
    X11Connection& connection_;
    std::filesystem::path directory_;
    std::uint64_t handler_ = 0;
    xcb_atom_t atoms_[2]{};
    bool changed_ = true;
    std::optional<std::string> url_;
    std::filesystem::path file_;
};

}  // namespace platform::x11
