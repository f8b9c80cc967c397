#include "views/recorder/WebcamPreviewController.h"

#include <algorithm>
#include <cstdio>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneShapedWindow.h"
#include "views/components/KeepOffTaskbar.h"
#include "views/components/WindowPlacement.h"
#include "views/recorder/RecorderControls.h"

namespace vistrel::views {

using designkit::Color;

namespace {

void printLine(const std::string& line) {
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

// The close button over the preview's top-right corner, faded in and out with the hover.
class PreviewCloseButton : public TapArea {
public:
    PreviewCloseButton(std::function<void()> onClick, QWidget* parent) : TapArea(std::move(onClick), parent) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close Webcam Preview"));
    }

    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::black.withOpacity(0.6).toQColor());
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        designkit::paintSymbol(painter, "xmark", QRectF(rect()).adjusted(7, 7, -7, -7), Color::white);
    }

private:
    double opacity_ = 0;
};

PreviewCloseButton* closeButtonOf(QWidget* button) { return static_cast<PreviewCloseButton*>(button); }

}  // namespace

WebcamPreviewView::WebcamPreviewView(std::function<void()> onClose, double previewSize, double cornerRadius,
                                     QWidget* parent)
    : QWidget(parent), onClose_(std::move(onClose)), previewSize_(previewSize), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_Hover);
    closeButton_ = new PreviewCloseButton(
        [this] {
            if (onClose_) onClose_();
        },
        this);
    closeButton_->hide();
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { closeButtonOf(closeButton_)->setOpacity(value.toDouble()); });
    // Faded out: the button goes (and with it its place in the window's shape).
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (isHovered_) return;
        closeButton_->hide();
        updateShape();
    });
}

double WebcamPreviewView::closeButtonOpacity() const { return closeButtonOf(closeButton_)->opacity(); }

QRectF WebcamPreviewView::previewRect() const {
    const QRect frame = rect().marginsRemoved(room_);
    return QRectF(frame.x() + (frame.width() - previewSize_) / 2, frame.y() + (frame.height() - previewSize_) / 2,
                  previewSize_, previewSize_);
}

void WebcamPreviewView::setPicture(const QImage& picture) {
    const bool hadPicture = !picture_.isNull();
    picture_ = picture;
    if (hadPicture != !picture_.isNull()) updateShape();
    update();
}

void WebcamPreviewView::resizeEvent(QResizeEvent*) { layOut(); }

void WebcamPreviewView::layOut() {
    const QRectF square = previewRect();
    closeButton_->move(static_cast<int>(square.right() - 8 - closeButton_->width()),
                       static_cast<int>(square.top() + 8));
    updateShape();
}

QRegion WebcamPreviewView::shapeRegion() const {
    const QRectF square = previewRect();
    auto region = [&](const QRectF& rect, double radius) {
        return QRegion(designkit::continuousRoundedRect(rect, radius).toFillPolygon().toPolygon());
    };
    // With a picture, the whole square; without one, only its outline, so that nothing opaque
    // covers the screen where the picture would be.
    QRegion shape = picture_.isNull() ? region(square.adjusted(-1, -1, 1, 1), cornerRadius_ + 1) -
                                            region(square.adjusted(2, 2, -2, -2), cornerRadius_ - 2)
                                      : region(square, cornerRadius_);
    if (closeButton_->isVisibleTo(this)) shape += QRegion(closeButton_->geometry(), QRegion::Ellipse);
    return shape;
}

void WebcamPreviewView::updateShape() {
    // Cut to what is drawn without a compositing manager (and clicked only there with one), as
    // the bar is (RecorderView::updateFaceMask).
    if (auto* shaped = qobject_cast<designkit::OrvaneShapedWindow*>(window()))
        shaped->setFace(shapeRegion());
    else
        window()->setMask(shapeRegion());
}

void WebcamPreviewView::setRoom(const QMargins& room) {
    room_ = room;
    layOut();
    update();
}

void WebcamPreviewView::setSquare(double previewSize, double cornerRadius) {
    previewSize_ = previewSize;
    cornerRadius_ = cornerRadius;
    layOut();
    update();
}

QPainterPath WebcamPreviewView::shadowCaster() const {
    const QRectF square = previewRect();
    if (!picture_.isNull()) return designkit::continuousRoundedRect(square, cornerRadius_);
    // Without a picture only the outline is drawn, and only the outline casts a shadow.
    QPainterPathStroker outline;
    outline.setWidth(1.5);
    return outline.createStroke(designkit::continuousRoundedRect(square, cornerRadius_));
}

void WebcamPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = previewRect();
    const QPainterPath shape = designkit::continuousRoundedRect(square, cornerRadius_);
    // The drop shadow, black at 50 %, radius 24, 12 down: drawn once for the square (or its
    // outline) and kept, as the picture changes many times a second.
    const QPainterPath caster = shadowCaster();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (shadow_.isNull() || caster != shadowCaster_ || shadow_.devicePixelRatio() != ratio ||
        shadow_.size() != pixels) {
        shadow_ = QPixmap(pixels);
        shadow_.setDevicePixelRatio(ratio);
        shadow_.fill(Qt::transparent);
        QPainter shadowPainter(&shadow_);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        designkit::drawShadow(shadowPainter, caster, Color::black.withOpacity(0.5), 24, 0, 12);
        shadowCaster_ = caster;
    }
    painter.drawPixmap(0, 0, shadow_);
    if (!picture_.isNull()) {
        designkit::fillPath(painter, shape, Color::black);
        painter.save();
        painter.setClipPath(shape);
        // Fill the square (aspect fill), mirrored about its vertical axis.
        const QSizeF source = picture_.size();
        const double scale = std::max(square.width() / source.width(), square.height() / source.height());
        const QSizeF drawn = source * scale;
        painter.translate(square.center());
        painter.scale(-1, 1);
        painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), picture_);
        painter.restore();
    }
    designkit::strokeOutline(painter, square, cornerRadius_, Color::white.withOpacity(0.12), 1.5);
}

void WebcamPreviewView::setHovered(bool hovered) {
    if (hovered == isHovered_) return;
    isHovered_ = hovered;
    // The button is there (and can be clicked) from the moment the pointer comes; it fades in.
    if (hovered && !closeButton_->isVisibleTo(this)) {
        closeButton_->show();
        updateShape();
    }
    fade_->stop();
    fade_->setStartValue(closeButtonOpacity());
    fade_->setEndValue(hovered ? 1.0 : 0.0);
    fade_->start();
}

void WebcamPreviewView::enterEvent(QEnterEvent*) { setHovered(true); }
void WebcamPreviewView::leaveEvent(QEvent*) { setHovered(false); }

// The window moves when its background is dragged.
void WebcamPreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grabOffset_ = event->globalPosition().toPoint() - window()->pos();
    event->accept();
}

void WebcamPreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) window()->move(event->globalPosition().toPoint() - grabOffset_);
}

// MARK: - Controller

QRect WebcamPreviewController::windowGeometry(const QRect& area, const QRect& bar) {
    const int right = area.right() + 1 - screenMargin, bottom = area.bottom() + 1 - screenMargin;
    const auto window = [&](int side) { return QRect(right - side, bottom - side, side, side).marginsAdded(shadowRoom); };
    if (bar.isEmpty() || !window(windowSize).intersects(bar)) return window(windowSize);
    return window(std::clamp(bottom - (bar.bottom() + 1) - shadowRoom.top(), minimumWindowSize, windowSize));
}

WebcamPreviewController& WebcamPreviewController::shared() {
    static auto* controller =
        new WebcamPreviewController(makeDefaultCamera, []() -> std::optional<CaptureDevice> {
            const auto& webcams = CaptureEngine::shared().availableWebcams();
            if (webcams.empty()) return std::nullopt;
            return webcams.front();
        });
    return *controller;
}

WebcamPreviewController::WebcamPreviewController(CameraFactory makeCamera,
                                                 std::function<std::optional<CaptureDevice>()> defaultCamera,
                                                 QObject* parent)
    : QObject(parent),
      makeCamera_(std::move(makeCamera)),
      defaultCamera_(std::move(defaultCamera)),
      mailbox_(std::make_shared<Mailbox>()) {
    // The bar follows the screens on the next turn; the preview on the turn after, so that it
    // keeps clear of the bar where it then stands.
    new ScreenChangeWatch([this] { QTimer::singleShot(0, this, [this] { keepOnScreen(); }); }, this);
}

WebcamPreviewController::~WebcamPreviewController() {
    stopCamera();
    delete window_.data();
}

