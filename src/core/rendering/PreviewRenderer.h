#pragma once

#include <array>
#include <map>
#include <optional>

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

#include "core/editor/CursorMetadata.h"
#include "core/rendering/CameraTransform.h"
#include "core/rendering/PreviewShaders.h"
#include "core/rendering/RenderSettings.h"

class QOpenGLFunctions_3_3_Core;

namespace vistrel::rendering {

// The editor's preview renderer on OpenGL 3.3 core. It owns six pipelines built at start-up
// from the preview shader library, a full-target quad, a linear clamp-to-edge sampler, one
// texture per cursor shape and the frame to show. A frame is drawn in three passes: the
// background into the target, the picture into an intermediate texture of the target's size,
// and that texture into the target with a drop shadow (or plainly). Blending is premultiplied
// (one, one − source alpha): every texture holds premultiplied colours.
//
// GL objects live in the context that was current at initialize(); every call that draws, and
// releaseResources(), needs that context current. Main thread only.
// Where a frame of `frameSize` goes in the picture pass's target of `targetSize` so that it
// keeps its own aspect on screen: fitted (as large as fits, centred) into the area the
// composite shows it in, which is the target inset by `padding` on every side. The composite
// then maps the whole target onto that area, so the rectangle is given in target pixels.
QRect fittedPictureRect(QSize targetSize, QSize frameSize, double padding);

class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    enum class Pipeline { video, roundedCorners, dropShadow, motionBlur, cursorComposite, background };

    // The inputs of the cursor composite pass (pixels of the target, top-left origin).
    struct CursorUniforms {
        float positionX = 0, positionY = 0;
        float hotspotX = 0, hotspotY = 0;
        float scale = 1;
        int isClicking = 0;
        float clickAnimationScale = 1;
    };

    explicit PreviewRenderer(QObject* parent = nullptr);
    ~PreviewRenderer() override;

    // Builds everything in the current context. Without an OpenGL 3.3 core context it prints
    // "OpenGL 3.3 is not supported on this device" and stays not ready; a shader library that
    // does not compile prints "Failed to create shader library" and leaves every pipeline out
    // (the renderer is ready but draws nothing).
    bool initialize();
    // Deletes the GL objects (the context must be current); the renderer is not ready again.
    void releaseResources();

    bool isReady() const { return isReady_; }
    bool hasPipeline(Pipeline pipeline) const;

    // The frame to show; a null image means none (nothing is drawn then). Uploaded at the next draw.
    void setCurrentFrame(const QImage& frame);
    const QImage& currentFrame() const { return currentFrame_; }
    bool hasCurrentFrame() const { return !currentFrame_.isNull(); }

    RenderSettings renderSettings;

    // One frame into `framebuffer` (pixel size `size`): nothing at all without a current frame;
    // otherwise the background, the frame with the centred camera, then the shadowed or plain
    // composite. Returns whether it drew.
    bool renderFrame(unsigned framebuffer, QSize size);

    // The passes, for renderFrame and for tests. `clear` clears the target first (to the
    // background colour for the background pass, to transparent black otherwise).
    void drawBackground(unsigned framebuffer, QSize size);
    // `picture`, when not empty, is the part of the target the frame is drawn into (the rest
    // stays as it was, or transparent after a clear).
    void drawVideo(unsigned framebuffer, QSize size, unsigned texture, const CameraTransform& camera,
                   bool flipY, bool clear, const QRect& picture = QRect());
    void drawShadow(unsigned framebuffer, QSize size, unsigned texture);
    void drawRoundedCorners(unsigned framebuffer, QSize size, unsigned texture, float radius,
                            QSizeF textureSize);
    void drawMotionBlur(unsigned framebuffer, QSize size, unsigned current, unsigned previous, float strength,
                        int samples);
    void drawCursorComposite(unsigned framebuffer, QSize size, unsigned cursorTexture,
                             const CursorUniforms& cursor);

    // A texture of the image's pixels (converted to premultiplied RGBA), top row first. The
    // caller deletes it with deleteTexture.
    unsigned uploadTexture(const QImage& image);
    void deleteTexture(unsigned texture);
    // The cursor texture of a type (drawn at twice the sprite's size), or 0.
    unsigned cursorTexture(CursorType type) const;
    // The texture the last frame's picture was drawn into, or 0.
    unsigned previousFrameTexture() const { return previousFrameTexture_; }

    // The GL functions of the current context; null before initialize().
    QOpenGLFunctions_3_3_Core* gl() const { return gl_; }

signals:
    void isReadyChanged();
    void currentFrameChanged();

private:
    unsigned buildPipeline(shaders::FragmentFunction function);
    void beginPass(unsigned framebuffer, QSize size, unsigned program, bool flipY,
                   const QRect& viewport = QRect());
    void endPass();
    void loadCursorTextures();

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    bool isReady_ = false;
    std::array<unsigned, 6> pipelines_{};
    unsigned quadVertexArray_ = 0;
    unsigned quadVertexBuffer_ = 0;
    unsigned linearSampler_ = 0;
    std::map<CursorType, unsigned> cursorTextures_;
    unsigned previousFrameTexture_ = 0;
    unsigned frameTexture_ = 0;
    bool frameDirty_ = false;
    QImage currentFrame_;
};

}  // namespace vistrel::rendering
