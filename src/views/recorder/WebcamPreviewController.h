#pragma once

// The floating webcam preview: a borderless 300 × 300 frame 30 points from the bottom-right
// corner of the primary screen's available area (its window grown around it by room for the
// square's shadow), above other windows on every desktop (but below the recorder bar), that
// shows the live camera picture as a mirrored square with rounded corners. It never covers the
// bar: where its window would reach into the bar's window (a small screen at 2×), it is
// smaller, between the bar and the bottom edge. It has a camera of
// its own, independent of the recording's webcam; while a recording films the webcam the
// preview lets go of the camera (a V4L2 device streams to one reader at a time) and shows its
// last picture, and takes the camera again when the recording has ended. When the screens change
// (a new size, a monitor set up or removed) and the window no longer lies whole on its screen's
// available area or reaches into the bar's window, it takes that place again on the new area.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "core/capture/CaptureConfiguration.h"
#include "core/platform/v4l2/CameraSource.h"
#include "core/support/MemoryPolicy.h"
#include "views/recorder/RecorderModel.h"

class QVariantAnimation;

namespace vistrel::views {

// The picture: the camera image mirrored, cropped to fill a rounded square, an outline and a
// shadow, and a close button while the pointer is over it.
class WebcamPreviewView : public QWidget {
    Q_OBJECT
public:
    WebcamPreviewView(std::function<void()> onClose, double previewSize = 280, double cornerRadius = 40,
                      QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    bool isHovered() const { return isHovered_; }
    QWidget* closeButton() const { return closeButton_; }
    // The close button fades in and out with the hover over 0.15 s.
    double closeButtonOpacity() const;
    QRectF previewRect() const;
    // Room at the view's edges for the square's shadow: the square lies centred in the rest.
    void setRoom(const QMargins& room);
    // The square's side and its corners' radius.
    void setSquare(double previewSize, double cornerRadius);
    // The window's face (designkit::OrvaneShapedWindow::setFace): what takes clicks, and all
    // that shows without a compositing manager: the square with a picture, only the outline
    // without one, and the close button while shown.
    QRegion shapeRegion() const;
    static constexpr int fadeMs = 150;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    // Places the close button on the square's corner and shapes the window.
    void layOut();
    void updateShape();
    // What casts the drop shadow: the square with a picture, its outline without one.
    QPainterPath shadowCaster() const;
    std::function<void()> onClose_;
    double previewSize_;
    double cornerRadius_;
    QImage picture_;
    QMargins room_;
    QPixmap shadow_;
    QPainterPath shadowCaster_;
    bool isHovered_ = false;
    QWidget* closeButton_;
    QVariantAnimation* fade_;
    QPoint grabOffset_;
};

class WebcamPreviewController : public QObject, public WebcamPreview {
    Q_OBJECT
public:
    using CameraFactory =
        std::function<std::unique_ptr<platform::CameraSource>(const std::optional<CaptureDevice>& device)>;
    // The preview of the application: V4L2 cameras, the engine's first camera as the default.
    static WebcamPreviewController& shared();

    // `makeCamera` opens a camera (none: the default camera) or returns null when there is no
    // camera at all; it throws when the camera cannot be opened. `defaultCamera` names the
    // camera that none stands for. With no camera at all show() shows nothing (and hides a
    // window shown before); a camera that cannot be opened shows the window with its outline.
    WebcamPreviewController(CameraFactory makeCamera,
                            std::function<std::optional<CaptureDevice>()> defaultCamera,
                            QObject* parent = nullptr);
    ~WebcamPreviewController() override;

    void show(const std::optional<CaptureDevice>& device) override;
    void hide() override;
    // Stops the camera but keeps the window and its last picture (a recording takes the camera).
    bool releaseCamera() override;

    bool isVisible() const { return isVisible_; }
    QWidget* previewWindow() const { return window_; }
    WebcamPreviewView* previewView() const { return view_; }
    // The camera the preview was last set up with (kept across hide()), also when it failed to
    // open; none until a camera was found.
    const std::optional<CaptureDevice>& currentDevice() const { return currentDevice_; }
    bool hasRunningCamera() const { return camera_ != nullptr; }
    int cameraStarts() const { return cameraStarts_; }

    static constexpr int windowSize = 300;
    static constexpr int screenMargin = 30;
    // The room around the square within the window.
    static constexpr int squareInset = 10;
    // Room around that window for the square's shadow (black at 50 %, radius 24, 12 down), so
    // that it fades out before the native window's edge: only the shadow shows there, and only
    // while a compositing manager shows the window whole; it takes no clicks.
    static constexpr QMargins shadowRoom{24 - squareInset, 12 - squareInset, 24 - squareInset, 36 - squareInset};
    // The smallest window the preview shrinks to beside the bar.
    static constexpr int minimumWindowSize = 120;
    // Kept above the window manager's windows, below the recorder bar (WindowAccessor's rank).
    static constexpr int kStackingRank = 0;

    // The preview window's place on a screen whose available area is `area`, with the bar's
    // window `bar` (empty: none): a `windowSize` square `screenMargin` from the area's right and
    // bottom edges, grown by `shadowRoom`; where that would reach into the bar's window, the
    // square between the bar and the bottom edge (no smaller than `minimumWindowSize`).
    static QRect windowGeometry(const QRect& area, const QRect& bar);

protected:
    // The window's close (by the window system, or another program that destroyed it) is its
    // close button's: hide().
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the window its place (`windowGeometry` on the primary screen) and the square its size.
    void placeWindow();
    // After the screens changed: the window is placed again where it no longer lies whole on its
    // screen's available area or reaches into the bar's window.
    void keepOnScreen();
    // Opens and starts the camera; false when there is no camera at all (the factory had none),
    // true also when it could not be opened.
    bool setUpCamera(const std::optional<CaptureDevice>& device);
    void stopCamera();
    void deliver(const platform::CameraFrame& frame);

    CameraFactory makeCamera_;
    std::function<std::optional<CaptureDevice>()> defaultCamera_;
    QPointer<QWidget> window_;
    QPointer<WebcamPreviewView> view_;
    std::unique_ptr<platform::CameraSource> camera_;
    std::optional<PictureWork> pictureWork_;  // while the camera runs
    std::optional<CaptureDevice> currentDevice_;
    bool isVisible_ = false;
    bool released_ = false;  // a recording has the camera: the next show takes it back
    int cameraStarts_ = 0;

    // The newest picture, handed from the camera's thread to the main thread.
    struct Mailbox {
        std::mutex mutex;
        QImage picture;
        bool pending = false;
    };
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace vistrel::views
