/*
 * Holds what capture streams share: the connection, the extensions probed once at construction,
 * the program's bundle identifier, display ids that persist across queries, and a window tracker
 * that is made on first use.
 */
#include "platform/x11/x11_capture_context.h"

#include <cstdio>

#include "platform/x11/x11_connection.h"

namespace platform::x11 {

X11CaptureContext::X11CaptureContext(X11Connection& connection, std::string ownBundleIdentifier)
    : connection_(connection),
      extensions_(probeCaptureExtensions(connection)),
      ownBundleIdentifier_(std::move(ownBundleIdentifier)) {}

// Queries RandR afresh on every call and lets ids_ number the result, so a monitor keeps its id
// from one call to the next. Ids and monitors line up by index: {A, B primary} gives ids {2, 1}.
std::vector<std::pair<std::uint32_t, X11Monitor>> X11CaptureContext::monitors() {
    const std::vector<X11Monitor> found = queryMonitors(connection_);
    const std::vector<std::uint32_t> ids = ids_.assign(found);
    std::vector<std::pair<std::uint32_t, X11Monitor>> out;
    for (std::size_t i = 0; i < found.size(); ++i) out.emplace_back(ids[i], found[i]);
    return out;
}

// Runs a full monitor query, which costs a server round trip and also updates the stored ids. An
// id that is not among the current monitors yields nullopt.
std::optional<X11Monitor> X11CaptureContext::monitor(std::uint32_t displayID) {
    for (const auto& [id, m] : monitors())
        if (id == displayID) return m;
    return std::nullopt;
}

X11CaptureWindows& X11CaptureContext::windows() {
    // Made only on first use, so the missing-Composite warning prints at most once per context.
    if (!windows_) {
        if (!extensions_.composite)
            std::fprintf(
                stderr,
                "vantorel: the X server has no Composite extension; the program's own windows will show "
                "in the previews\n");
        windows_ = std::make_unique<X11CaptureWindows>(connection_, extensions_);
    }
    return *windows_;
}

}  // namespace platform::x11
