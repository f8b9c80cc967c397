#pragma once

// The writer of `screen.mov`: HEVC video (tagged hvc1, BT.709 limited range) and AAC 48 kHz
// stereo audio tracks, muxed as QuickTime through the media core's LiveMovieWriter. Used only on the engine's
// writer queue: it is not thread-safe.
//
// Time line: every sample carries a monotonic-clock time (nanoseconds). The session starts at
// the first video frame's time, which becomes the movie's time zero; later samples keep their
// own times, so a pause is a gap in which the last frame stays and the audio is silent (gaps in
// an audio track are filled with silence so the track stays continuous and in sync).
//
// The movie is written fragmented (a fragment at each key frame and at each checkpoint()): a
// process that dies mid-recording leaves a readable movie up to the last fragment.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/x11/ScreenCapture.h"

namespace vistrel {

// A screen frame converted to the movie's YUV 4:2:0 (BT.709, limited range), ready to encode.
struct YuvFrame;
using YuvFramePtr = std::shared_ptr<const YuvFrame>;

// Converts BGRX screen frames to YUV for one movie size. Used on the stream queue so that the
// conversion runs beside the encoder and the screen buffer is handed back at once. Not
// thread-safe: one converter per thread.
class ScreenFrameConverter {
public:
    ScreenFrameConverter(int width, int height);
    ~ScreenFrameConverter();
    ScreenFrameConverter(const ScreenFrameConverter&) = delete;
    ScreenFrameConverter& operator=(const ScreenFrameConverter&) = delete;
    // None when the frame carries no picture, is smaller than the movie, or cannot be converted
    // (out of memory). The pictures are reused once every holder has let go of them.
    YuvFramePtr convert(const platform::ScreenFrame& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ScreenMovieWriter {
public:
    // Asset-writer states and their integer codes, as they appear in the capture log.
    enum class Status { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

    struct Settings {
        int width = 1920;
        int height = 1080;
        int frameRate = 50;                // expected source rate (rate control)
        std::int64_t averageBitRate = 0;   // bit/s
        int maxKeyFrameInterval = 100;     // frames
        std::string preset = "ultrafast";  // x265 preset
        bool fragmented = true;
    };

    // Creates the file and the video track. Throws std::runtime_error (with FFmpeg's reason)
    // when the file or the encoder cannot be created; nothing is left on disk then.
    ScreenMovieWriter(std::filesystem::path path, Settings settings);
    ~ScreenMovieWriter();
    ScreenMovieWriter(const ScreenMovieWriter&) = delete;
    ScreenMovieWriter& operator=(const ScreenMovieWriter&) = delete;

    // Adds an AAC 48 kHz track (stereo at 256 kbit/s unless told otherwise; a mono track takes
    // the mean of each buffer's first two channels) before startWriting(); returns its index
    // (0, 1, …) or -1 when the writer refuses it (already writing).
    int addAudioTrack(std::string title, int channels = 2, std::int64_t bitRate = 256000);

    // Writes the header. Returns false (status failed) when that fails.
    bool startWriting();

    // The movie's time zero. Called once, with the first frame's time.
    void startSession(std::int64_t timeNanos);
    bool sessionStarted() const { return sessionStarted_; }
    std::int64_t sessionStartNanos() const { return sessionStart_; }

    // Encodes one complete frame (BGRX, the configured size). False when it could not be
    // written (the writer is failed, the frame is before the session, or its size is wrong).
    bool appendVideo(const platform::ScreenFrame& frame);
    // The same for a frame converted beforehand (its time is the screen frame's).
    bool appendVideo(const YuvFrame& frame);

    // Shows the last frame written until `endNanos` (the recording's stop): the video track then
    // ends with the audio rather than at the last change of the screen. Nothing when the last
    // frame already lasts that long. Before markVideoFinished().
    bool holdLastPictureUntil(std::int64_t endNanos);
    // Fills every audio track that ends before `endNanos` (the recording's stop) with silence up
    // to it, once everything its source delivered was appended: the source delivered nothing after
    // that, and the tracks end together. Before markAudioFinished().
    void fillAudioUntil(std::int64_t endNanos);

    // Encodes interleaved float samples into audio track `track`. A buffer that continues the
    // last one written to the track (AudioBuffer::continuesPrevious, the next sequence number)
    // follows it end to end, every sample kept; where such buffers' times drift away from their
    // place, they are stretched or squeezed by a fraction of a percent until the track is back on
    // time. Any other buffer goes at its time: samples before the session are cut off, a gap is
    // filled with silence, an overlap with what was written is cut off. False when nothing of it
    // was written.
    bool appendAudio(int track, const platform::AudioBuffer& buffer);
    // The samples (at 48 kHz) of appended buffers that track `track` cut off so far because they
    // lay under what it had written already.
    std::int64_t audioSamplesCutOff(int track) const;

    // While recording, every kCheckpointNanos on the caller's monotonic clock: what was recorded until
    // shortly before `nowNanos` goes to the file, so that a process that dies then leaves it
    // there. Once the screen has stood still for a quarter of a second (`newestPictureNanos`: the
    // time of the newest picture its source gave, appended or still on its way here; a writer
    // behind has pictures waiting, and they push the held ones out themselves), pictures the
    // encoder has held for a second (the movie's first picture at once) are pushed out by giving
    // it the last picture again, as many times as it holds pictures, a frame's time apart (the
    // screen still showed it); and what the encoders gave goes to the file as a fragment (at most
    // every half second), the movie's header with the first that has something of every track.
    // The audio tracks hold what their sources delivered so far: sound that is late reaching the
    // writer goes into a later fragment at its time, and no silence takes its place (a suspended
    // source delivers its silence itself).
    void checkpoint(std::int64_t nowNanos, std::int64_t newestPictureNanos);
    static constexpr std::int64_t kCheckpointNanos = 250'000'000;

    // Marks inputs as finished: later appends are refused. finish() drains what was encoded.
    void markVideoFinished() { videoFinished_ = true; }
    void markAudioFinished(int track);

    // Drains the encoders and writes the trailer. Always writes the trailer when the header was
    // written, also after a failure, so what was recorded stays readable. Returns whether the
    // movie completed without error.
    bool finish();

    // Stops without finishing and removes the file (a start that failed).
    void cancel();

    Status status() const { return status_; }
    const std::string& errorDescription() const { return error_; }
    // The first failure's own reason ("No space left on device"); empty while nothing failed.
    const std::string& failureCause() const { return cause_; }
    const std::filesystem::path& path() const { return path_; }
    std::int64_t videoFramesWritten() const { return videoFramesWritten_; }
    // Duration written so far, in seconds from the session start (the latest sample's end).
    double writtenDuration() const;

    // The adaptive bit rate: (w × h ÷ 2,073,600) × 2,000,000 + 5,000,000
    // + (min(frameRate, 60) ÷ 30) × 5,000,000, truncated.
    static std::int64_t adaptiveBitrate(int width, int height, int frameRate);

private:
    struct Impl;
    struct AudioTrack;
    void fail(const std::string& what, const std::string& cause = {});
    bool encodeAudio(AudioTrack& track, bool flush);
    bool writeAudioFrames(AudioTrack& track, const float* interleaved, std::int64_t frames);
    bool appendPlaced(AudioTrack& track, const float* samples, std::int64_t frames, std::int64_t start);
    // Encodes a picture; `repeat`: the last one again, which is no new frame of the recording.
    bool writePicture(const YuvFrame& frame, bool repeat);
    // The last picture again at `pts` (or right after the last picture, if that is later).
    bool repeatLastPicture(std::int64_t pts);
    void pushOutHeldPictures(std::int64_t nowNanos, std::int64_t newestPictureNanos);
    bool appendContinuing(AudioTrack& track, const float* samples, std::int64_t frames, std::int64_t start);

    std::filesystem::path path_;
    Settings settings_;
    std::unique_ptr<Impl> impl_;
    Status status_ = Status::unknown;
    std::string error_;
    std::string cause_;
    bool headerWritten_ = false;
    bool sessionStarted_ = false;
    std::int64_t sessionStart_ = 0;
    bool videoFinished_ = false;
    std::int64_t lastVideoPts_ = -1;
    std::int64_t videoFramesWritten_ = 0;
    std::int64_t picturesGiven_ = 0;  // to the encoder, repeats among them
    // The recorded pictures given to the encoder that are not in the file yet: (the number of
    // pictures given before each, its time), oldest first.
    std::deque<std::pair<std::int64_t, std::int64_t>> unwrittenPictures_;
    bool headerInFile_ = false;
    std::int64_t lastFragmentNanos_ = 0;  // when checkpoint() last cut one
    double latestEnd_ = 0;
};

}  // namespace vistrel
