#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace vistrel::media {

// A movie or GIF is written under a hidden name beside its destination and renamed into place when
// it is complete (see Muxer): ".<name>.<pid>-<n>.partial<.extension>" for "<name>.<extension>",
// the pid being the writing process's (earlier versions wrote ".<name>.<extension>.<pid>-<n>.partial").
// A process that is killed or crashes leaves that file behind.

// The hidden name for the `sequence`-th file this process writes to `destination`.
std::filesystem::path partialFilePath(const std::filesystem::path& destination, unsigned sequence);

// The pid in a partial file's name (either form), or none when `name` is not one (the name alone,
// no folder).
std::optional<pid_t> partialFileWriter(const std::filesystem::path& name);

// Removes the partial files in `folder` (not in its subfolders) whose writing process no longer
// exists; never one of this process or of any process that is alive. Returns the files removed.
// Files that cannot be removed, and a folder that cannot be read, are passed over.
std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace vistrel::media
