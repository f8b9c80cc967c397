#include "core/editor/CursorSmoother.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

// One step of length h of the unforced damped oscillator x'' + 2ζω x' + ω² x = 0, in closed
// form. The factors that depend only on h are computed once per track.
class SpringStep {
public:
    SpringStep(const CursorSmoother::Configuration& configuration, double h) : h_(h) {
        omega_ = std::sqrt(configuration.stiffness / configuration.mass);
        zeta_ = configuration.damping / (2 * std::sqrt(configuration.stiffness * configuration.mass));
        if (zeta_ < 0.9999) {
            regime_ = Regime::underdamped;
            omegaD_ = omega_ * std::sqrt(1 - zeta_ * zeta_);
            decay_ = std::exp(-zeta_ * omega_ * h);
            cosine_ = std::cos(omegaD_ * h);
            sine_ = std::sin(omegaD_ * h);
        } else if (zeta_ < 1.0001) {
            regime_ = Regime::critical;
            decay_ = std::exp(-omega_ * h);
        } else {
            regime_ = Regime::overdamped;
            const double root = omega_ * std::sqrt(zeta_ * zeta_ - 1);
            r1_ = -zeta_ * omega_ + root;
            r2_ = -zeta_ * omega_ - root;
            e1_ = std::exp(r1_ * h);
            e2_ = std::exp(r2_ * h);
        }
    }

    // x is the displacement from the target, v the velocity; both are replaced.
    void advance(double& x, double& v) const {
        switch (regime_) {
            case Regime::underdamped: {
                const double zetaOmega = zeta_ * omega_;
                const double b = (v + zetaOmega * x) / omegaD_;
                const double newX = decay_ * (x * cosine_ + b * sine_);
                const double newV = decay_ * (cosine_ * (omegaD_ * b - zetaOmega * x) -
                                              sine_ * (omegaD_ * x + zetaOmega * b));
                x = newX;
                v = newV;
                break;
            }
            case Regime::critical: {
                const double w = v + omega_ * x;
                const double moved = x + w * h_;
                x = decay_ * moved;
                v = decay_ * (w - omega_ * moved);
                break;
            }
            case Regime::overdamped: {
                const double c1 = (v - r2_ * x) / (r1_ - r2_);
                const double c2 = x - c1;
                double newX = c1 * e1_ + c2 * e2_;
                double newV = r1_ * c1 * e1_ + r2_ * c2 * e2_;
                // The overdamped follower never passes its target.
                if ((x > 0 && newX < 0) || (x < 0 && newX > 0)) {
                    newX = 0;
                    newV = 0;
                }
                x = newX;
                v = newV;
                break;
            }
        }
    }

private:
    enum class Regime { underdamped, critical, overdamped };
    Regime regime_ = Regime::underdamped;
    double h_;
    double omega_ = 0, zeta_ = 0, omegaD_ = 0;
    double decay_ = 0, cosine_ = 0, sine_ = 0;
    double r1_ = 0, r2_ = 0, e1_ = 0, e2_ = 0;
};

}  // namespace

CursorMetadata CursorSmoother::smooth(const CursorMetadata& metadata, double outputFrameRate) const {
    if (metadata.frames.size() < 2) return metadata;
    CursorMetadata result;
    result.frames = configuration.useAnalyticSpring
                        ? smoothWithAnalyticSpring(metadata.frames, outputFrameRate)
                        : smoothWithEMA(metadata.frames);
    return result;
}

