#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole contents of the file at `path`; absent when it cannot be read, with the error
// number in `error` when asked for (ENOENT: there is no such file; EFBIG: it holds more than
// `maxBytes`, of which nothing beyond that is read).
std::optional<std::string> readFileText(const std::string& path, int* error = nullptr,
                                        std::size_t maxBytes = SIZE_MAX);

// Runs once the temporary file is complete and synced, just before it is renamed over the
// target. Returning false stops the write right there, leaving the temporary file behind,
// as a crash at that moment would. Tests use it.
using BeforeRename = std::function<bool(const std::string& temporaryPath)>;

// Replaces the file at `path` with `contents` so that a crash leaves either the old file or
// the new one: the folder is made when missing, the text goes to a temporary file
// ".<name>.tmp-XXXXXX" in the same folder, which is flushed to the disk, closed and renamed
// over the file; then the folder itself is flushed. Returns the reason when the file was not
// replaced (no temporary file is left then, unless `beforeRename` stopped the write), an
// empty text when it was.
std::string writeFileAtomically(const std::string& path, std::string_view contents,
                                const BeforeRename& beforeRename = {});

// Flushes a folder's entries (a file added, renamed or removed there) to the disk.
void syncFolder(const std::string& folder);

}  // namespace platform
