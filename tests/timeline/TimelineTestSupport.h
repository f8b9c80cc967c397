#pragma once

// Small builders shared by the timeline writer's tests.

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "core/timeline/FCPXMLGenerator.h"

namespace vistrel::test {

inline FCPXMLGenerator generator(std::int64_t frameRate = 30, Size resolution = {1920, 1080},
                                 std::int64_t sampleRate = 48000) {
    FCPXMLGenerator::Configuration configuration;
    configuration.libraryName = "OrvaneVistrel Export";
    configuration.eventName = "Demo Event";
    configuration.frameRate = frameRate;
    configuration.resolution = resolution;
    configuration.audioSampleRate = sampleRate;
    return FCPXMLGenerator(configuration);
}

// A one-clip project of the given length, like the export window builds.
inline OrvaneProject project(std::string name, double duration, std::vector<ZoomRegion> regions = {}) {
    OrvaneProject p;
    p.name = std::move(name);
    p.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, duration));
    p.zoomRegions = std::move(regions);
    return p;
}

inline ZoomRegion region(double start, double end, double level = 2.0, Point target = {0.5, 0.5},
                         double zoomIn = 0.3, double zoomOut = 0.3) {
    ZoomRegion r;
    r.startTime = start;
    r.endTime = end;
    r.targetCenter = target;
    r.zoomLevel = level;
    r.zoomInDuration = zoomIn;
    r.zoomOutDuration = zoomOut;
    return r;
}

// The element's text without the XML declaration.
inline std::string xml(const XmlElement& element) { return serializeXml(element, {.xmlDeclaration = false}); }

// Generated identifiers replaced by tokens: each distinct UUID becomes UUID-1, UUID-2, … in
// order of appearance.
inline std::string withUuidTokens(const std::string& text) {
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::string out;
    std::vector<std::string> seen;
    auto begin = std::sregex_iterator(text.begin(), text.end(), uuid);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::string match = it->str();
        std::size_t index = 0;
        while (index < seen.size() && seen[index] != match) ++index;
        if (index == seen.size()) seen.push_back(match);
        out.append(text, last, static_cast<std::size_t>(it->position()) - last);
        out += "UUID-" + std::to_string(index + 1);
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    out.append(text, last);
    return out;
}

// A cursor track that stays at one point for `seconds`, sampled every 0.1 s.
inline CursorMetadata stillCursor(Point at, double seconds) {
    CursorMetadata track;
    for (double t = 0; t <= seconds + 1e-9; t += 0.1) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = t;
        frame.position = at;
        track.frames.push_back(frame);
    }
    return track;
}

// xmllint's complaints about the documents against Apple's FCPXML 1.11 DTD (nothing fetched
// from the network); empty when every one is valid.
inline std::string dtdErrors(const std::vector<std::filesystem::path>& documents) {
    std::string command = "xmllint --noout --nonet --dtdvalid '" + fcpxmlDtd("1.11").string() + "'";
    for (const auto& document : documents) command += " '" + document.string() + "'";
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "xmllint could not be started";
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0 && output.empty()) output = "xmllint ended with status " + std::to_string(status);
    return output;
}

}  // namespace vistrel::test
