#include "views/editor/VideoPreviewView.h"

#include <QLabel>

#include "core/rendering/PreviewRenderer.h"
#include "core/support/Log.h"
#include "designkit/OrvaneTypography.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorValues.h"
#include "views/editor/PreviewFrameLoader.h"
#include "views/editor/PreviewView.h"
#include "views/editor/ProjectDocument.h"

namespace vistrel::views {

VideoPreviewView::VideoPreviewView(ProjectDocument* document, EditorState* state,
                                   rendering::PreviewRenderer* renderer, QWidget* parent)
    : QWidget(parent),
      document_(document),
      state_(state),
      renderer_(renderer),
      view_(PreviewView::isAvailable() ? static_cast<QWidget*>(glView_ = new PreviewView(renderer, this))
                                       : new SoftwarePreviewView(renderer, this)),
      readout_(new QLabel(this)),
      loader_(new PreviewFrameLoader(this)) {
    readout_->setFont(designkit::systemFont(11, QFont::Normal, designkit::FontDesign::monospaced));
    readout_->setAlignment(Qt::AlignRight);
    readout_->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255,255,255,153); background: rgba(0,0,0,128);"
                       " border-radius: 4px; padding: 8px; }"));
    readout_->setAccessibleName(QStringLiteral("Camera"));
    connect(loader_, &PreviewFrameLoader::frameReady, this, [this](const QImage& frame, double seconds) {
        if (renderer_) renderer_->setCurrentFrame(frame);
        shownFrameTime_ = seconds;
        emit frameShown(seconds);
    });
    connect(loader_, &PreviewFrameLoader::failed, this, [this](const QString& reason) {
        // Said once per movie: the preview stays empty while the movie cannot be read.
        if (movie_ == reportedMovie_) return;
        reportedMovie_ = movie_;
        log::diagnostic("⚠️ The preview cannot show " + movie_.string() + ": " + reason.toStdString());
        emit movieFailed(reason);
    });
    connect(document_, &ProjectDocument::projectChanged, this, &VideoPreviewView::refresh);
    connect(state_, &EditorState::currentTimeChanged, this, [this] {
        refresh();
        requestFrame();
    });
    refresh();
}

void VideoPreviewView::resizeEvent(QResizeEvent*) {
    view_->setGeometry(rect());
    placeReadout();
    requestFrame();
}

void VideoPreviewView::placeReadout() {
    readout_->adjustSize();
    readout_->move(width() - readout_->width() - kReadoutMargin, kReadoutMargin);
    // Over a small picture (a small window, a large scale) the read-out would hide most of it:
    // it shows only while it takes at most a quarter of the picture. The inspector shows the
    // selected keyframe's values as well.
    const QSize room = readout_->size().grownBy(QMargins(kReadoutMargin, kReadoutMargin, kReadoutMargin,
                                                         kReadoutMargin));
    const bool fits = room.width() <= width() && room.height() <= height() &&
                      4 * room.width() * room.height() <= width() * height();
    readout_->setVisible(hasKeyframes_ && fits);
    if (readout_->isVisible()) readout_->raise();
}

void VideoPreviewView::refresh() {
    const OrvaneProject& project = document_->project();
    std::filesystem::path movie;
    if (!project.clips.empty() && project.clips.front().sourceURL)
        movie = project.clips.front().sourceURL->filePath().value_or(std::filesystem::path());
    const bool movieChanged = movie != movie_;
    movie_ = movie;

    hasKeyframes_ = !project.cameraKeyframes.empty();
    if (hasKeyframes_) {
        const auto [scale, center] = editor::cameraReadout(
            editor::interpolateCameraTransform(project.cameraKeyframes, state_->currentTime()));
        readout_->setText(QString::fromStdString(scale) + QLatin1Char('\n') + QString::fromStdString(center));
    }
    placeReadout();
    if (movieChanged) requestFrame();
}

void VideoPreviewView::requestFrame() {
    if (movie_.empty() || width() <= 0 || height() <= 0) return;
    const qreal ratio = devicePixelRatioF();
    loader_->request(movie_, state_->currentTime(), QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

}  // namespace vistrel::views
