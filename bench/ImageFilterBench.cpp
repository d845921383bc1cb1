// Blurring a 3024 × 1964 desktop picture for the background, as the
// background work does it (colour controls and blur on the reduced picture),
// and the colour-and-blur stages at full size for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Platform/Images/ImageFilter.hpp"

using namespace tilio;

namespace {

Image picture(int w, int h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y) * w + x] =
                0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | (((x + y) % 97) * 2);
    return Image(w, h, std::move(pixels));
}

void BM_BackgroundPictureFilter(benchmark::State& state) {
    Image source = picture(3024, 1964);
    const double radius = static_cast<double>(state.range(0));
    for (auto _ : state) {
        Image result = ImageFilter::filtered(source, radius, {1.14, 1.06, -0.035});
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_BackgroundPictureFilter)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_FullSizeBlur(benchmark::State& state) {
    Image source = picture(3024, 1964);
    for (auto _ : state) {
        Image result = ImageFilter::blurred(source, 48);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_FullSizeBlur)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
