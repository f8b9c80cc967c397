#pragma once

#include <optional>

#include <QWidget>

#include "designkit/Color.h"

class QVariantAnimation;

namespace vistrel::designkit {

// The kit's two-column window layout: a tinted backdrop over the whole window, a collapsible
// sidebar card on the left whose right edge the user drags between a minimum and a maximum
// width, and a content column taking the rest.
class OrvaneSplitShell : public QWidget {
    Q_OBJECT
public:
    OrvaneSplitShell(bool isSidebarCollapsed, const Color& baseColor, double baseOpacity,
                     const Color& sidebarCardColor, double sidebarCardOpacity, double minSidebarWidth,
                     double idealSidebarWidth, double maxSidebarWidth, QWidget* sidebar, QWidget* content,
                     QWidget* parent = nullptr);

    bool isSidebarCollapsed() const { return collapsed_; }
    // Collapsing removes the card and the handle but keeps the width; animated changes slide
    // the card out to (or in from) the left over 0.2 s.
    void setSidebarCollapsed(bool collapsed, bool animated = false);

    void setBase(const Color& color, double opacity);
    void setSidebarCard(const Color& color, double opacity);

    double sidebarWidth() const { return sidebarWidth_; }
    std::optional<double> dragStartWidth() const { return dragStartWidth_; }

    // The resize handle's drag: every change is computed from the width the drag started at,
    // raised to the minimum and then lowered to the maximum. The mouse on the handle calls
    // these; they are public so that layouts can be driven without a pointer.
    void dragChanged(double translation);
    void dragEnded();

    QWidget* sidebar() const { return sidebar_; }
    QWidget* content() const { return content_; }
    QWidget* resizeHandle() const { return handle_; }
    // The card's frame (without its 8-point margin); empty while collapsed.
    QRect sidebarCardFrame() const;

    // The content's hints with the sidebar's column beside it while it is shown: a window holding
    // the shell is never laid out smaller than what the content needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Content whose height follows its width (rows that wrap) is as high as it is at the width
    // the sidebar leaves it.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    static constexpr double cardMargin = 8;
    static constexpr double handleWidth = 9;

signals:
    void sidebarCollapsedChanged(bool collapsed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class OrvaneSplitShellCard;
    void relayout();
    // The width of the sidebar's column (card, margins and the divider) while it is shown.
    int sidebarColumnWidth() const;
    QSize withSidebar(QSize content, QSize sidebar) const;

    bool collapsed_;
    Color baseColor_;
    double baseOpacity_;
    Color cardColor_;
    double cardOpacity_;
    double minWidth_;
    double maxWidth_;
    double sidebarWidth_;
    std::optional<double> dragStartWidth_;
    double reveal_;  // 0 collapsed … 1 expanded
    QWidget* card_;
    QWidget* sidebar_;
    QWidget* handle_;
    QWidget* content_;
    QVariantAnimation* slide_ = nullptr;
};

}  // namespace vistrel::designkit
