#pragma once

#include <optional>
#include <string>

#include "platform/base/value.h"

namespace platform {

// The program's bundle: where it lives, who it is, and its resources.
class Bundle {
public:
    Bundle(std::string bundlePath, std::string identifier, Dictionary info, std::string resourcesDir)
        : path_(std::move(bundlePath)),
          identifier_(std::move(identifier)),
          info_(std::move(info)),
          resources_(std::move(resourcesDir)) {}

    const std::string& bundlePath() const { return path_; }
    const std::string& bundleIdentifier() const { return identifier_; }
    const Dictionary& infoDictionary() const { return info_; }
    const std::string& resourcesDirectory() const { return resources_; }
    // The path of resource NAME.EXT when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext) const;

private:
    std::string path_;
    std::string identifier_;
    Dictionary info_;
    std::string resources_;
};

}  // namespace platform
