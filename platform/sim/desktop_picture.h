#pragma once

#include <string>

namespace platform::sim {

// A screen's desktop picture.
struct DesktopPicture {
    enum class Kind {
        None,        // no picture: the workspace reports no address
        File,        // an image file at `path` (absolute)
        Solid,       // one of the system's solid colours
        Unreadable,  // an address whose file does not exist, so it cannot be read
    };
    Kind kind = Kind::None;
    std::string path{};

    // The address the workspace reports for each kind.
    static constexpr const char* kSolidURL =
        "file:///System/Library/Desktop%20Pictures/Solid%20Colors/Silver.png";
    static constexpr const char* kUnreadablePath = "/System/Library/Desktop Pictures/Unreadable Picture.heic";
};

// "file://" and the path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string fileURL(const std::string& absolutePath);

}  // namespace platform::sim
