#include "core/rendering/PreviewRenderer.h"

#include <cstdio>

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include "core/export/cursor/CursorSprite.h"

namespace vistrel::rendering {
namespace {

using shaders::FragmentFunction;

// Four vertices of (x, y, u, v) as a triangle strip: the whole target, texture (0, 0) at the
// top left.
constexpr float quad[16] = {-1, -1, 0, 1,  //
                            1,  -1, 1, 1,  //
                            -1, 1,  0, 0,  //
                            1,  1,  1, 0};

constexpr FragmentFunction pipelineFunctions[6] = {
    FragmentFunction::textureFragment,         FragmentFunction::roundedCornersFragment,
    FragmentFunction::dropShadowFragment,      FragmentFunction::motionBlurFragment,
    FragmentFunction::cursorCompositeFragment, FragmentFunction::backgroundFragment,
};

// The sprite each cursor type is shown with (the diagonal resize has no picture of its own).
CursorType spriteFor(CursorType type) {
    return type == CursorType::resizeDiagonal ? CursorType::arrow : type;
}

bool compile(QOpenGLFunctions_3_3_Core* gl, GLuint shader, const std::string& source) {
    const char* text = source.c_str();
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}

}  // namespace

PreviewRenderer::PreviewRenderer(QObject* parent) : QObject(parent) {}

PreviewRenderer::~PreviewRenderer() {
    // GL objects need their context; without it current they go with the context itself.
    if (gl_ && QOpenGLContext::currentContext()) releaseResources();
}

bool PreviewRenderer::initialize() {
    if (isReady_) return true;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context) gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!context || !gl_ || !gl_->initializeOpenGLFunctions() ||
        context->format().version() < qMakePair(3, 3)) {
        gl_ = nullptr;
        std::printf("OpenGL 3.3 is not supported on this device\n");
        std::fflush(stdout);
        return false;
    }
    gl_->glGenVertexArrays(1, &quadVertexArray_);
    gl_->glGenBuffers(1, &quadVertexBuffer_);
    gl_->glBindVertexArray(quadVertexArray_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, quadVertexBuffer_);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl_->glBindVertexArray(0);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);

    gl_->glGenSamplers(1, &linearSampler_);
    gl_->glSamplerParameteri(linearSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glSamplerParameteri(linearSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The library is compiled once on its own first, so a broken library is reported once and
    // leaves every pipeline out.
    const GLuint probe = gl_->glCreateShader(GL_FRAGMENT_SHADER);
    const bool libraryCompiles =
        compile(gl_, probe, shaders::fragmentSource(FragmentFunction::textureFragment));
    gl_->glDeleteShader(probe);
    if (libraryCompiles) {
        for (std::size_t i = 0; i < pipelines_.size(); ++i)
            pipelines_[i] = buildPipeline(pipelineFunctions[i]);
    } else {
        std::printf("Failed to create shader library\n");
        std::fflush(stdout);
    }
    loadCursorTextures();
    isReady_ = true;
    emit isReadyChanged();
    return true;
}

void PreviewRenderer::releaseResources() {
    if (!gl_) return;
    for (unsigned& program : pipelines_) {
        if (program) gl_->glDeleteProgram(program);
        program = 0;
    }
    for (auto& [type, texture] : cursorTextures_) gl_->glDeleteTextures(1, &texture);
    cursorTextures_.clear();
    for (unsigned* texture : {&previousFrameTexture_, &frameTexture_}) {
        if (*texture) gl_->glDeleteTextures(1, texture);
        *texture = 0;
    }
    if (linearSampler_) gl_->glDeleteSamplers(1, &linearSampler_);
    if (quadVertexBuffer_) gl_->glDeleteBuffers(1, &quadVertexBuffer_);
    if (quadVertexArray_) gl_->glDeleteVertexArrays(1, &quadVertexArray_);
    linearSampler_ = quadVertexBuffer_ = quadVertexArray_ = 0;
    frameDirty_ = !currentFrame_.isNull();
    gl_ = nullptr;
    if (isReady_) {
        isReady_ = false;
        emit isReadyChanged();
    }
}

unsigned PreviewRenderer::buildPipeline(FragmentFunction function) {
    const GLuint vertex = gl_->glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = gl_->glCreateShader(GL_FRAGMENT_SHADER);
    GLuint program = 0;
    if (compile(gl_, vertex, std::string(shaders::vertexSource())) &&
        compile(gl_, fragment, shaders::fragmentSource(function))) {
        program = gl_->glCreateProgram();
        gl_->glAttachShader(program, vertex);
        gl_->glAttachShader(program, fragment);
        gl_->glBindAttribLocation(program, 0, "quad");
        gl_->glLinkProgram(program);
        GLint linked = 0;
        gl_->glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            gl_->glDeleteProgram(program);
            program = 0;  // this pass draws nothing
        } else {
            gl_->glUseProgram(program);
            gl_->glUniform1i(gl_->glGetUniformLocation(program, "texture0"), 0);
            gl_->glUniform1i(gl_->glGetUniformLocation(program, "texture1"), 1);
            gl_->glUseProgram(0);
        }
    }
    gl_->glDeleteShader(vertex);
    gl_->glDeleteShader(fragment);
    return program;
}

