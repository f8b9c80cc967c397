#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace vistrel::designkit {

class OrvaneStyledButton;

// A rounded card with a header (optional symbol, title, optional expand and close buttons)
// above its content; the card takes all the height it is offered, content at the top. The expand
// and close buttons take the focus by Tab, with the kit's focus ring.
class OrvaneFloatingPanel : public QWidget {
    Q_OBJECT
public:
    OrvaneFloatingPanel(const QString& title, std::optional<std::string> icon, std::function<void()> onExpand,
                        std::function<void()> onClose, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QAbstractButton* expandButton() const { return expandButton_; }  // null without onExpand
    QAbstractButton* closeButton() const { return closeButton_; }    // null without onClose
    QWidget* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QAbstractButton* expandButton_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
};

// A floating panel without expand and close buttons.
class OrvaneGlassSection : public OrvaneFloatingPanel {
    Q_OBJECT
public:
    OrvaneGlassSection(const QString& title, std::optional<std::string> icon, QWidget* content,
                       QWidget* parent = nullptr);
};

// A fixed-width column of panels along one side of a window, sliding in from and out to that side.
class OrvaneFloatingPanelColumn : public QWidget {
    Q_OBJECT
public:
    enum class Edge { leading, trailing };
    OrvaneFloatingPanelColumn(double width, Edge edge, QWidget* parent = nullptr);

    void addPanel(QWidget* panel);
    Edge edge() const { return edge_; }
    double columnWidth() const { return width_; }

    // Slides the column in (or out) from its edge of the parent; without a parent it just
    // shows or hides.
    void setPresented(bool presented, bool animated = true);
    bool isPresented() const { return presented_; }

    // Shows or hides one of the column's panels. Animated (0.2 s, ease in and out) while the
    // column is on screen: an opening panel grows from nothing to its share of the column and a
    // closing one shrinks away, the others giving or taking the room as they go; a panel that
    // is still growing or shrinking turns back from where it is.
    void setPanelShown(QWidget* panel, bool shown, bool animated = true);
    // False once a closing panel has left, although it stays visible while it shrinks.
    bool isPanelShown(QWidget* panel) const;

private:
    double width_;
    Edge edge_;
    QVBoxLayout* layout_;
    bool presented_ = true;
    QVariantAnimation* slide_ = nullptr;
    std::vector<QWidget*> panels_;
    std::vector<QVariantAnimation*> resizes_;  // one per panel, made on its first animated change
    std::vector<bool> shown_;
};

// The icon button that shows or hides a panel; accent coloured while its panel is visible. It takes
// the focus by Tab, with the kit's focus ring.
class OrvanePanelToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    OrvanePanelToggleButton(const std::string& icon, bool isActive, const QString& help,
                            std::function<void()> action, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return isActive_; }
    const QString& helpText() const { return helpText_; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    bool isActive_;
    QString helpText_;
};

}  // namespace vistrel::designkit
