#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>

#include "designkit/Color.h"

namespace vistrel::views {

// A small chip button: optional symbol and a label, accent-tinted while active; an inactive
// suggestion is drawn in the secondary colour at reduced opacity.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    FilterChip(const QString& label, std::optional<std::string> icon, bool isActive, bool isSuggestion,
               std::function<void()> action, QWidget* parent = nullptr);

    bool isActive() const { return isActive_; }
    bool isSuggestion() const { return isSuggestion_; }
    void setActive(bool active);
    void setSuggestion(bool suggestion);

    QFont labelFont() const;
    designkit::Color foreground() const;
    designkit::Color fill() const;
    designkit::Color border() const;
    double chipOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> icon_;
    bool isActive_;
    bool isSuggestion_;
};

}  // namespace vistrel::views
