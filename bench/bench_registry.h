#pragma once
// A tiny registry of benchmarks: each bench file registers named functions;
// bench_main runs all of them, or those named on the command line.
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Entry {
    std::string name;
    std::function<void()> run;
};

inline std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

struct Register {
    Register(std::string name, std::function<void()> run) { registry().push_back({std::move(name), std::move(run)}); }
};

}  // namespace bench

#define BENCH_CONCAT_INNER(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT_INNER(a, b)
// BENCHMARK("name", function): registers `function` under `name`.
#define BENCHMARK(name, function) static ::bench::Register BENCH_CONCAT(bench_register_, __LINE__)(name, function)
