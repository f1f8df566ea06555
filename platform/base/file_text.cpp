/*
 * Reads and writes whole text files. readFileText takes its descriptor from openRegularFile and
 * reads in 8 KiB chunks up to a byte limit. writeFileAtomically makes the folder private, writes a
 * temporary file beside the target, syncs and closes it, renames it over the target and syncs the
 * folder. The temporary's name comes from temporaryPrefix, and removeStaleTemporaries matches the
 * same prefix through isTemporaryName to delete files left by writes that never reached their
 * rename. syncFolder flushes a folder's entries after a rename or a removal.
 */
#include "platform/base/file_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/file_access.h"

namespace platform {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// Partial writes resume after the written prefix, and writes interrupted by a signal are retried.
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

// The name of a temporary file for the file of this name, without mkostemp's six characters.
std::string temporaryPrefix(const std::string& fileName) { return "." + fileName + ".tmp-"; }

// Whether the name is the prefix and six letters or digits, as mkostemp fills them in.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    // With prefix ".a.txt.tmp-" (11 characters) the name must be exactly 17 long:
    // ".a.txt.tmp-Q3z9Ab" matches, ".a.txt.tmp-Q3z9A" does not.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, int* error, std::size_t maxBytes) {
    // The error number is stored only when the caller passed somewhere to put it.
    auto failed = [&](int e) -> std::optional<std::string> {
        if (error) *error = e;
        return std::nullopt;
    };
    int opening = 0;
    const int fd = openRegularFile(path, opening);
    if (fd < 0) return failed(opening);
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return failed(e);
        }
        if (n == 0) break;
        // out never grows past maxBytes, so the subtraction cannot wrap, and it avoids the sum
        // out.size() + n overflowing under the SIZE_MAX default. With maxBytes 10000, a second
        // 8192-byte chunk exceeds the remaining 1808 and gives EFBIG. A file of exactly maxBytes
        // is still read whole.
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
            ::close(fd);
            return failed(EFBIG);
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
    // Missing folders are created readable by the user alone.
    if (const std::error_code ec = makePrivateFolders(folder.string()))
        return "cannot create the folder '" + folder.string() + "' (" + ec.message() + ")";

    // For "cfg/a.txt" this gives "cfg/.a.txt.tmp-XXXXXX", the form removeStaleTemporaries later
    // recognises.
    std::string temporary = (folder / (temporaryPrefix(target.filename().string()) + "XXXXXX")).string();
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
    // Cleared first so that discard does not close it a second time when close fails.
    fd = -1;
    if (::close(closing) != 0) return discard("cannot close '" + temporary + "' (" + errnoText(errno) + ")");
    // Returning without discard leaves the finished temporary behind, to be removed later by
    // removeStaleTemporaries.
    if (beforeRename && !beforeRename(temporary)) return "stopped before the rename";
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return discard("cannot rename '" + temporary + "' to it (" + errnoText(errno) + ")");
    // The rename itself reaches the disk with the folder's entry.
    syncFolder(folder.string());
    return {};
}

void removeStaleTemporaries(const std::string& path, Duration minimumAge, TimePoint now) {
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string prefix = temporaryPrefix(target.filename().string());
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    // Once fdopendir succeeds the stream owns fd, and closedir closes both. Until then fd stays
    // usable for the fstatat and unlinkat calls below.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    bool removed = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, prefix)) continue;
        // The entry itself: a link is never followed, a folder or a FIFO of that name is not ours.
        struct stat st;
        // Looked up relative to fd, so that the checks and the unlink address the same entry in
        // the same folder.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const TimePoint written{std::chrono::seconds(st.st_mtim.tv_sec) + Duration(st.st_mtim.tv_nsec)};
        // With minimumAge one hour, a file written thirty minutes before now is kept, since
        // another process may still be writing it.
        if (now - written < minimumAge) continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0) removed = true;
    }
    ::closedir(dir);
    // The folder is flushed only when an entry was actually deleted.
    if (removed) syncFolder(folder);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures are silent; nothing is reported to the caller.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace platform
