#pragma once

namespace tilio {

// A damped spring of unit mass given as the platform describes it: the
// response (seconds per undamped oscillation) and the damping fraction
// (1 is critically damped, below 1 overshoots). value(t) is the progress
// from 0 towards 1 of a value released at rest t seconds ago.
class Spring {
public:
    constexpr Spring(double response = 0.55, double dampingFraction = 0.825)
        : response_(response), dampingFraction_(dampingFraction) {}

    double response() const { return response_; }
    double dampingFraction() const { return dampingFraction_; }
    double stiffness() const;  // (2π / response)²
    double damping() const;    // 4π · dampingFraction / response

    double value(double seconds) const;
    // Time after which the value stays within 0.1 % of the target (at most 10 s).
    double settlingDuration() const;

    bool operator==(const Spring&) const = default;

private:
    double response_;
    double dampingFraction_;
};

}  // namespace tilio
