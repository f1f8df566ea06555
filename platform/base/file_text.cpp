#include "platform/base/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, int* error, std::size_t maxBytes) {
    auto failed = [&]() -> std::optional<std::string> {
        if (error) *error = errno;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed();
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return failed();
        }
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
            ::close(fd);
            errno = EFBIG;
            return failed();
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string writeFileAtomically(const std::string& path, std::string_view contents,
                                const BeforeRename& beforeRename) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create the folder '" + folder.string() + "' (" + ec.message() + ")";

    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return "cannot create a temporary file in '" + folder.string() + "' (" + errnoText(errno) + ")";
    temporary = name.data();
    auto discard = [&](const std::string& why) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return why;
    };
    if (!writeAll(fd, contents))
        return discard("cannot write '" + temporary + "' (" + errnoText(errno) + ")");
    if (::fsync(fd) != 0)
        return discard("cannot flush '" + temporary + "' to the disk (" + errnoText(errno) + ")");
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return discard("cannot close '" + temporary + "' (" + errnoText(errno) + ")");
    if (beforeRename && !beforeRename(temporary)) return "stopped before the rename";
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return discard("cannot rename '" + temporary + "' to it (" + errnoText(errno) + ")");
    // The rename itself reaches the disk with the folder's entry.
    syncFolder(folder.string());
    return {};
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace platform
