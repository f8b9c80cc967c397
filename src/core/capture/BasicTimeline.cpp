#include "core/capture/BasicTimeline.h"

#include "core/editor/OrvaneProject.h"
#include "core/media/MovieFacts.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/AtomicFile.h"
#include "core/timeline/FCPXMLGenerator.h"

namespace vistrel {

std::filesystem::path writeBasicTimeline(const std::filesystem::path& recordingFolder,
                                         const std::optional<std::filesystem::path>& webcamMovie) {
    const std::filesystem::path screenMovie =
        std::filesystem::absolute(recording::RecordingFolder{recordingFolder}.screenMovie());
    const std::string name = recordingFolder.filename().string();
    const media::MovieFacts facts = media::probeMovie(screenMovie);

    // The project carries the screen recording as one clip of the movie's real duration, so
    // the timeline is as long as the movie rather than empty.
    OrvaneProject project;
    project.name = name;
    project.clips.push_back(
        VideoClip::screenRecording("Screen Recording", Url::fromFilePath(screenMovie), facts.duration));

    FCPXMLGenerator::Configuration configuration;
    configuration.libraryName = "OrvaneVistrel Export";
    configuration.eventName = name;
    configuration.frameRate = 50;
    configuration.resolution = facts.hasVideo()
                                   ? Size{static_cast<double>(facts.width), static_cast<double>(facts.height)}
                                   : Size{1920, 1080};
    configuration.includeTransformKeyframes = true;
    configuration.audioSampleRate = 48000;

    TimelineExportSettings settings;
    settings.includeCursorVideo = false;

    std::optional<std::filesystem::path> webcam;
    if (webcamMovie) webcam = std::filesystem::absolute(*webcamMovie);

    // The assets declare the audio tracks the movies really have (system audio and the second
    // input are optional; webcam.mov has none), so no clip refers to a missing source.
    FCPXMLGenerator::AudioTracks audioTracks;
    audioTracks.screen = static_cast<std::int64_t>(facts.audioTrackCount());
    if (webcam) {
        try {
            audioTracks.webcam = static_cast<std::int64_t>(media::probeMovie(*webcam).audioTrackCount());
        } catch (const std::exception&) {
            // An unreadable webcam movie keeps the usual single microphone track.
        }
    }

    FCPXMLGenerator generator(configuration);
    XmlElement root = generator.createRootElement();
    root.appendChild(generator.createTimelineResourcesElement(project, screenMovie, webcam, std::nullopt,
                                                              settings, audioTracks));
    root.appendChild(generator.createTimelineLibraryElement(project, webcam.has_value(), false, std::nullopt,
                                                            std::nullopt, settings, {}, audioTracks));
    const std::filesystem::path file = recordingFolder / recording::basicTimelineFileName(recordingFolder);
    writeFileAtomically(file, FCPXMLGenerator::serializeDocument(root));
    return file;
}

}  // namespace vistrel
