#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tilio {

// Picks, among one picture offered at several pixel sizes, the one closest to
// a screen. The shape counts most, since a picture filling the screen loses
// what sticks out; then the size, where enlarging (blurred) costs four times
// what shrinking does. Of two as close, the larger wins.
class PictureSizeChoice {
public:
    struct Candidate {
        int width = 0;
        int height = 0;
        std::string path;
    };

    // The index of the closest candidate; none when none has a positive size or the screen has none.
    static std::optional<std::size_t> closest(const std::vector<Candidate>& candidates, int screenWidth,
                                              int screenHeight);
};

}  // namespace tilio
