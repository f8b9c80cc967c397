#pragma once

#include <string>

#include <QPainter>
#include <QWidget>

#include "designkit/Color.h"
#include "designkit/OrvanePainting.h"

namespace vistrel::views {

// A system symbol of the design kit shown as a fixed-size picture in one colour.
class SymbolImage : public QWidget {
public:
    SymbolImage(std::string name, designkit::Color color, int size, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(name)), color_(color) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const std::string& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        designkit::paintSymbol(painter, name_, rect(), color_);
    }

private:
    std::string name_;
    designkit::Color color_;
};

}  // namespace vistrel::views
