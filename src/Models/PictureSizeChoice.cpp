#include "Models/PictureSizeChoice.hpp"

#include <cmath>

namespace tilio {

std::optional<std::size_t> PictureSizeChoice::closest(const std::vector<Candidate>& candidates, int screenWidth,
                                                      int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = 0, bestArea = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (candidate.width <= 0 || candidate.height <= 0) continue;
        // Both as ratios on a log scale, so that twice and half as large are as far off.
        const double shape = std::abs(std::log((double(candidate.width) / candidate.height) /
                                               (double(screenWidth) / screenHeight)));
        const double size = std::log(double(candidate.width) * candidate.height /
                                     (double(screenWidth) * screenHeight)) / 2;
        const double distance = 4 * shape + (size < 0 ? -size : size / 4);
        const double area = double(candidate.width) * candidate.height;
        // Sizes are whole pixels: distances that differ this little are the same.
        const bool asClose = best && std::abs(distance - bestDistance) < 1e-9;
        if (!best || (asClose ? area > bestArea : distance < bestDistance)) {
            best = i;
            bestDistance = distance;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace tilio
