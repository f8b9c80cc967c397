#pragma once

// What the export window shows about a recording's movies, read through the media core. Every
// function here blocks on the files: call them off the UI thread.

#include <filesystem>
#include <optional>

#include <QImage>

#include "core/support/Geometry.h"

namespace vistrel {

struct ScreenMovieFacts {
    double duration = 0;  // seconds
    Size resolution;      // natural size of the picture, pixels
    int audioTrackCount = 0;
};

// The screen movie's length, picture size and audio tracks; nothing for a movie without a
// picture. Throws media::MediaError when the file cannot be read as a movie.
std::optional<ScreenMovieFacts> loadScreenMovieFacts(const std::filesystem::path& movie);

// The screen movie's length in seconds when it can be played (it reads as a movie with a
// picture); nothing when it cannot. What the recordings list shows.
std::optional<double> loadPlayableDuration(const std::filesystem::path& movie);

struct WebcamMovieFacts {
    bool hasMicrophoneAudio = false;
    QImage thumbnail;  // the first picture, upright, at most 400 × 400
};

// The webcam movie's sound and first picture. Throws media::MediaError.
WebcamMovieFacts loadWebcamMovieFacts(const std::filesystem::path& movie);

// The first picture of a movie turned upright by its display rotation and scaled down (never
// up) to fit `maxSize`, keeping its aspect. Throws media::MediaError; null for a movie that
// holds no picture.
QImage firstPicture(const std::filesystem::path& movie, QSize maxSize);

}  // namespace vistrel
