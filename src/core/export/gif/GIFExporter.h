#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>

namespace vistrel {

// Turns a movie into a looping animated GIF: frames sampled at a fixed rate, scaled down to a
// maximum width, one palette for the whole animation, every frame shown for the same time.
// A GIF delay is a whole number of hundredths of a second, so the frames are sampled at the
// delay written rather than at 1 / fps (12 fps: every 0.08 s): the animation lasts as long as
// the movie and each frame shows the movie at its own time.
class GIFExporter {
public:
    struct Configuration {
        double fps = 12;                                     // frames per second, > 0; sets the delay
        double maxWidth = 960;                               // widest written frame, pixels
        std::optional<std::pair<double, double>> timeRange;  // seconds (start, end); none = whole movie
        bool loop = true;                                    // true: repeat forever; false: loop count 1
    };

    // what(): the case's fixed text ("Could not create the GIF file."), or, with the failure
    // beneath it, the text followed by that failure's description, which names the file and the
    // cause ("Could not create the GIF file: Could not create /r/Take/Take.gif: Read-only file
    // system"), as the quick export's writer failure reads.
    class GIFExportError : public std::runtime_error {
    public:
        enum class Kind { noVideoTrack, destinationCreationFailed, finalizationFailed };
        explicit GIFExportError(Kind kind, std::optional<std::string> underlying = std::nullopt);
        Kind kind() const { return kind_; }
        friend bool operator==(const GIFExportError& a, const GIFExportError& b) {
            return a.kind_ == b.kind_;
        }

    private:
        Kind kind_;
    };

    // Progress fractions rise from above 0 to exactly 1 and never go back.
    using Progress = std::function<void(double)>;

    // Writes the GIF under a temporary name (created before any frame is read, so a folder that
    // cannot take it fails at once) and renames it over `to` when complete. Throws
    // GIFExportError, std::invalid_argument for an fps or maxWidth that is not a number > 0,
    // media::MediaError when the movie cannot be read or is damaged, media::CancelledError.
    static void exportGIF(const std::filesystem::path& sourceVideo, const std::filesystem::path& to,
                          const Configuration& configuration, const Progress& progress = {},
                          std::stop_token cancel = {});

    // The delay written for every frame, in hundredths of a second (12 fps → 8).
    static int frameDelayCentiseconds(double fps);
};

}  // namespace vistrel