bool PreviewRenderer::hasPipeline(Pipeline pipeline) const {
    return pipelines_[static_cast<int>(pipeline)] != 0;
}

void PreviewRenderer::loadCursorTextures() {
    for (CursorType type : allCursorTypes) {
        std::optional<QImage> sprite = CursorSprite::image(spriteFor(type), 2.0);
        if (!sprite || sprite->isNull()) continue;
        if (const unsigned texture = uploadTexture(*sprite)) cursorTextures_[type] = texture;
    }
}

unsigned PreviewRenderer::cursorTexture(CursorType type) const {
    const auto found = cursorTextures_.find(type);
    return found == cursorTextures_.end() ? 0 : found->second;
}

unsigned PreviewRenderer::uploadTexture(const QImage& image) {
    if (!gl_ || image.isNull()) return 0;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    GLuint texture = 0;
    gl_->glGenTextures(1, &texture);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rgba.bytesPerLine() / 4));
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba.constBits());
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void PreviewRenderer::deleteTexture(unsigned texture) {
    if (gl_ && texture) gl_->glDeleteTextures(1, &texture);
}

void PreviewRenderer::setCurrentFrame(const QImage& frame) {
    currentFrame_ = frame;
    frameDirty_ = true;
    emit currentFrameChanged();
}

QRect fittedPictureRect(QSize targetSize, QSize frameSize, double padding) {
    const double w = targetSize.width(), h = targetSize.height();
    if (frameSize.isEmpty() || targetSize.isEmpty()) return QRect(QPoint(0, 0), targetSize);
    // The area the composite shows the target in (the whole target when the inset leaves none).
    double shownW = w - 2 * padding, shownH = h - 2 * padding;
    if (!(shownW > 0) || !(shownH > 0)) shownW = w, shownH = h;
    const double aspect = double(frameSize.width()) / frameSize.height();
    double pictureW = shownW, pictureH = shownW / aspect;
    if (pictureH > shownH) pictureH = shownH, pictureW = shownH * aspect;
    // Back into target pixels: the composite stretches the target by shown ÷ target.
    const double x = (shownW - pictureW) / 2 * w / shownW, y = (shownH - pictureH) / 2 * h / shownH;
    const QRectF rect(x, y, pictureW * w / shownW, pictureH * h / shownH);
    return QRect(QPoint(qRound(rect.left()), qRound(rect.top())),
                 QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
}

void PreviewRenderer::beginPass(unsigned framebuffer, QSize size, unsigned program, bool flipY,
                                const QRect& viewport) {
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (viewport.isEmpty())
        gl_->glViewport(0, 0, size.width(), size.height());
    else  // centred rectangles read the same from the top or the bottom
        gl_->glViewport(viewport.x(), size.height() - viewport.bottom() - 1, viewport.width(),
                        viewport.height());
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glEnable(GL_BLEND);
    gl_->glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl_->glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_->glUseProgram(program);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "flipY"), flipY ? 1 : 0);
    gl_->glBindVertexArray(quadVertexArray_);
    gl_->glBindSampler(0, linearSampler_);
    gl_->glBindSampler(1, linearSampler_);
}

void PreviewRenderer::endPass() {
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glBindSampler(0, 0);
    gl_->glBindSampler(1, 0);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glUseProgram(0);
    gl_->glDisable(GL_BLEND);
}

void PreviewRenderer::drawBackground(unsigned framebuffer, QSize size) {
    if (!gl_) return;
    const CodableColor& c = renderSettings.backgroundColor;
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_->glClearColor(float(c.red), float(c.green), float(c.blue), 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    const unsigned program = pipelines_[static_cast<int>(Pipeline::background)];
    if (!program) return;
    beginPass(framebuffer, size, program, false);
    gl_->glUniform4f(gl_->glGetUniformLocation(program, "background.color"), float(c.red), float(c.green),
                     float(c.blue), float(c.alpha));
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "background.gradientEnabled"),
                     renderSettings.backgroundGradient ? 1 : 0);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "background.blurAmount"),
                     float(renderSettings.backgroundBlur));
    endPass();
}

