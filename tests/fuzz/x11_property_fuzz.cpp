// Property replies as other clients' windows give them: any type, format and length. The
// first two bytes choose the format and the type, the rest is the value. The readers give
// the value or nothing, never a misread one; text comes out as well-formed UTF-8, an icon
// (_NET_WM_PID's neighbour _NET_WM_ICON) as a picture of its own size, struts within the
// range the hint can say.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/connection/x11_compound_text.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/desktop/x11_icon.h"
#include "platform/x11/desktop/x11_layout.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_property.h"

namespace {

constexpr xcb_atom_t kUtf8String = 400;  // an atom the server made for "UTF8_STRING"

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    using namespace platform::x11;
    if (size < 2) return 0;
    static constexpr std::uint8_t kFormats[] = {0, 8, 16, 32};
    static constexpr xcb_atom_t kTypes[] = {XCB_ATOM_NONE, XCB_ATOM_STRING, XCB_ATOM_CARDINAL,
                                            kUtf8String,   XCB_ATOM_WINDOW, XCB_ATOM_ATOM};
    const std::uint8_t format = kFormats[data[0] % 4];
    const xcb_atom_t type = kTypes[data[1] % 6];
    const Property property = fuzzedProperty(format, type, data + 2, size - 2);

    for (const xcb_atom_t asked : kTypes) {
        const auto values = property.values(asked);
        FUZZ_CHECK(!values || (asked == type && format == 32 && type != XCB_ATOM_NONE));
        if (values) FUZZ_CHECK(values->size() == (size - 2) / 4);
        const auto first = property.value(asked);
        FUZZ_CHECK(first.has_value() == (values && !values->empty()));
        const auto bytes = property.bytes(asked);
        FUZZ_CHECK(!bytes || (asked == type && format == 8 && type != XCB_ATOM_NONE));
        if (bytes) FUZZ_CHECK(bytes->size() == size - 2);
    }
    if (const auto values = property.values(XCB_ATOM_CARDINAL)) {
        if (const auto icon = largestIcon(*values)) {
            FUZZ_CHECK(icon->width() >= 1 && icon->width() <= 1024 && icon->height() >= 1 &&
                       icon->height() <= 1024);
            FUZZ_CHECK(std::size_t(icon->width()) * icon->height() + 2 <= values->size());
            const auto pixels = icon->packedPixels();
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                const platform::Rgba8 p = platform::loadPixel(pixels.data() + i);
                FUZZ_CHECK(p.r <= p.a && p.g <= p.a && p.b <= p.a);
            }
        }
        for (const Strut& strut : strutsFrom(*values, 1920, 1080)) {
            FUZZ_CHECK(strut.thickness > 0 && strut.thickness <= 1 << 16);
            FUZZ_CHECK(strut.start >= 0 && strut.start <= strut.end && strut.end <= 1 << 20);
        }
    }
    if (const auto bytes = property.bytes(type)) {
        const std::string utf8 = validUtf8(*bytes);
        FUZZ_CHECK(validUtf8(utf8) == utf8);
        const std::string latin1 = latin1ToUtf8(*bytes);
        FUZZ_CHECK(validUtf8(latin1) == latin1);
        const std::string compound = compoundTextToUtf8(*bytes);
        FUZZ_CHECK(validUtf8(compound) == compound);
        const auto [instance, cls] = splitClass(*bytes);
        FUZZ_CHECK(validUtf8(instance) == instance && validUtf8(cls) == cls);
    }
    return 0;
}
