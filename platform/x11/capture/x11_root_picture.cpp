/*
 * Reads the desktop background pixmap that desktop tools name on the root window and converts its
 * pixels to opaque RGBA. It saves them as a PNG named after a hash of the pixels in a cache folder
 * and hands back the file's URL. Saving writes a partial file beside the target and renames it,
 * then removes older pictures and partial files whose writer has ended. screenColourAt reads one
 * pixel of the screen as 0xRRGGBB. RootPictureWatch keeps the last URL and saves again only after
 * either background property changes on the root, or once the saved file is gone.
 */
#include "platform/x11/capture/x11_root_picture.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/file_access.h"
#include "platform/base/file_url.h"
#include "platform/imaging/png_codec.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

constexpr const char* kPrefix = "desktop-";
constexpr const char* kSuffix = ".png";

// Reads one 32-bit item of type PIXMAP from a root property. An atom the server does not know, a
// missing property, or a reply with fewer than four bytes gives XCB_NONE.
xcb_pixmap_t pixmapProperty(X11Connection& connection, const char* name) {
    xcb_connection_t* c = connection.xcb();
    const xcb_atom_t atom = connection.atom(name);
    if (atom == XCB_ATOM_NONE) return XCB_NONE;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection.root(), atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

// The bits a pixel takes in an image of that depth (0 when the server lists none).
int bitsPerPixel(xcb_connection_t* c, std::uint8_t depth) {
    // Looks the depth up in the pixmap formats the server listed in its setup.
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel;
    return 0;
}

// The position of the mask's lowest set bit: 0xff0000 gives 16, and a zero mask gives 0.
int shiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The same pixels always give the same name: "desktop-", sixteen hex digits, then ".png". The seed
// also mixes in width and height, so equal bytes in another shape name another file.
std::string contentName(const Image& image) {
    // A 64-bit hash of the pixels, a word at a time.
    std::uint64_t h =
        0xcbf29ce484222325ull ^ (std::uint64_t(image.width()) << 32 | std::uint32_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        const std::size_t bytes = std::size_t(image.width()) * 4;
        std::size_t i = 0;
        // Whole 8-byte words first, then the row's remaining bytes one at a time. A row 3 pixels
        // wide is 12 bytes: one word, then four single bytes.
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + i, 8);
            h = (h ^ word) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        for (; i < bytes; ++i) h = (h ^ row[i]) * 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(kPrefix) + hex + kSuffix;
}

// Whether a name is a half-written picture ("<picture>.<pid>.part") of a process that is gone.
bool leftBehind(const std::string& name) {
    // "desktop-ab.png.123.part" loses ".part" to leave "desktop-ab.png.123", whose text after the
    // last dot, 123, is the writer's pid.
    constexpr std::string_view kPart = ".part";
    if (name.rfind(kPrefix, 0) != 0 || name.size() <= kPart.size() ||
        name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0)
        return false;
    const std::string rest = name.substr(0, name.size() - kPart.size());
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot + 1 == rest.size()) return false;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str() + dot + 1, &end, 10);
    if (*end != '\0' || pid <= 0) return false;
    // A partial file of this process, or of a live one, is kept. Signal 0 only tests whether the
    // pid exists, and only ESRCH marks the writer as gone, so a process that merely cannot be
    // signalled keeps its file.
    return pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

xcb_pixmap_t rootPixmap(X11Connection& connection) {
    // _XROOTPMAP_ID is asked first; ESETROOT_PMAP_ID is asked only when that one names nothing.
    const xcb_pixmap_t p = pixmapProperty(connection, kRootPixmapProperty);
    return p != XCB_NONE ? p : pixmapProperty(connection, kSetRootPixmapProperty);
}

ImageRef readRootPicture(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    const xcb_pixmap_t pixmap = rootPixmap(connection);
    if (pixmap == XCB_NONE) return nullptr;
    XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    // A pixmap that is gone, or one with no area, gives null.
    if (!g || g->width == 0 || g->height == 0) return nullptr;
    // Pixels of the root visual's layout, four bytes each.
    if (g->depth != connection.screen().root_depth || bitsPerPixel(c, g->depth) != 32) return nullptr;
    const auto root = connection.rootVisual();
    // Channels are found below by the shifts of the visual's masks, which needs a TrueColor
    // visual.
    if (!root || root->type->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return nullptr;
    const xcb_visualtype_t* visual = root->type;

    XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, g->width, g->height, ~0u), nullptr));
    if (!reply) return nullptr;
    const int width = g->width;
    const int height = g->height;
    const std::size_t rowBytes = std::size_t(width) * 4;
    // At 32 bits per pixel a Z-pixmap row has no padding, so a whole image is width × 4 × height
    // bytes; a shorter reply is refused.
    if (std::size_t(xcb_get_image_data_length(reply.get())) < rowBytes * height) return nullptr;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    const int rs = shiftOf(visual->red_mask), gs = shiftOf(visual->green_mask),
              bs = shiftOf(visual->blue_mask);
    const bool swap = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::vector<std::uint8_t> pixels(rowBytes * height);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::uint32_t p;
        std::memcpy(&p, data + i, 4);
        if (swap) p = __builtin_bswap32(p);
        // Takes the 8 bits at each mask's shift. With a red mask of 0xff0000 and p = 0x00123456,
        // red is 0x12; alpha is always set to 255.
        storePixel(pixels.data() + i,
                   Rgba8{std::uint8_t(p >> rs), std::uint8_t(p >> gs), std::uint8_t(p >> bs), 255});
    }
    return Image::fromPixels(width, height, rowBytes, std::move(pixels));
}

