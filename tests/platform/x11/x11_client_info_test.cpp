#include "platform/x11/desktop/x11_client_info.h"

#include <gtest/gtest.h>
#include <xcb/res.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::x11::connectionPidFrom;

constexpr std::uint32_t kClientXid = XCB_RES_CLIENT_ID_MASK_CLIENT_XID;
constexpr std::uint32_t kLocalPid = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;

// An id as the server puts it in the reply: the client, the mask, the length in bytes, the values.
std::vector<std::uint32_t> id(std::uint32_t mask, std::uint32_t length, std::vector<std::uint32_t> values) {
    std::vector<std::uint32_t> words{0x400000, mask, length};
    words.insert(words.end(), values.begin(), values.end());
    return words;
}

// The process of X-Resource's answer, read from a reply of exactly the bytes the server sent
// (the sanitizer stops any read beyond them).
TEST(X11ClientInfoTest, TheConnectionsProcessIsReadFromTheIdsTheReplyHolds) {
    struct Case {
        const char* what;
        std::uint32_t count;  // the number of ids the reply claims
        std::vector<std::vector<std::uint32_t>> ids;
        std::optional<std::int32_t> pid;
    };
    const std::vector<Case> cases{
        {"one pid", 1, {id(kLocalPid, 4, {4321})}, 4321},
        {"the pid after the client's id", 2, {id(kClientXid, 4, {0x400000}), id(kLocalPid, 4, {77})}, 77},
        {"no pid named", 1, {id(kClientXid, 4, {0x400000})}, std::nullopt},
        {"a pid of 0", 1, {id(kLocalPid, 4, {0})}, std::nullopt},
        {"a pid beyond the range", 1, {id(kLocalPid, 4, {0x80000000u})}, std::nullopt},
        {"a pid id without a value", 1, {id(kLocalPid, 0, {})}, std::nullopt},
        {"more ids claimed than held", 3, {id(kClientXid, 4, {0x400000})}, std::nullopt},
        {"an id longer than the reply", 1, {id(kLocalPid, 400, {55})}, std::nullopt},
        {"a length not of whole values",
         2,
         {id(kClientXid, 3, {0x400000}), id(kLocalPid, 4, {9})},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> body;
        for (const auto& words : c.ids) body.insert(body.end(), words.begin(), words.end());
        // Exactly the reply's bytes, on the heap.
        std::vector<std::uint8_t> bytes(sizeof(xcb_res_query_client_ids_reply_t) + body.size() * 4);
        xcb_res_query_client_ids_reply_t header{};
        header.response_type = 1;
        header.length = static_cast<std::uint32_t>(body.size());
        header.num_ids = c.count;
        std::memcpy(bytes.data(), &header, sizeof header);
        if (!body.empty()) std::memcpy(bytes.data() + sizeof header, body.data(), body.size() * 4);
        EXPECT_EQ(connectionPidFrom(*reinterpret_cast<const xcb_res_query_client_ids_reply_t*>(bytes.data())),
                  c.pid);
    }
}

}  // namespace
