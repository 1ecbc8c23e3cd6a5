/*
 * Angle functions wrap a difference into one turn with Repeat, then subtract 360 above 180 to go
 * the short way. Integer conversions round as floats first and saturate last. SmoothDamp carries
 * its motion between calls in currentVelocity, so a caller passes the same variable every step.
 */
#include "engine/core/Mathf.h"

#include "engine/core/Time.h"

namespace engine {

namespace {
int SaturatingInt(float f) {
    if (std::isnan(f)) return 0;
    // 2147483647 has no exact float, so the test is against 2^31; -2^31 is exact and may reach the
    // cast.
    if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (f < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}
} // namespace

float Mathf::LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    // The result is not wrapped: 350 to 10 at t 0.5 has delta 20 and gives 360.
    return a + delta * Clamp01(t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    // The goal is current + delta, not target, so 350 towards 10 by 5 gives 355.
    return MoveTowards(current, current + delta, maxDelta);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // The negated test also catches NaN.
    if (!(deltaTime > 0)) return current;
    // Keeps the division below finite when smoothTime is zero or negative.
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Pade-style approximation of exp(-x), accurate for the small x of a frame step.
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // Chases a nearer goal when the distance was clamped; the real one is kept for the overshoot
    // test.
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // True when output has passed the target from either side; zero velocity then lets the next
    // step start at rest.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        currentVelocity = 0;
    }
    return output;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, Time::deltaTime);
}

float Mathf::Repeat(float t, float length) {
    if (length == 0 || !std::isfinite(length)) return 0;
    // floor rounds down for negatives too: -30 with length 360 gives 330.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    // With length 3, t 4 stays 4 in the doubled range and folds back to 2.
    return length - std::fabs(t - length);
}

float Mathf::Round(float f) {
    if (!std::isfinite(f)) return f;
    float lower = std::floor(f);
    // In 0 to 1 even for negatives: -2.5 has lower -3, which is odd, so the result is -2.
    float frac = f - lower;
    if (frac > 0.5f) return lower + 1.0f;
    if (frac < 0.5f) return lower;
    // exactly a half: the even neighbour
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int Mathf::RoundToInt(float f) { return SaturatingInt(Round(f)); }
int Mathf::FloorToInt(float f) { return SaturatingInt(std::floor(f)); }
int Mathf::CeilToInt(float f) { return SaturatingInt(std::ceil(f)); }

float Mathf::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

} // namespace engine
