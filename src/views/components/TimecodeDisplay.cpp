#include "views/components/TimecodeDisplay.h"

#include <cmath>
#include <cstdint>

#include "designkit/OrvaneTypography.h"
#include "views/components/Timecode.h"

namespace vistrel::views {

namespace {
QString two(long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}  // namespace

TimecodeDisplay::TimecodeDisplay(double time, bool showFrames, int frameRate, Size size, QWidget* parent)
    : QLabel(parent), time_(time), showFrames_(showFrames), frameRate_(frameRate), size_(size) {
    setFont(font(size));
    designkit::setForeground(this, designkit::Color::primary);
    refresh();
}

QFont TimecodeDisplay::font(Size size) {
    using designkit::FontDesign;
    switch (size) {
        case Size::small:
            return designkit::systemFont(11, QFont::Normal, FontDesign::monospaced);
        case Size::medium:
            return designkit::systemFont(13, QFont::Medium, FontDesign::monospaced);
        case Size::large:
            return designkit::systemFont(24, QFont::Medium, FontDesign::monospaced);
    }
    return designkit::systemFont(13, QFont::Normal, FontDesign::monospaced);
}

void TimecodeDisplay::setTime(double time) {
    time_ = time;
    refresh();
}

void TimecodeDisplay::setShowFrames(bool showFrames) {
    showFrames_ = showFrames;
    refresh();
}

void TimecodeDisplay::setFrameRate(int frameRate) {
    frameRate_ = frameRate;
    refresh();
}

void TimecodeDisplay::refresh() { setText(formatTimecode()); }

QString TimecodeDisplay::formatTimecode() const { return formatTimecode(time_, showFrames_, frameRate_); }

QString TimecodeDisplay::formatTimecode(double time, bool showFrames, int frameRate) {
    const auto rate = TimecodeValue::rateForFramesPerSecond(frameRate);
    if (!rate) {
        // Whole seconds, truncated; callers pass finite, non-negative times, anything else
        // shows as zero.
        long long t = 0;
        if (std::isfinite(time) && time > 0) t = time >= 9.2e18 ? INT64_MAX : static_cast<long long>(time);
        const long long minutes = (t % 3600) / 60;
        const long long seconds = t % 60;
        if (t < 3600) return two(minutes) + ':' + two(seconds);
        return QString::number(t / 3600) + ':' + two(minutes) + ':' + two(seconds);
    }
    const TimecodeValue tc = TimecodeValue::fromSeconds(time, *rate);
    if (showFrames) {
        if (tc.hours > 0) {
            return QString::number(tc.hours) + ':' + two(tc.minutes) + ':' + two(tc.seconds) + ':' +
                   two(tc.frames);
        }
        return two(tc.minutes) + ':' + two(tc.seconds) + ':' + two(tc.frames);
    }
    if (tc.hours < 1) return two(tc.minutes) + ':' + two(tc.seconds);
    return QString::number(tc.hours) + ':' + two(tc.minutes) + ':' + two(tc.seconds);
}

}  // namespace vistrel::views