std::optional<std::uint32_t> screenColourAt(X11Connection& connection, int x, int y) {
    xcb_connection_t* c = connection.xcb();
    const auto root = connection.rootVisual();
    if (!root || root->type->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return std::nullopt;
    const int bits = bitsPerPixel(c, connection.screen().root_depth);
    // Only whole-byte pixel sizes are taken, because the pixel is put together byte by byte below.
    if (bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    XcbPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), std::int16_t(x),
                                          std::int16_t(y), 1, 1, ~0u),
                            nullptr));
    const int bytes = bits / 8;
    if (!reply || xcb_get_image_data_length(reply.get()) < bytes) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::uint32_t p = 0;
    // Builds the pixel least significant byte first; under MSB-first order the bytes are read from
    // the end. For 16 bits with LSB order, the bytes 0x34 0x12 give 0x1234.
    for (int i = 0; i < bytes; ++i) p |= std::uint32_t(data[msbFirst ? bytes - 1 - i : i]) << (8 * i);
    // Each channel scaled from its mask's width to 8 bits.
    const auto channel = [p](std::uint32_t mask) {
        const std::uint32_t full = mask >> shiftOf(mask);
        // For a 5-bit mask 0xf800, full is 31: a value of 31 gives 255, and 16 gives 16 × 255 / 31
        // = 131. A zero mask gives 0.
        return full == 0 ? 0u : ((p & mask) >> shiftOf(mask)) * 255u / full;
    };
    const xcb_visualtype_t* v = root->type;
    return channel(v->red_mask) << 16 | channel(v->green_mask) << 8 | channel(v->blue_mask);
}

std::filesystem::path rootPictureCacheDirectory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME falls through to HOME.
    if (cache != nullptr && cache[0] == '/') return std::filesystem::path(cache) / "vantorel";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "vantorel";
    // An empty path makes saveRootPictureFile return absent, so nothing is saved.
    return {};
}

namespace {

// The saved picture's file.
std::optional<std::filesystem::path> saveRootPictureFile(X11Connection& connection,
                                                         const std::filesystem::path& directory) {
    if (directory.empty()) return std::nullopt;
    const ImageRef image = readRootPicture(connection);
    if (!image) return std::nullopt;
    std::error_code error = makePrivateFolders(directory.string());
    if (error) return std::nullopt;
    const std::string name = contentName(*image);
    const std::filesystem::path file = directory / name;
    // A file of this name already holds these pixels, so it is not written again. An error from
    // the check counts as no file, and the picture is written.
    if (!std::filesystem::is_regular_file(file, error)) {
        // Written beside its place and renamed, so a reader never meets half a file.
        const std::filesystem::path partial = directory / (name + "." + std::to_string(::getpid()) + ".part");
        if (!writePng(*image, partial)) {
            // A failed write removes its partial file rather than leave it for the cleanup below.
            std::filesystem::remove(partial, error);
            return std::nullopt;
        }
        std::filesystem::rename(partial, file, error);
        if (error) {
            std::filesystem::remove(partial, error);
            return std::nullopt;
        }
    }
    // Every other "desktop-*.png" is removed, so only the current picture stays, along with
    // partial files whose writer is gone. A folder that cannot be opened gives an end iterator,
    // and nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string other = entry.path().filename().string();
        const bool older =
            other != name && other.rfind(kPrefix, 0) == 0 && other.size() > std::strlen(kSuffix) &&
            other.compare(other.size() - std::strlen(kSuffix), std::strlen(kSuffix), kSuffix) == 0;
        if (older || leftBehind(other)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    // Made absolute so that the file URL built from it names the full path.
    return std::filesystem::absolute(file, error);
}

}  // namespace

std::optional<std::string> saveRootPicture(X11Connection& connection,
                                           const std::filesystem::path& directory) {
    const auto file = saveRootPictureFile(connection, directory);
    if (!file) return std::nullopt;
    return fileURLWithPath(file->string());
}

RootPictureWatch::RootPictureWatch(X11Connection& connection, std::filesystem::path directory)
    : connection_(connection), directory_(std::move(directory)) {
    atoms_[0] = connection_.atom(kRootPixmapProperty);
    atoms_[1] = connection_.atom(kSetRootPixmapProperty);
    // The root's property changes must be selected, or no PropertyNotify would reach the handler.
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& event) {
        // The top bit of response_type marks an event another client sent; masking it off lets
        // such events count too.
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == connection_.root() && (e.atom == atoms_[0] || e.atom == atoms_[1])) changed_ = true;
    });
}

RootPictureWatch::~RootPictureWatch() { connection_.removeEventHandler(handler_); }

std::optional<std::string> RootPictureWatch::url() {
    std::error_code error;
    // Answers from the cache unless a background property changed or the saved file is gone. An
    // absent answer is kept as well, and is tried again only after a property change. changed_
    // starts true, so the first call always saves.
    if (!changed_ && (!url_ || std::filesystem::is_regular_file(file_, error))) return url_;
    // Cleared before saving, so a save that fails is not tried again until the next property
    // change.
    changed_ = false;
    const auto file = saveRootPictureFile(connection_, directory_);
    file_ = file.value_or(std::filesystem::path());
    url_ = file ? std::optional<std::string>(fileURLWithPath(file->string())) : std::nullopt;
    return url_;
}

}  // namespace platform::x11
