#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/file_text.h"
#include "platform/desktop/user_defaults.h"

namespace platform {

// The user-defaults store of a real desktop: one text file (docs/defaults-file.md).
//
// Saving writes a temporary file in the same folder, flushes it to the disk and renames it
// over the old file, so a crash leaves either the old or the new contents. A file that was
// read and cannot be parsed is moved aside to "<path>.corrupt-<n>" (never overwritten or
// deleted) and the store starts empty; if it cannot be moved, the store refuses to save so
// that the file is kept. A file that cannot be read (no permission, out of descriptors, an
// I/O error, larger than kMaxFileBytes) is left as it is: the store starts empty and refuses
// to save over it for as long as it lives; so is anything at the path that is not a regular
// file (a FIFO, a socket, a device), which is never opened in a way that could wait. Every
// failure prints one line on standard error. The first load removes the temporary files that
// saves stopped by a crash left behind.
class FileDefaultsStorage final : public DefaultsStorage {
public:
    // Far more than any settings file holds; a larger one is refused unread.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;
    // How long ago a temporary file must have been written for the first load to remove it. A
    // save takes milliseconds, but another run of the program (on another display) may be in
    // the middle of one, its flush held up by a busy disk for many seconds; a home folder on a
    // file server stamps its files with the server's clock, which may be off by minutes. A
    // younger leftover costs a few bytes until a later start.
    static constexpr std::chrono::minutes kStaleTemporaryAge{10};

    explicit FileDefaultsStorage(std::string path);

    Dictionary load() override;
    void save(const Dictionary& contents) override;
    std::optional<Dictionary> reloadIfChanged() override;

    const std::string& path() const { return path_; }
    // Whether the latest save reached the file (true before any save).
    bool lastSaveSucceeded() const { return lastSaveSucceeded_; }
    // Where the latest load moved an unreadable file, if it did.
    const std::optional<std::string>& setAsidePath() const { return setAside_; }

    // Test seam: runs just before the complete temporary file is renamed over the file;
    // returning false stops the save there, as a crash would (see writeFileAtomically).
    void setBeforeRenameHook(BeforeRename hook) { beforeRename_ = std::move(hook); }

    // What identifies one version of the file: a save elsewhere renames a new file over it
    // (another inode), an edit in place changes its time or size. Absent: there is no file.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

private:
    // Loads and says whether the contents came from the file as it is (or its absence).
    bool loadInto(Dictionary& out);
    void setAsideUnreadable(const std::string& reason);
    std::optional<Stamp> currentStamp() const;

    std::string path_;
    bool lastSaveSucceeded_ = true;
    bool keepUnreadableFile_ = false;
    bool sweptTemporaries_ = false;
    std::optional<std::string> setAside_;
    // The file as this store last read or wrote it.
    std::optional<Stamp> known_;
    BeforeRename beforeRename_;
};

// The file's text form.
namespace defaults_file {
std::string encode(const Dictionary& contents);
// nullopt and a reason ("line 3: ...") when the text is not a well-formed defaults file.
std::optional<Dictionary> decode(std::string_view text, std::string* error = nullptr);
}  // namespace defaults_file

}  // namespace platform
