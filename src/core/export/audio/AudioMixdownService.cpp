#include "core/export/audio/AudioMixdownService.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "core/media/AudioPacketPump.h"
#include "core/media/AudioReader.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/media/MovieWriter.h"
#include "core/media/PartialFiles.h"
#include "core/support/Log.h"

namespace vistrel {

AudioMixdownService::MixdownError AudioMixdownService::MixdownError::exportFailed(
    const std::string& underlying) {
    return MixdownError(Kind::exportFailed, "Mixing the recording's audio tracks failed: " + underlying);
}

AudioMixdownService::MixdownError AudioMixdownService::MixdownError::exportSessionCreationFailed() {
    return MixdownError(Kind::exportSessionCreationFailed,
                        "Could not create an audio export session for the recording's audio.");
}

namespace {

void warn(const std::string& line) {
    log::debug(log::kSubsystem, "export", "⚠️ AudioMixdownService: " + line);
}

struct Track {
    std::filesystem::path url;
    media::AudioStreamInfo stream;
    bool onlyAudioOfItsFile = false;
    std::unique_ptr<media::AudioTrackReader> reader;
    float gain = 1.0f;
    int64_t next = 0;  // timeline position of the next unread sample
    bool finished = false;
};

// One AAC track at full volume that starts at the timeline's zero and is already at the mix's rate
// and channels is the mix itself: its packets are copied unchanged, which spares a second lossy
// encode and nearly all of the work (the encode is what takes the time).
bool isTheMixAlready(const std::vector<Track>& tracks) {
    if (tracks.size() != 1) return false;
    const Track& t = tracks.front();
    return t.gain == 1.0f && t.next == 0 && t.onlyAudioOfItsFile && t.stream.codec == "aac" &&
           t.stream.sampleRate == AudioMixdownService::kSampleRate &&
           t.stream.channels == AudioMixdownService::kChannels;
}

void copyPackets(const Track& track, media::MovieWriter& writer, std::stop_token cancel) {
    media::AudioPacketPump pump(track.url);
    if (pump.copyInto(writer) != 1)
        throw media::MediaError("The audio of " + track.url.filename().string() + " cannot be copied");
    writer.start();
    constexpr double kStep = 10;  // seconds copied between looks at the cancel token
    for (double until = kStep; until < track.stream.startTime + track.stream.duration + kStep;
         until += kStep) {
        if (cancel.stop_requested()) throw media::CancelledError();
        pump.pump(until);
    }
    pump.pump(std::numeric_limits<double>::infinity());
}

// Encodes the sum of every track, block by block, each track at its own start and gain.
void encodeMix(std::vector<Track>& tracks, media::MovieWriter& writer, std::stop_token cancel) {
    writer.start();
    constexpr int kBlock = 4096;
    std::vector<float> mix(static_cast<size_t>(kBlock) * AudioMixdownService::kChannels);
    std::vector<float> chunk(mix.size());
    int64_t position = 0;
    while (true) {
        if (cancel.stop_requested()) throw media::CancelledError();
        bool any = false;
        std::fill(mix.begin(), mix.end(), 0.0f);
        int64_t blockEnd = position + kBlock;
        int64_t written = 0;  // frames of this block that some track reached
        for (Track& track : tracks) {
            if (track.finished) continue;
            any = true;
            if (track.next >= blockEnd) {
                written = kBlock;  // a later track still to come: this block is silence or others
                continue;
            }
            int offset = static_cast<int>(track.next - position);
            int want = kBlock - offset;
            int got = track.reader->read(chunk.data(), want);
            float* dst = mix.data() + static_cast<size_t>(offset) * AudioMixdownService::kChannels;
            for (size_t i = 0, n = static_cast<size_t>(got) * AudioMixdownService::kChannels; i < n; ++i)
                dst[i] += chunk[i] * track.gain;
            track.next += got;
            written = std::max<int64_t>(written, offset + got);
            if (got < want) track.finished = true;
        }
        if (!any) break;
        for (size_t i = 0, n = static_cast<size_t>(written) * AudioMixdownService::kChannels; i < n; ++i)
            mix[i] = std::clamp(mix[i], -1.0f, 1.0f);
        if (written > 0) writer.writeAudio(mix.data(), static_cast<int>(written));
        position = blockEnd;
        if (written < kBlock) {
            bool allDone =
                std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.finished; });
            if (allDone) break;
        }
    }
}

