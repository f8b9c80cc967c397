#include "views/editor/ProjectDocument.h"

#include <stdexcept>

namespace vistrel::views {

ProjectDocument::ProjectDocument(OrvaneProject project, std::filesystem::path filePath, QObject* parent)
    : QObject(parent), project_(std::move(project)), filePath_(std::move(filePath)) {}

std::unique_ptr<ProjectDocument> ProjectDocument::open(const std::filesystem::path& path) {
    OrvaneProject project = readProjectFile(path);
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
