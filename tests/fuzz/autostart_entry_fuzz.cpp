// The autostart entry as another program or the user may have left it, and the program's
// path as the system gives it. The first byte chooses: an entry to read, or a path whose
// entry is written and read back to the same Exec value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xdg/xdg_autostart.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::xdg::desktop_entry;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        for (const std::string_view key : {"Exec", "Hidden", "Name", ""}) {
            const auto value = rawValue(text, key);
            if (value) FUZZ_CHECK(value->find('\n') == std::string::npos);
        }
        return 0;
    }
    std::string error;
    const auto exec = execValue(text, &error);
    if (!exec) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const auto entry = autostartEntry(text, &error);
    FUZZ_CHECK(entry.has_value());
    FUZZ_CHECK(rawValue(*entry, "Exec") == *exec);
    FUZZ_CHECK(rawValue(*entry, "Hidden") != "true");
    return 0;
}
