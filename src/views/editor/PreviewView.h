#pragma once

#include <functional>

#include <QOpenGLWidget>
#include <QPointer>

namespace vistrel::rendering {
class PreviewRenderer;
}

namespace vistrel::views {

// Shows a PreviewRenderer: an OpenGL 3.3 core surface that draws the renderer's frame on every
// update (none while it has no frame: the view stays black). The renderer's GL objects are made
// in this view's context and released with it. `onFrame` runs at the start of every draw.
class PreviewView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PreviewView(rendering::PreviewRenderer* renderer, QWidget* parent = nullptr);
    ~PreviewView() override;

    rendering::PreviewRenderer* renderer() const { return renderer_; }
    std::function<void(PreviewView*)> onFrame;

    // The surface format the view asks for: OpenGL 3.3, core profile, 8-bit RGBA.
    static QSurfaceFormat surfaceFormat();
    // Whether this display can show OpenGL widgets with an OpenGL 3.3 core context (not on the
    // offscreen and minimal platforms, nor without a driver that offers 3.3 core).
    static bool isAvailable();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void release();
    QPointer<rendering::PreviewRenderer> renderer_;
};

// The preview without OpenGL: the renderer's frame drawn with QPainter over the background
// colour, inset by the padding, so the recording still shows where no OpenGL 3.3 is offered.
class SoftwarePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwarePreviewView(rendering::PreviewRenderer* renderer, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<rendering::PreviewRenderer> renderer_;
};

}  // namespace vistrel::views
