// Runs the generator linked into this program:
//   mirel_gen_<Name> <output folder>
// Files go to <output folder>/main and /startup; <output folder>.stamp marks a
// finished run and <output folder>.d lists the sources it read.
#include "ContentGenerator.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        auto generator = Content::CreateGenerator();
        if (!generator) {
            std::fprintf(stderr, "%s: no generator linked in\n", argv[0]);
            return 1;
        }
        Content::COutput output(argv[1]);
        generator->Run(output);
        output.Finish();
        std::ofstream(std::string(argv[1]) + ".stamp", std::ios::trunc) << Content::GeneratorName() << "\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Content::GeneratorName(), e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.2f s\n", Content::GeneratorName(), seconds);
    return 0;
}
