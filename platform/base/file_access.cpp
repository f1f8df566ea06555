#include "platform/base/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

int openRegularFile(const std::string& path, int& error) {
    const auto refuse = [&](mode_t mode) {
        error = S_ISDIR(mode) ? EISDIR : kNotARegularFile;
        return -1;
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return refuse(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st.st_mode);
    }
    // A regular file reads the same either way; the flag goes so that the descriptor is an
    // ordinary one.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::error_code makePrivateFolders(const std::string& folder) {
    const std::filesystem::path path(folder);
    // Each step works from the descriptor of the folder before it, so that a folder is made,
    // set and entered by the same name in the same place.
    int at = AT_FDCWD;
    const auto leave = [&] {
        if (at != AT_FDCWD) ::close(at);
    };
    const auto failed = [&](int e) {
        leave();
        return std::error_code(e, std::generic_category());
    };
    if (path.has_root_directory()) {
        at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at < 0) return failed(errno);
    }
    for (const auto& part : path.relative_path()) {
        const std::string name = part.string();
        if (name.empty()) continue;  // after a trailing slash
        int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // The umask can only take bits away from 0700, so the new folder is never open to
            // others; chmod gives back what it took from the user (umask 0277 leaves 0500).
            if (::mkdirat(at, name.c_str(), 0700) == 0) {
                if (::fchmodat(at, name.c_str(), 0700, 0) != 0) return failed(errno);
            } else if (errno != EEXIST) {  // EEXIST: another process made it just now
                return failed(errno);
            }
            next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (next < 0) return failed(errno);
        leave();
        at = next;
    }
    leave();
    return {};
}

}  // namespace platform
