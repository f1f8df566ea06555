#include "platform/desktop/bundle.h"

#include <filesystem>

namespace platform {

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& ext) const {
    // Resource names come from the program, never from outside; still, a name that tries to
    // leave the resources folder finds nothing.
    // Without a resources folder there are no resources (not the current folder's files).
    if (resources_.empty() || name.empty() || name.find('/') != std::string::npos ||
        name.find("..") != std::string::npos || ext.find('/') != std::string::npos)
        return std::nullopt;
    std::filesystem::path p = std::filesystem::path(resources_) / (ext.empty() ? name : name + "." + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    return p.string();
}

}  // namespace platform
