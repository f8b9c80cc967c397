#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace vistrel {

// Why an atomic write failed: the step that failed, the file it was writing and the system's
// error code (what() reads "<step> <file>: <cause>").
class AtomicWriteError : public std::system_error {
public:
    enum class Step {
        readOnlyDestination,  // the file exists and may not be written
        createTemporary,      // no temporary file could be made in the destination's folder
        write,                // writing or flushing the temporary file failed
        replace,              // the temporary file could not take the destination's place
    };
    AtomicWriteError(Step step, int error, const std::filesystem::path& destination);
    Step step() const { return step_; }
    const std::filesystem::path& destination() const { return destination_; }

private:
    Step step_;
    std::filesystem::path destination_;
};

// Writes bytes to a temporary file in the destination's folder, flushes it to disk and
// renames it over the destination. On any failure the temporary file is removed, the
// destination is left as it was, and AtomicWriteError is thrown.
//
// The rename would replace any file the folder lets us replace, so the write checks the
// destination's own permissions first: an existing file that may not be written (or that has
// no write permission at all, which the superuser would otherwise override) is refused. An
// existing file keeps its permissions (and, where allowed, its owner); a private `mode` (no
// access for group and others, 0600 for files that hold personal data) takes those away from
// it. A new file gets `mode`. Where the file system keeps no modes (FAT, on which setting one
// fails) the file is written all the same, with the mode the file system gives it; where it keeps
// modes but refuses a change, the file stays private (0600), never more open than asked.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         mode_t mode = 0644);

}  // namespace vistrel
