#pragma once

#include <functional>
#include <optional>

#include <QSize>
#include <QWidget>

#include "designkit/Color.h"
#include "designkit/OrvaneDesign.h"

class QPainter;

namespace vistrel::designkit {

// The platform materials a backdrop can show, in the dark appearance.
enum class Material { hudWindow, ultraThin, sidebar, popover, menu, windowBackground, underWindowBackground };
enum class BlendingMode { behindWindow, withinWindow };

// The colour a material is drawn with. X11 has no behind-window blur: a material that blends
// behind the window is the tint drawn opaque, or translucent when a compositing manager runs
// and the window has a transparent background.
Color materialTint(Material material);

// True when a compositing manager owns the screen's _NET_WM_CM_Sn selection (xcb platform only).
bool compositorActive();

// A backdrop view drawing a material; always "active" (it never dims with the window's focus).
class OrvaneVisualEffectView : public QWidget {
    Q_OBJECT
public:
    OrvaneVisualEffectView(Material material, BlendingMode blendingMode, QWidget* parent = nullptr);

    Material material() const { return material_; }
    BlendingMode blendingMode() const { return blendingMode_; }
    // Change the material in place (the view is not recreated).
    void setMaterial(Material material);
    void setBlendingMode(BlendingMode mode);

    // The colour actually painted: translucent only where something shows through.
    Color paintedColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_;
    BlendingMode blendingMode_;
};

// Paints a material the way OrvaneVisualEffectView does, for widgets that draw it themselves.
void paintMaterial(QPainter& painter, const QRectF& rect, const QWidget& host, Material material,
                   BlendingMode mode, const QPainterPath* clip = nullptr);

// A container that holds one content widget and paints something behind it. The wrappers below
// build the kit's backgrounds with it; `background` is called on every paint.
class OrvaneBackgroundFrame : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const QWidget&)>;
    OrvaneBackgroundFrame(QWidget* content, Painter background, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    void setBackground(Painter background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    Painter background_;
};

// Glass backgrounds: ultra-thin material under black at `opacity`, with a faint inner border.
OrvaneBackgroundFrame* orvaneGlass(QWidget* content, double cornerRadius, double opacity);
OrvaneBackgroundFrame* orvaneGlassCompact(QWidget* content, double cornerRadius, double opacity);
OrvaneBackgroundFrame* orvaneGlassEdgeToEdge(QWidget* content, double opacity);
// The head-up-display material with `color` at its opacity × `opacity` over it. The colour and
// opacity may be changed later with setOrvaneHudTint.
OrvaneBackgroundFrame* orvaneHudBackground(QWidget* content, const Color& color, double opacity);
void setOrvaneHudTint(OrvaneBackgroundFrame* frame, const Color& color, double opacity);

// A drop shadow under the widget (a QGraphicsDropShadowEffect, replacing any effect it had).
void orvaneElevation(QWidget* widget, OrvaneDesign::Elevation elevation);

// Makes the window hosting `content` title-less and transparent: at once when `content` is a
// window not shown yet (so it never appears framed), otherwise on the next turn of the event
// loop, once it is in its window. No window-manager title bar or buttons, a clear background
// (when a compositor can show through), and, when given, a minimum size. The top strip of the
// window (28 points) still moves the window and its edges resize it, as a hidden title bar would.
void orvaneTransparentWindow(QWidget* content, std::optional<QSize> minSize = std::nullopt);

}  // namespace vistrel::designkit
