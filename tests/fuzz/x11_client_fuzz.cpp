// A client's window as other programs set it up: every property that the window list and the
// applications read (the pids, the machine, the desktop, the class, the names, the states and
// types, the frame extents, the level) with any type, format and length, and X-Resource's
// answer for the client's connection with any ids in it. The readers give a value in range or
// nothing, text as well-formed UTF-8, and never read beyond a reply.
//
// The input: one byte for the detail read (even: the identity, odd: everything), then records
// of a byte choosing the reply (the properties in ClientProperties' order, then the
// X-Resource answer), a byte choosing the format and the type, two bytes of length (little
// end first) and that many bytes of value (fewer where the input ends).

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_property.h"

namespace {

using platform::x11::Property;

// Atoms as a server might have made them for these names.
constexpr xcb_atom_t kUtf8String = 400, kCompoundText = 401;
constexpr platform::x11::ClientAtoms kAtoms{kUtf8String, kCompoundText, 402, 403, 404,
                                            405,         406,           407, 408, 409};

constexpr std::uint8_t kFormats[] = {0, 8, 16, 32};
constexpr xcb_atom_t kTypes[] = {XCB_ATOM_NONE, XCB_ATOM_STRING, XCB_ATOM_CARDINAL, XCB_ATOM_WINDOW,
                                 XCB_ATOM_ATOM, kUtf8String,     kCompoundText,     XCB_ATOM_INTEGER};

bool wellFormed(const std::string& text) { return platform::validUtf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::x11;
    if (size < 1) return 0;
    const ClientDetail detail = data[0] % 2 == 0 ? ClientDetail::Identity : ClientDetail::Full;
    ClientProperties properties;
    const std::array<Property*, 12> slots{&properties.pid,     &properties.machine,       &properties.leader,
                                          &properties.wmClass, &properties.applicationId, &properties.netName,
                                          &properties.name,    &properties.desktop,       &properties.state,
                                          &properties.type,    &properties.extents,       &properties.level};
    std::optional<std::int32_t> connectionPid;
    for (std::size_t at = 1; at + 4 <= size;) {
        const std::size_t which = data[at] % (slots.size() + 1);
        const std::uint8_t format = kFormats[data[at + 1] % 4];
        const xcb_atom_t type = kTypes[(data[at + 1] / 4) % 8];
        const std::size_t length = std::min<std::size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
        const std::uint8_t* value = data + at + 4;
        at += 4 + length;
        if (which < slots.size()) {
            *slots[which] = fuzzedProperty(format, type, value, length);
            continue;
        }
        // The X-Resource answer: the number of ids, then the ids as the server put them.
        if (length < 1) continue;
        const std::size_t body = (length - 1 + 3) / 4 * 4;
        auto* reply = static_cast<xcb_res_query_client_ids_reply_t*>(
            std::calloc(1, sizeof(xcb_res_query_client_ids_reply_t) + body));
        reply->response_type = XCB_GET_PROPERTY;
        reply->length = static_cast<std::uint32_t>(body / 4);
        reply->num_ids = value[0];
        std::memcpy(reply + 1, value + 1, length - 1);
        connectionPid = connectionPidFrom(*reply);
        std::free(reply);
        FUZZ_CHECK(!connectionPid || *connectionPid > 0);
    }

    ClientInfo info;
    readClientProperties(info, properties, kAtoms, detail);
    const auto pid = properties.pid.value(XCB_ATOM_CARDINAL);
    FUZZ_CHECK(info.pid.has_value() == (pid && *pid > 0 && *pid <= 0x7FFFFFFF));
    if (info.pid) FUZZ_CHECK(std::uint32_t(*info.pid) == *pid);
    FUZZ_CHECK(info.leader == properties.leader.value(XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE));
    FUZZ_CHECK(!info.machine || (!info.machine->empty() && wellFormed(*info.machine)));
    FUZZ_CHECK(wellFormed(info.wmInstance) && wellFormed(info.wmClass));
    FUZZ_CHECK(!info.applicationId || (!info.applicationId->empty() && wellFormed(*info.applicationId)));
    if (detail == ClientDetail::Identity) {
        FUZZ_CHECK(!info.name && !info.desktop && !info.level && !info.hidden && !info.sticky && !info.above);
        FUZZ_CHECK(info.type == ClientInfo::Type::Normal);
        return 0;
    }
    FUZZ_CHECK(!info.name || wellFormed(*info.name));
    FUZZ_CHECK(info.desktop == properties.desktop.value(XCB_ATOM_CARDINAL));
    FUZZ_CHECK(!info.level || (*info.level >= 0 && *info.level <= 100000));
    const FrameExtents e = frameExtentsFrom(properties.extents);
    for (const int side : {e.left, e.right, e.top, e.bottom}) FUZZ_CHECK(side >= 0 && side <= 1 << 14);
    // A state or a type the client names counts only when it is one of these atoms.
    const auto states = properties.state.values(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    const auto names = [&](xcb_atom_t atom) {
        for (const std::uint32_t s : states)
            if (s == atom) return true;
        return false;
    };
    FUZZ_CHECK(info.hidden == names(kAtoms.hidden) && info.sticky == names(kAtoms.sticky) &&
               info.above == names(kAtoms.above));
    return 0;
}
