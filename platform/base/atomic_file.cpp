/*
 * Replaces a file's contents so that a crash leaves either the old file or the new one. It writes
 * a hidden temporary file beside the target, syncs and closes it, renames it over the target, then
 * syncs the folder. writeAll copes with partial and interrupted writes, and errnoText turns error
 * numbers into the text of the returned messages. The result is empty on success, or else a
 * sentence naming the step that failed.
 */
#include "platform/base/atomic_file.h"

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

// A write may take fewer bytes than asked. The loop drops the written prefix and tries again, so
// 10000 bytes taken as 8192 and then 1808 still give true.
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

std::string writeFileAtomically(const std::string& path, std::string_view contents,
                                const BeforeRename& beforeRename) {
    const std::filesystem::path target(path);
    // A bare name such as "a.txt" has no parent, so its temporary goes in the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create the folder '" + folder.string() + "' (" + ec.message() + ")";

    // For "cfg/a.txt" the pattern is "cfg/.a.txt.tmp-XXXXXX". Keeping it in the target's folder
    // keeps the rename within one file system.
    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    // mkostemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy whose
    // final name is read back afterwards.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return "cannot create a temporary file in '" + folder.string() + "' (" + errnoText(errno) + ")";
    temporary = name.data();
    // Every failure after mkostemp goes through here, so it closes the descriptor if it is still
    // open and deletes the temporary.
    auto discard = [&](const std::string& why) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return why;
    };
    if (!writeAll(fd, contents))
        return discard("cannot write '" + temporary + "' (" + errnoText(errno) + ")");
    if (::fsync(fd) != 0)
        return discard("cannot flush '" + temporary + "' to the disk (" + errnoText(errno) + ")");
    // fd is cleared before close, so that discard never closes the same descriptor twice when
    // close fails.
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return discard("cannot close '" + temporary + "' (" + errnoText(errno) + ")");
    if (beforeRename && !beforeRename(temporary)) return "stopped before the rename";
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return discard("cannot rename '" + temporary + "' to it (" + errnoText(errno) + ")");
    // The rename itself reaches the disk with the folder's entry.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace platform
