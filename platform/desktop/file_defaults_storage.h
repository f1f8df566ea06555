#pragma once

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
// over the old file, so a crash leaves either the old or the new contents. A file that
// cannot be read or parsed is moved aside to "<path>.corrupt-<n>" (never overwritten or
// deleted) and the store starts empty; if it cannot be moved, the store refuses to save so
// that the unreadable file is kept. Every failure prints one line on standard error.
class FileDefaultsStorage final : public DefaultsStorage {
public:
    explicit FileDefaultsStorage(std::string path);

    Dictionary load() override;
    void save(const Dictionary& contents) override;

    const std::string& path() const { return path_; }
    // Whether the latest save reached the file (true before any save).
    bool lastSaveSucceeded() const { return lastSaveSucceeded_; }
    // Where the latest load moved an unreadable file, if it did.
    const std::optional<std::string>& setAsidePath() const { return setAside_; }

    // Test seam: runs just before the complete temporary file is renamed over the file;
    // returning false stops the save there, as a crash would (see writeFileAtomically).
    void setBeforeRenameHook(BeforeRename hook) { beforeRename_ = std::move(hook); }

private:
    void setAsideUnreadable(const std::string& reason);

    std::string path_;
    bool lastSaveSucceeded_ = true;
    bool keepUnreadableFile_ = false;
    std::optional<std::string> setAside_;
    BeforeRename beforeRename_;
};

// The file's text form.
namespace defaults_file {
std::string encode(const Dictionary& contents);
// nullopt and a reason ("line 3: ...") when the text is not a well-formed defaults file.
std::optional<Dictionary> decode(std::string_view text, std::string* error = nullptr);
}  // namespace defaults_file

}  // namespace platform
