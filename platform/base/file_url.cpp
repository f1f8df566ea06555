#include "platform/base/file_url.h"

namespace platform {

std::string fileURLWithPath(const std::string& absolutePath, bool isDirectory) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (isDirectory && (out.size() == 7 || out.back() != '/')) out += '/';
    return out;
}

}  // namespace platform
