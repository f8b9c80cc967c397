#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace vistrel {

namespace media {
class PartialFile;
}

// Mixes every audio track of several media files into one AAC audio file (.m4a): each track keeps
// its start on the common timeline, is resampled to 48 kHz stereo, scaled by its source's volume
// and summed without normalising (the sum is clamped to full scale). A mix of one AAC 48 kHz
// stereo track at volume 1.0 from the timeline's zero is that track: its packets are copied.
class AudioMixdownService {
public:
    struct Source {
        std::filesystem::path url;
        float volume = 1.0f;
    };

    class MixdownError : public std::runtime_error {
    public:
        enum class Kind { exportFailed, exportSessionCreationFailed };
        static MixdownError exportFailed(const std::string& underlying);
        static MixdownError exportSessionCreationFailed();
        Kind kind() const { return kind_; }

    private:
        MixdownError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // Returns `to` when a file was written, nothing when no source had any audio (then nothing is
    // written or removed). Missing files and unreadable sources or tracks are skipped; a track that
    // breaks off mid-way fails the mixdown (exportFailed) and leaves no partial file.
    static std::optional<std::filesystem::path> mixdown(const std::vector<Source>& sources,
                                                        const std::filesystem::path& to,
                                                        std::stop_token cancel = {});
    // The same, written in place into `into`, a temporary file the caller made and holds (the quick
    // export's): returns its path when the mix was written there; after a failure what was written
    // stays for the caller to remove.
    static std::optional<std::filesystem::path> mixdown(const std::vector<Source>& sources,
                                                        const media::PartialFile& into,
                                                        std::stop_token cancel = {});
};

}  // namespace vistrel
