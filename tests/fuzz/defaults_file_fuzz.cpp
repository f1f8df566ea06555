// The settings file as anyone may have left it: it is parsed or refused with a reason, and
// whatever is parsed is written back in a form that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop/file_defaults_storage.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::defaults_file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const auto contents = decode(text, &reason);
    if (!contents) {
        FUZZ_CHECK(reason.rfind("line ", 0) == 0);
        return 0;
    }
    const std::string written = encode(*contents);
    const auto again = decode(written, &reason);
    FUZZ_CHECK(again.has_value());
    // Compared as text: NaN is unequal to itself as a value.
    FUZZ_CHECK(encode(*again) == written);
    return 0;
}
