#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/recording/RecordingInfo.h"

namespace vistrel {

// A microphone, other audio input or camera as discovery lists it.
struct CaptureDevice {
    std::string uniqueID;           // PulseAudio source name, V4L2 device path
    std::string localizedName;      // what the user sees ("Built-in Audio Analog Stereo")
    std::string manufacturer = {};  // the maker as the system knows it ("Logitech, Inc."); empty when unknown
    friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// The recording options the recorder window hands to the engine before each start.
struct CaptureConfiguration {
    int width = 1920;
    int height = 1080;
    int frameRate = kCaptureFrameRate;
    bool captureSystemAudio = true;
    bool captureMicrophone = false;
    bool captureWebcam = false;
    bool captureCursor = true;
    bool embedCursorInVideo = false;
    bool captureKeyboardShortcuts = false;
    bool showLiveClickRipple = false;
    bool showLiveKeyboardBadges = false;
    std::optional<CaptureDevice> selectedMicrophone;
    std::optional<CaptureDevice> selectedWebcam;
    bool captureSecondaryAudio = false;
    std::optional<CaptureDevice> selectedSecondaryAudioInput;

    // The folder stored under "OrvaneVistrel.SaveLocation" in the settings. An empty text
    // counts as not set (it would otherwise name the current folder).
    std::optional<std::filesystem::path> saveLocation() const;
    // saveLocation, or the folder "OrvaneVistrel" in the user's Movies folder. Neither member
    // creates or checks the folder.
    std::filesystem::path effectiveSaveLocation() const;
};

// The settings key the recorder window writes the chosen recordings folder under.
inline constexpr const char* kSaveLocationKey = "OrvaneVistrel.SaveLocation";

}  // namespace vistrel