void PreviewRenderer::drawVideo(unsigned framebuffer, QSize size, unsigned texture,
                                const CameraTransform& camera, bool flipY, bool clear, const QRect& picture) {
    if (!gl_) return;
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (clear) {
        gl_->glClearColor(0, 0, 0, 0);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
    }
    const unsigned program = pipelines_[static_cast<int>(Pipeline::video)];
    if (!program) return;
    // The camera is handed over like the other uniforms; the vertex stage draws the quad as it
    // is (the preview shows the whole frame).
    (void)camera;
    beginPass(framebuffer, size, program, flipY, picture);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    endPass();
}

void PreviewRenderer::drawShadow(unsigned framebuffer, QSize size, unsigned texture) {
    if (!gl_) return;
    const unsigned program = pipelines_[static_cast<int>(Pipeline::dropShadow)];
    if (!program) return;
    const RenderSettings& s = renderSettings;
    beginPass(framebuffer, size, program, false);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "shadow.shadowOffset"), float(s.shadowOffset.width),
                     float(s.shadowOffset.height));
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "shadow.shadowBlur"), float(s.shadowBlur));
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "shadow.shadowOpacity"), float(s.shadowOpacity));
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "shadow.cornerRadius"), float(s.cornerRadius));
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "shadow.padding"), float(s.padding));
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    endPass();
}

void PreviewRenderer::drawRoundedCorners(unsigned framebuffer, QSize size, unsigned texture, float radius,
                                         QSizeF textureSize) {
    if (!gl_) return;
    const unsigned program = pipelines_[static_cast<int>(Pipeline::roundedCorners)];
    if (!program) return;
    beginPass(framebuffer, size, program, false);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "cornerRadius"), radius);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "textureSize0"), float(textureSize.width()),
                     float(textureSize.height()));
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    endPass();
}

void PreviewRenderer::drawMotionBlur(unsigned framebuffer, QSize size, unsigned current, unsigned previous,
                                     float strength, int samples) {
    if (!gl_) return;
    const unsigned program = pipelines_[static_cast<int>(Pipeline::motionBlur)];
    if (!program) return;
    beginPass(framebuffer, size, program, false);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "motionBlur.strength"), strength);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "motionBlur.samples"), samples);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, previous);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, current);
    endPass();
}

void PreviewRenderer::drawCursorComposite(unsigned framebuffer, QSize size, unsigned cursorTexture,
                                          const CursorUniforms& cursor) {
    if (!gl_) return;
    const unsigned program = pipelines_[static_cast<int>(Pipeline::cursorComposite)];
    if (!program) return;
    beginPass(framebuffer, size, program, false);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "cursor.position"), cursor.positionX,
                     cursor.positionY);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "cursor.hotspot"), cursor.hotspotX, cursor.hotspotY);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "cursor.scale"), cursor.scale);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "cursor.isClicking"), cursor.isClicking);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "cursor.clickAnimationScale"),
                     cursor.clickAnimationScale);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "viewportSize"), float(size.width()),
                     float(size.height()));
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, cursorTexture);
    endPass();
}

bool PreviewRenderer::renderFrame(unsigned framebuffer, QSize size) {
    if (!gl_ || currentFrame_.isNull() || size.isEmpty()) return false;
    if (frameDirty_) {
        if (frameTexture_) gl_->glDeleteTextures(1, &frameTexture_);
        frameTexture_ = uploadTexture(currentFrame_);
        frameDirty_ = false;
    }
    drawBackground(framebuffer, size);

    // The intermediate texture follows the target's size.
    GLint width = 0, height = 0;
    if (previousFrameTexture_) {
        gl_->glBindTexture(GL_TEXTURE_2D, previousFrameTexture_);
        gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    }
    if (!previousFrameTexture_ || width != size.width() || height != size.height()) {
        if (!previousFrameTexture_) gl_->glGenTextures(1, &previousFrameTexture_);
        gl_->glBindTexture(GL_TEXTURE_2D, previousFrameTexture_);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    GLuint intermediate = 0;
    gl_->glGenFramebuffers(1, &intermediate);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, intermediate);
    gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, previousFrameTexture_,
                                0);
    const bool complete = gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The picture keeps the frame's aspect: fitted into the target, with transparent bars
    // where it does not reach (the shadow follows the picture's own edges).
    const double inset = renderSettings.shadowEnabled ? renderSettings.padding : 0.0;
    if (complete)
        drawVideo(intermediate, size, frameTexture_, CameraTransform{}, true, true,
                  fittedPictureRect(size, currentFrame_.size(), inset));
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_->glDeleteFramebuffers(1, &intermediate);
    if (!complete) return true;  // the background alone

    if (renderSettings.shadowEnabled) {
        drawShadow(framebuffer, size, previousFrameTexture_);
    } else {
        drawVideo(framebuffer, size, previousFrameTexture_, CameraTransform{}, false, false);
    }
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
}

}  // namespace vistrel::rendering
