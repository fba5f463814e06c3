#pragma once
// Repeated runs for the benchmarks: each run in a child process of its own (a
// fresh heap and its own peak memory), the best of the runs reported.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Every timing is the best of this many runs, so a busy machine disturbs the
// numbers less; peak memory is the largest of the runs.
inline constexpr int kRuns = 3;

// A line "Name:   N kB" of /proc/self/status, in megabytes (0 when absent).
inline double statusMegabytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size())) / 1024;
    return 0;
}

// What a child inherited from the benchmark process at fork; a job's own
// memory is counted above it.
inline double& inheritedMegabytes() {
    static double megabytes = 0;
    return megabytes;
}

// The peak memory of the running job: the process's high-water mark since the
// child started, less what it inherited.
inline double jobPeakMegabytes() { return std::max(0.0, statusMegabytes("VmHWM") - inheritedMegabytes()); }

// Runs `job` in a child process (so each run has its own peak memory and a
// fresh heap), waits, and returns the numbers the job returned.
template <class Job>
std::vector<double> inChild(Job job) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(stdout);
    // Hand freed heap back to the system first, so the child inherits little
    // memory and cannot reuse already-resident pages unseen.
    ::malloc_trim(0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Restart the high-water mark at the memory inherited from the parent.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        inheritedMegabytes() = statusMegabytes("VmRSS");
        const std::vector<double> numbers = job();
        const auto* bytes = reinterpret_cast<const char*>(numbers.data());
        size_t left = numbers.size() * sizeof(double);
        while (left > 0) {
            const ssize_t put = ::write(fds[1], bytes, left);
            if (put <= 0) break;
            bytes += put;
            left -= static_cast<size_t>(put);
        }
        ::close(fds[1]);
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<double> numbers;
    std::vector<char> bytes;
    char buffer[256];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    numbers.resize(bytes.size() / sizeof(double));
    if (!numbers.empty()) std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(double));
    return numbers;
}

// Element-wise best (smallest) of runs; `largest` marks entries where the
// largest wins (peak memory) and `all` entries that must be non-zero in every run (success).
inline std::vector<double> best(const std::vector<std::vector<double>>& runs, const std::vector<bool>& largest) {
    std::vector<double> result;
    for (const auto& run : runs) {
        if (run.size() != largest.size()) return std::vector<double>(largest.size(), 0.0);  // a run failed
        if (result.empty()) {
            result = run;
            continue;
        }
        for (size_t i = 0; i < run.size(); ++i)
            result[i] = largest[i] ? std::max(result[i], run[i]) : std::min(result[i], run[i]);
    }
    return result;
}

}  // namespace bench
