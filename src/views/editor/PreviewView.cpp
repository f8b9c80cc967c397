#include "views/editor/PreviewView.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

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

bool PreviewView::isAvailable() {
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
        QOpenGLContext context;
        context.setFormat(surfaceFormat());
        if (!context.create()) return false;
        const QSurfaceFormat format = context.format();
        return format.version() >= qMakePair(3, 3) && format.profile() == QSurfaceFormat::CoreProfile;
    }();
    return available;
}

void PreviewView::initializeGL() {
    if (renderer_) renderer_->initialize();
    // The renderer's objects belong to this context: release them before it goes.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PreviewView::release,
            Qt::UniqueConnection);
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

SoftwarePreviewView::SoftwarePreviewView(rendering::PreviewRenderer* renderer, QWidget* parent)
    : QWidget(parent), renderer_(renderer) {
    setAccessibleName(QStringLiteral("Preview"));
    connect(renderer, &rendering::PreviewRenderer::currentFrameChanged, this, qOverload<>(&QWidget::update));
}

void SoftwarePreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!renderer_ || !renderer_->hasCurrentFrame()) return;
    const rendering::RenderSettings& settings = renderer_->renderSettings;
    const CodableColor& c = settings.backgroundColor;
    p.fillRect(rect(), QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)));
    const double inset = settings.padding / devicePixelRatioF();
    // The frame keeps its aspect: fitted into the inset area, centred.
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QSizeF frame = QSizeF(renderer_->currentFrame().size()).scaled(area.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(area.center() - QPointF(frame.width() / 2, frame.height() / 2), frame),
                renderer_->currentFrame());
}

}  // namespace vistrel::views
