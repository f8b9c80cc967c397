#include "views/editor/PreviewView.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "core/rendering/PreviewRenderer.h"

namespace vistrel::views {

PreviewView::PreviewView(rendering::PreviewRenderer* renderer, QWidget* parent)
    : QOpenGLWidget(parent), renderer_(renderer) {
    setFormat(surfaceFormat());
    setAccessibleName(QStringLiteral("Preview"));
    connect(renderer, &rendering::PreviewRenderer::currentFrameChanged, this, qOverload<>(&QWidget::update));
}

PreviewView::~PreviewView() { release(); }

QSurfaceFormat PreviewView::surfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    return format;
}

void PreviewView::initializeGL() {
    if (renderer_) renderer_->initialize();
    // The renderer's objects belong to this context: release them before it goes.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PreviewView::release, Qt::UniqueConnection);
}

void PreviewView::release() {
    if (!renderer_ || !renderer_->isReady() || !context()) return;
    makeCurrent();
    renderer_->releaseResources();
    doneCurrent();
}

void PreviewView::paintGL() {
    if (onFrame) onFrame(this);
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!renderer_) return;
    const qreal ratio = devicePixelRatioF();
    renderer_->renderFrame(defaultFramebufferObject(),
                           QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

}  // namespace vistrel::views