void WebcamPreviewController::show(const std::optional<CaptureDevice>& device) {
    std::optional<CaptureDevice> resolved = device;
    if (!resolved && defaultCamera_) resolved = defaultCamera_();

    if (window_) {
        const auto id = [](const std::optional<CaptureDevice>& d) { return d ? d->uniqueID : std::string(); };
        // The same camera only brings the window forward, also when it did not open: it is
        // tried again after a hide. A camera a recording had is taken back.
        if (released_ || id(currentDevice_) != id(resolved) ||
            currentDevice_.has_value() != resolved.has_value()) {
            stopCamera();
            if (!setUpCamera(resolved)) {
                hide();  // the camera is gone: nothing to show
                return;
            }
        }
        window_->show();
        window_->raise();
        isVisible_ = true;
        return;
    }

    // Without any camera there is no picture to show: no window either, so that nothing of the
    // preview covers the screen or shows in a recording.
    if (!setUpCamera(resolved)) {
        isVisible_ = false;
        return;
    }

    // Above other windows on every desktop: an override-redirect window is on no desktop of
    // its own, and it is kept above the window manager's windows, below the bar. Opaque and
    // shaped, or with an alpha channel and no shadow under a compositing manager.
    auto* window = new designkit::OrvaneShapedWindow(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                     Qt::NoDropShadowWindowHint);
    window->setObjectName(QStringLiteral("webcamPreview"));
    window->installEventFilter(this);  // its close
    window->setWindowTitle(QStringLiteral("Webcam Preview"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<WebcamPreviewController> self(this);
    view_ = new WebcamPreviewView(
        [self] {
            if (self) self->hide();
        },
        windowSize - 2 * squareInset, 40, window);
    view_->setRoom(shadowRoom);
    layout->addWidget(view_);
    window_ = window;
    placeWindow();
    keepOffTaskbar(window);
    designkit::orvaneKeepAboveManagedWindows(window, kStackingRank);
    // A new preview window comes to the front and takes the keyboard focus, unless a full-screen
    // window holds it; later shows only bring it forward.
    window->show();
    window->raise();
    if (!designkit::keyboardHeldByFullScreenWindow()) window->activateWindow();
    isVisible_ = true;
}

void WebcamPreviewController::placeWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect place = screen ? windowGeometry(availableArea(screen), keptClearOn(screen))
                               : QRect(0, 0, windowSize, windowSize).marginsAdded(shadowRoom);
    window_->setFixedSize(place.size());
    // 280 and 40 in the full-size window; the same proportions in a smaller one.
    const double square = place.width() - shadowRoom.left() - shadowRoom.right() - 2 * squareInset;
    view_->setSquare(square, 40 * square / (windowSize - 2 * squareInset));
    window_->move(place.topLeft());
}

void WebcamPreviewController::keepOnScreen() {
    if (!window_ || !window_->isVisible()) return;
    if (liesWholeOnItsScreen(window_) &&
        !window_->geometry().intersects(keptClearOn(screenWhereItStands(window_))))
        return;
    placeWindow();
}

void WebcamPreviewController::hide() {
    stopCamera();
    if (window_) {
        // Later: hide() may run inside the window's own close button.
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
        view_ = nullptr;
    }
    isVisible_ = false;
}

bool WebcamPreviewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && window_ && watched == window_) hide();
    return false;
}

bool WebcamPreviewController::releaseCamera() {
    if (!window_) return false;
    stopCamera();
    released_ = true;
    return true;
}

bool WebcamPreviewController::setUpCamera(const std::optional<CaptureDevice>& device) {
    released_ = false;
    std::unique_ptr<platform::CameraSource> camera;
    try {
        camera = makeCamera_ ? makeCamera_(device) : nullptr;
    } catch (const std::exception& e) {
        // The camera is the current one although it did not open: showing the preview again for
        // it does not try it again until the preview was hidden.
        currentDevice_ = device;
        printLine(std::string("❌ Failed to setup camera preview: ") + e.what());
        return true;
    }
    if (!camera) {
        printLine("❌ No camera available for preview");
        return false;
    }
    currentDevice_ = device;
    try {
        // The camera's thread ends (stop() waits for it) before this controller goes away;
        // pictures queued to a controller that is gone are dropped with it.
        std::shared_ptr<Mailbox> box = mailbox_;
        camera->start(
            [this, box](platform::CameraFrame frame) {
                if (!frame.pixels) return;
                QImage picture(frame.pixels.get(), frame.width, frame.height, frame.stride,
                               QImage::Format_RGB32);
                bool post = false;
                {
                    std::lock_guard lock(box->mutex);
                    box->picture = picture.copy();
                    post = !box->pending;
                    box->pending = true;
                }
                if (post)
                    QMetaObject::invokeMethod(
                        this,
                        [this, box] {
                            QImage latest;
                            {
                                std::lock_guard lock(box->mutex);
                                latest = box->picture;
                                box->pending = false;
                            }
                            if (view_ && camera_) view_->setPicture(latest);
                        },
                        Qt::QueuedConnection);
            },
            [](const std::string& reason) { printLine("❌ Camera preview stopped: " + reason); });
    } catch (const std::exception& e) {
        printLine(std::string("❌ Failed to setup camera preview: ") + e.what());
        return true;
    }
    camera_ = std::move(camera);
    pictureWork_.emplace();
    ++cameraStarts_;
    return true;
}

void WebcamPreviewController::stopCamera() {
    if (!camera_) return;
    pictureWork_.reset();
    camera_->stop();
    camera_.reset();
}

}  // namespace vistrel::views
