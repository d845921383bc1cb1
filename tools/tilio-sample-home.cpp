// Writes a sample home folder with application bundles and prints where it is:
//   HOME=<folder>/home
//   TILIO_APPLICATION_ROOTS=<root>:<root>:...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "fixtures/SampleHome.hpp"

namespace {
constexpr const char* usage = "usage: tilio-sample-home <folder>\n"
                              "Writes a sample home with application bundles into <folder> and prints\n"
                              "the HOME and TILIO_APPLICATION_ROOTS to start the program with.\n";
}  // namespace

int main(int argc, char** argv) {
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument == "--help" || argument == "-h") {
        std::cout << usage;
        return 0;
    }
    // Anything that looks like an option is one this tool does not know: nothing is written.
    if (argc != 2 || argument.empty() || argument.front() == '-') {
        if (argc == 2 && !argument.empty()) std::cerr << "tilio-sample-home: unknown option " << argument << "\n";
        std::cerr << usage;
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