std::vector<Frame> CursorSmoother::smoothWithAnalyticSpring(const std::vector<Frame>& frames,
                                                            double outputFrameRate) const {
    const size_t n = frames.size();
    if (n == 0) return frames;
    const double duration = frames[n - 1].timestamp - frames[0].timestamp;
    // A rate that is not positive would never reach the end of the track.
    if (!(duration > 0) || !std::isfinite(duration) || !(outputFrameRate > 0) ||
        !std::isfinite(outputFrameRate)) {
        return frames;
    }

    const double h = 1 / outputFrameRate;
    const SpringStep step(configuration, h);
    const double start = frames[0].timestamp;

    double stateX = frames[0].position.x, stateY = frames[0].position.y;
    double velocityX = 0, velocityY = 0;
    double sway = 0;
    double previousOutputX = stateX;
    size_t k = 0;

    std::vector<Frame> output;
    // The expected count only sizes the first allocation; it is capped so that the conversion
    // stays defined for a span too long to count (such a track then simply grows).
    output.reserve(static_cast<size_t>(std::min(duration * outputFrameRate, 1e7)) + 2);
    for (double elapsed = 0; elapsed <= duration; elapsed += h) {
        const double time = start + elapsed;
        // A press that falls between two output samples marks the later one: a quick click
        // lasts only a few milliseconds, far less than an output frame, and must not be lost.
        bool clicking = false;
        while (k < n - 1 && frames[k + 1].timestamp < time) {
            ++k;
            clicking = clicking || frames[k].isClicking;
        }

        const Frame& from = frames[k];
        double targetX = from.position.x, targetY = from.position.y;
        clicking = clicking || from.isClicking;
        if (k < n - 1) {
            const Frame& to = frames[k + 1];
            const double u = std::clamp(
                (time - from.timestamp) / std::max(to.timestamp - from.timestamp, 0.001), 0.0, 1.0);
            targetX += (to.position.x - from.position.x) * u;
            targetY += (to.position.y - from.position.y) * u;
            clicking = clicking || to.isClicking;
        }

        double x = stateX - targetX, y = stateY - targetY;
        step.advance(x, velocityX);
        step.advance(y, velocityY);
        stateX = targetX + x;
        stateY = targetY + y;

        if (configuration.enableSway) {
            const double speed = (stateX - previousOutputX) / h;
            const double swayTarget = std::clamp(configuration.swayFactor * speed,
                                                 -configuration.maxSwayAngle, configuration.maxSwayAngle);
            sway += configuration.swaySmoothing * (swayTarget - sway);
            previousOutputX = stateX;
        }

        Frame frame;
        frame.timestamp = elapsed;
        frame.position = Point{stateX, stateY};
        frame.type = from.type;
        frame.isClicking = clicking;
        frame.scrollDelta = from.scrollDelta;
        frame.swayAngle = configuration.enableSway ? sway : 0.0;
        output.push_back(frame);
    }
    return output;
}

std::vector<Frame> CursorSmoother::smoothWithEMA(const std::vector<Frame>& frames) const {
    if (frames.size() < 2) return frames;
    std::vector<Frame> output = frames;
    Point smoothed = frames[0].position;
    Point accepted = frames[0].position;
    for (size_t i = 1; i < frames.size(); ++i) {
        const Point raw = frames[i].position;
        const double distance = std::hypot(raw.x - accepted.x, raw.y - accepted.y);
        if (distance > configuration.deadZone) {
            const double dt = frames[i].timestamp - frames[i - 1].timestamp;
            const double speedFactor =
                dt > 0 ? std::min(distance / dt / configuration.referenceSpeed, 1.0) : 0.0;
            const double alpha = configuration.smoothingFactor * (1 + speedFactor);
            smoothed.x += (raw.x - smoothed.x) * alpha;
            smoothed.y += (raw.y - smoothed.y) * alpha;
            accepted = raw;
        }
        output[i].position = smoothed;
    }
    return output;
}

CursorSmoother::Configuration smootherConfiguration(CursorSmoothingLevel level) {
    struct Constants {
        double stiffness, damping, deadZone, smoothingFactor;
    };
    Constants constants{};
    switch (level) {
        case CursorSmoothingLevel::none:
            constants = {180, 20, 0, 1.0};
            break;
        case CursorSmoothingLevel::light:
            constants = {250, 25, 1.0, 0.25};
            break;
        case CursorSmoothingLevel::smooth:
            constants = {180, 20, 1.5, 0.15};
            break;
        case CursorSmoothingLevel::verySmooth:
        case CursorSmoothingLevel::cinematic:
            constants = {120, 15, 2.5, 0.08};
            break;
    }
    CursorSmoother::Configuration configuration;
    configuration.stiffness = constants.stiffness;
    configuration.damping = constants.damping;
    configuration.mass = 1;
    configuration.deadZone = constants.deadZone;
    configuration.smoothingFactor = constants.smoothingFactor;
    configuration.useAnalyticSpring = true;
    configuration.referenceSpeed = 500;
    configuration.enableSway = false;
    configuration.swayFactor = 0.00015;
    configuration.maxSwayAngle = 0.14;
    configuration.swaySmoothing = 0.12;
    return configuration;
}

}  // namespace vistrel
