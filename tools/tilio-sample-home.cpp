// Writes a sample home folder with application bundles and prints where it is:
//   HOME=<folder>/home
//   TILIO_APPLICATION_ROOTS=<root>:<root>:...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "fixtures/SampleHome.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tilio-sample-home <folder>\n";
        return 2;
    }
    try {
        const auto folder = std::filesystem::absolute(argv[1]);
        const auto layout = tilio::fixtures::SampleHome::write(folder);
        std::cout << "HOME=" << layout.home.string() << "\n";
        std::cout << "TILIO_APPLICATION_ROOTS=";
        for (std::size_t i = 0; i < layout.roots.size(); ++i) std::cout << (i ? ":" : "") << layout.roots[i].string();
        std::cout << "\n";
    } catch (const std::exception& error) {
        std::cerr << "tilio-sample-home: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
