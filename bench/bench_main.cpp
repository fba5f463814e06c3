// Runs every registered benchmark, or those named on the command line.
#include <cstdio>
#include <string>

#include "bench_registry.h"

// Runs the benchmarks in registry order, once each even if a name is repeated; "--list" counts
// only as the first argument, unknown names are skipped, and the exit code is 1 only when nothing
// ran.
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--list") {
        for (const auto& e : bench::registry()) std::printf("%s\n", e.name.c_str());
        return 0;
    }
    int ran = 0;
    for (const auto& e : bench::registry()) {
        bool wanted = argc <= 1;
        for (int i = 1; i < argc && !wanted; ++i) wanted = e.name == argv[i];
        if (!wanted) continue;
        std::printf("== %s\n", e.name.c_str());
        std::fflush(stdout);
        e.run();
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark matched; use --list\n");
        return 1;
    }
    return 0;
}
