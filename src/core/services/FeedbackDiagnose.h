#pragma once

// The German diagnostics text that travels with every feedback message.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vistrel {

// What the diagnostics report about the capture engine and the recordings folder.
struct DiagnoseFacts {
    bool hasPermission = false;
    bool isRecording = false;
    std::size_t displays = 0;
    std::size_t microphones = 0;
    std::size_t webcams = 0;
    std::filesystem::path saveLocation;
};

// Thirteen lines joined by "\n" (none after the last): the heading, "Datum: " + dateText,
// the versions, an empty line, permission, recording, device counts, an empty line, the
// recordings folder and how many recordings it holds.
std::string diagnoseText(const DiagnoseFacts& facts, const std::string& dateText,
                         const std::string& appVersion, const std::string& osVersion);

// Entries of the folder (not recursive, hidden ones included) holding an entry named
// "screen.mov"; nothing when the folder cannot be listed.
std::optional<std::size_t> countRecordings(const std::filesystem::path& folder);

// Now, in the user's locale's short date and time form.
std::string diagnoseDateText();

}  // namespace vistrel
