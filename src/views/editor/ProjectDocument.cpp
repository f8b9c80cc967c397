#include "views/editor/ProjectDocument.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include <unistd.h>

#include "core/support/AtomicFile.h"
#include "core/support/Json.h"

namespace vistrel::views {
namespace {

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whether bytes that failed to read as a project were ever meant to be one: JSON text that
// starts an object and, when it parses, holds at least one of the project's lists.
bool looksLikeProject(const std::string& bytes) {
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || bytes[first] != '{') return false;
    try {
        const json::Value value = json::parse(bytes);
        for (const char* key : {"clips", "audioTracks", "zoomRegions", "cameraKeyframes", "settings"})
            if (value.contains(key)) return true;
        return false;
    } catch (const json::DecodingError&) {
        return true;  // an object cut short or broken inside: a damaged project
    }
}

std::string decodingSentence(const json::DecodingError& error, const std::filesystem::path& path) {
    const std::string name = quoted(path.filename().string());
    if (!looksLikeProject(readBytes(path))) return name + " is not a Vistrel project.";
    const DecodingProblem problem = decodingProblem(error);
    if (problem.line)
        return "The project file " + name + " is damaged: it cannot be read past line " +
               std::to_string(*problem.line) + ".";
    if (problem.notJson) return "The project file " + name + " is damaged: it is not valid JSON text.";
    const std::string where = problem.path.empty() ? std::string("its top level") : quoted(problem.path);
    if (problem.missing) return "The project file " + name + " is damaged: " + where + " is missing.";
    return "The project file " + name + " is damaged: " + where + " does not hold a valid value.";
}

std::string readSentence(const ProjectReadError& error, const std::filesystem::path& path) {
    const std::string name = quoted(path.filename().string());
    switch (error.code()) {
        case ProjectReadError::Code::fileReadNoSuchFile:
            return "There is no file " + quoted(path.string()) + ".";
        case ProjectReadError::Code::fileReadCorruptFile:
            return name + " is a folder or a device, not a project file.";
        case ProjectReadError::Code::fileReadUnknown:
            break;
    }
    if (::access(path.c_str(), R_OK) != 0) return "You do not have permission to read " + name + ".";
    return "The file " + name + " could not be read.";
}

}  // namespace

DecodingProblem decodingProblem(const std::exception& error) {
    DecodingProblem problem;
    const std::string text = error.what();
    static const std::string notJson = "The given data was not valid JSON: ";
    if (text.rfind(notJson, 0) == 0) {
        problem.notJson = true;
        std::smatch match;
        static const std::regex line("at line ([0-9]+)");
        if (std::regex_search(text, match, line)) problem.line = std::stoul(match[1].str());
        return problem;
    }
    const auto colon = text.find(": ");
    problem.path = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (problem.path == "<root>") problem.path.clear();
    problem.missing =
        colon != std::string::npos && text.compare(colon + 2, 28, "no value associated with key") == 0;
    return problem;
}

std::string saveFailureSentence(const std::exception& error, const std::filesystem::path& file) {
    const std::string name = quoted(file.filename().string());
    if (dynamic_cast<const json::EncodingError*>(&error))
        return "The project holds a number that cannot be written (not a number, or infinite), so " + name +
               " was left as it was.";
    const auto* write = dynamic_cast<const AtomicWriteError*>(&error);
    if (!write) return "The project could not be written to " + name + ".";
    const std::string folder = quoted(file.parent_path().string());
    const std::string cause = write->code().message();
    switch (write->step()) {
        case AtomicWriteError::Step::readOnlyDestination:
            return name + " is read-only, so it was left as it was. Make the file writable and save again.";
        case AtomicWriteError::Step::createTemporary:
            if (write->code() == std::errc::permission_denied ||
                write->code() == std::errc::read_only_file_system)
                return "You may not write in the folder " + folder + " (" + cause + "), so " + name +
                       " was left as it was.";
            return "No file could be made in the folder " + folder + " (" + cause + "), so " + name +
                   " was left as it was.";
        case AtomicWriteError::Step::write:
            return "The new contents could not be written beside " + name + " (" + cause + "); " + name +
                   " was left as it was.";
        case AtomicWriteError::Step::replace:
            break;
    }
    return name + " could not be replaced (" + cause + "); it was left as it was.";
}

ProjectOpenError::ProjectOpenError(const std::string& sentence, std::string detail)
    : std::runtime_error(sentence), detail_(std::move(detail)) {}

ProjectDocument::ProjectDocument(OrvaneProject project, std::filesystem::path filePath, QObject* parent)
    : QObject(parent), project_(std::move(project)), filePath_(std::move(filePath)) {}

std::unique_ptr<ProjectDocument> ProjectDocument::open(const std::filesystem::path& path) {
    OrvaneProject project;
    try {
        project = readProjectFile(path);
    } catch (const json::DecodingError& e) {
        throw ProjectOpenError(decodingSentence(e, path), e.what());
    } catch (const ProjectReadError& e) {
        throw ProjectOpenError(readSentence(e, path), e.what());
    }
    return std::make_unique<ProjectDocument>(std::move(project), std::filesystem::absolute(path));
}

void ProjectDocument::setProject(OrvaneProject project) {
    project_ = std::move(project);
    setModified(true);
    emit projectChanged();
}

QString ProjectDocument::displayName() const {
    if (!filePath_.empty()) return QString::fromStdString(filePath_.stem().string());
    return QString::fromStdString(project_.name);
}

void ProjectDocument::save() {
    if (filePath_.empty()) throw std::invalid_argument("The document has no file to save to.");
    saveTo(filePath_);
}

void ProjectDocument::saveTo(const std::filesystem::path& path) {
    saveProjectFile(project_, path);
    filePath_ = std::filesystem::absolute(path);
    setModified(false);
    emit saved();
}

void ProjectDocument::setModified(bool modified) {
    if (isModified_ == modified) return;
    isModified_ = modified;
    emit modifiedChanged(modified);
}

}  // namespace vistrel::views
