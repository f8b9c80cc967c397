#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>

#include "core/editor/OrvaneProject.h"

namespace vistrel::views {

// Why a project file did not open: what() is one sentence a person understands (the file is
// missing, not a Vistrel project, or damaged, with the value or line where); detail() is the
// reader's own text, for the log.
class ProjectOpenError : public std::runtime_error {
public:
    ProjectOpenError(const std::string& sentence, std::string detail);
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// Where a json::DecodingError found its problem, read from its text (the parser's message for
// text that is not JSON carries "at line N"; a value's message is "<path>: <problem>").
struct DecodingProblem {
    bool notJson = false;
    std::optional<std::size_t> line;  // text that is not JSON: the line where reading stopped
    std::string path;                 // a value: its coding path ("" for the top level)
    bool missing = false;             // a value: the key is not there
};
DecodingProblem decodingProblem(const std::exception& error);

// Why a save failed, in one sentence a person can act on (which file, what stood in the way).
std::string saveFailureSentence(const std::exception& error, const std::filesystem::path& file);

// One open project document: the project value, the file it belongs to and whether it holds
// edits that are not saved. Editors change it only by whole values (setProject), so every
// observer sees each change at once. Reading and writing go through readProjectFile and
// saveProjectFile; a save is atomic and a failed one leaves both the file and the edits as
// they were. No widgets; main thread.
class ProjectDocument : public QObject {
    Q_OBJECT
public:
    explicit ProjectDocument(OrvaneProject project = {}, std::filesystem::path filePath = {},
                             QObject* parent = nullptr);

    // Reads the document at `path`. Throws ProjectOpenError (nothing is opened then).
    static std::unique_ptr<ProjectDocument> open(const std::filesystem::path& path);

    const OrvaneProject& project() const { return project_; }
    // Replaces the whole project (an edit): marks the document modified and emits projectChanged.
    void setProject(OrvaneProject project);

    const std::filesystem::path& filePath() const { return filePath_; }
    // The window title: the file's name without its extension, else the project's name.
    QString displayName() const;

    bool isModified() const { return isModified_; }

    // Saves to filePath() (saveTo for another file). Throws json::EncodingError or
    // std::system_error; on failure the document stays modified.
    void save();
    void saveTo(const std::filesystem::path& path);

signals:
    void projectChanged();
    void modifiedChanged(bool isModified);
    void saved();

private:
    void setModified(bool modified);

    OrvaneProject project_;
    std::filesystem::path filePath_;
    bool isModified_ = false;
};

}  // namespace vistrel::views