// Every audio track of the sources that holds samples, its reader primed. Missing files and
// unreadable sources or tracks are skipped.
std::vector<Track> tracksOf(const std::vector<AudioMixdownService::Source>& sources) {
    std::vector<Track> tracks;
    for (const AudioMixdownService::Source& source : sources) {
        std::error_code ec;
        if (!std::filesystem::exists(source.url, ec)) continue;
        const std::string name = source.url.filename().string();
        media::MovieFacts facts;
        try {
            facts = media::probeMovie(source.url);
        } catch (const media::MediaError& e) {
            warn("could not read audio tracks of " + name + ": " + e.what());
            continue;
        }
        for (size_t i = 0; i < facts.audio.size(); ++i) {
            try {
                Track track;
                track.url = source.url;
                track.stream = facts.audio[i];
                track.onlyAudioOfItsFile = facts.audio.size() == 1;
                track.reader = std::make_unique<media::AudioTrackReader>(source.url, static_cast<int>(i),
                                                                         AudioMixdownService::kSampleRate,
                                                                         AudioMixdownService::kChannels);
                if (!track.reader->prime()) continue;  // a track without samples adds nothing
                track.next = track.reader->startSample();
                track.gain = source.volume;
                tracks.push_back(std::move(track));
            } catch (const media::MediaError& e) {
                warn("could not insert an audio track of " + name + ": " + e.what());
            }
        }
    }
    return tracks;
}

using WriterMaker = std::function<std::unique_ptr<media::MovieWriter>(const std::string& format)>;

// Writes the mix of `tracks` into the writer `makeWriter` gives: their one track's packets when it
// is the mix already, else the sum encoded.
void writeMix(std::vector<Track>& tracks, const WriterMaker& makeWriter, std::stop_token cancel) {
    const bool copy = isTheMixAlready(tracks);
    std::unique_ptr<media::MovieWriter> writer;
    try {
        writer = makeWriter("ipod");
        if (!copy) {
            media::AudioOutput audio;
            audio.sampleRate = AudioMixdownService::kSampleRate;
            audio.channels = AudioMixdownService::kChannels;
            audio.bitRate = 192000;
            writer->addAudio(audio);
        }
    } catch (const media::MediaError&) {
        throw AudioMixdownService::MixdownError::exportSessionCreationFailed();
    }

    try {
        if (copy) {
            tracks.front().reader.reset();  // the copy reads the file on its own
            copyPackets(tracks.front(), *writer, cancel);
        } else {
            encodeMix(tracks, *writer, cancel);
        }
        writer->finish();
    } catch (const media::CancelledError&) {
        throw;
    } catch (const media::MediaError& e) {
        throw AudioMixdownService::MixdownError::exportFailed(e.what());
    }
}

}  // namespace

std::optional<std::filesystem::path> AudioMixdownService::mixdown(const std::vector<Source>& sources,
                                                                  const std::filesystem::path& to,
                                                                  std::stop_token cancel) {
    std::vector<Track> tracks = tracksOf(sources);
    if (tracks.empty()) return std::nullopt;
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    writeMix(
        tracks, [&](const std::string& format) { return std::make_unique<media::MovieWriter>(to, format); },
        cancel);
    return to;
}

std::optional<std::filesystem::path> AudioMixdownService::mixdown(const std::vector<Source>& sources,
                                                                  const media::PartialFile& into,
                                                                  std::stop_token cancel) {
    std::vector<Track> tracks = tracksOf(sources);
    if (tracks.empty()) return std::nullopt;
    writeMix(
        tracks, [&](const std::string& format) { return std::make_unique<media::MovieWriter>(into, format); },
        cancel);
    return into.path();
}

}  // namespace vistrel
