#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "designkit/Color.h"

namespace vistrel::designkit {

// Close, minimise and zoom buttons for title-less windows: three grey circles that show their
// colours and symbols together while the pointer is over the group.
class OrvaneTrafficLights : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneTrafficLights(QWidget* parent = nullptr);

    bool isHovering() const { return isHovering_; }
    QAbstractButton* closeButton() const { return buttons_[0]; }
    QAbstractButton* minimizeButton() const { return buttons_[1]; }
    QAbstractButton* zoomButton() const { return buttons_[2]; }
    // The window the buttons act on: the top-level window holding the group, or none while the
    // group stands on its own.
    QWidget* hostWindow() const;

    static constexpr Color idle = Color::white.withOpacity(0.22);
    static constexpr Color red{1, 0.373, 0.341, 1};
    static constexpr Color yellow{0.996, 0.737, 0.18, 1};
    static constexpr Color green{0.157, 0.784, 0.251, 1};

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    bool isHovering_ = false;
    QAbstractButton* buttons_[3];
};

}  // namespace vistrel::designkit
