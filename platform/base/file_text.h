#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/file_access.h"

namespace platform {

// The whole contents of the file at `path`; absent when it cannot be read, with the error
// number in `error` when asked for (ENOENT: there is no such file; EFBIG: it holds more than
// `maxBytes`, of which nothing beyond that is read). Only a regular file is read, and the read
// never waits (see openRegularFile): a folder gives EISDIR, and a FIFO, a socket or a device
// gives kNotARegularFile.
std::optional<std::string> readFileText(const std::string& path, int* error = nullptr,
                                        std::size_t maxBytes = SIZE_MAX);

// Runs once the temporary file is complete and synced, just before it is renamed over the
// target. Returning false stops the write right there, leaving the temporary file behind,
// as a crash at that moment would. Tests use it.
using BeforeRename = std::function<bool(const std::string& temporaryPath)>;

// Replaces the file at `path` with `contents` so that a crash leaves either the old file or
// the new one: the folder is made when missing (the user's alone, see makePrivateFolders), the
// text goes to a temporary file ".<name>.tmp-XXXXXX" in the same folder, which is flushed to
// the disk, closed and renamed over the file; then the folder itself is flushed. Returns the
// reason when the file was not replaced (no temporary file is left then, unless
// `beforeRename` stopped the write), an empty text when it was.
std::string writeFileAtomically(const std::string& path, std::string_view contents,
                                const BeforeRename& beforeRename = {});

// Removes the temporary files that writeFileAtomically(path, ...) left when it was stopped
// before its rename (a crash, a kill): the regular files of this user in the file's folder
// named exactly ".<name>.tmp-" and six letters or digits, last written at least `minimumAge`
// before `now`. A younger one may be the write of another process under way, and nothing else
// in the folder is touched.
void removeStaleTemporaries(const std::string& path, Duration minimumAge, TimePoint now);

// Flushes a folder's entries (a file added, renamed or removed there) to the disk.
void syncFolder(const std::string& folder);

}  // namespace platform
