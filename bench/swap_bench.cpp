// The whole scenario swap, headless, on two synthetic maps of about 100 MB and
// 4,000 tags (and of 400 tags, a tenth of everything, to show the scaling):
// each phase's time beside the time of copying the same bytes, the whole
// swap's time beside the whole copy (read both inputs, write the output), and
// the peak memory beside the TO map's size. Timings are the best of a few runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/velquor.h"
#include "bench_registry.h"
#include "bench_runs.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "platform/stored_window.h"
#include "support/map_fixture.h"
#include "write/map_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// `tags` tags, a quarter each bitmaps, sounds and models (about 32 KB of raw
// data each), the rest shaders with 1 KB metas; one 1 MB structure BSP. The
// scenario names a shader and a model. FROM differs in its scenario's name and size.
fixture::BuiltMap syntheticMap(int tags, bool from) {
    fixture::MapBuilder b;
    const int scenario = b.addScenario(from ? "levels\\bench\\from" : "levels\\bench\\to", {{1, {}, {}}}, from ? 256 : 0);
    b.addBsp("levels\\bench\\bench_bsp", fixture::Bytes(1u << 20), 0x82A00000u,
             {[](fixture::MetaContext& m) { m.reflexive(0x00, 1, 0x80); }});
    const int quarter = tags / 4;
    int count = 2;
    for (int i = 0; i < quarter; ++i, ++count) {
        fixture::ImageSpec image;
        image.size = 32 * 1024;
        b.addBitmap("bitmaps\\b" + std::to_string(i), {image});
    }
    for (int i = 0; i < quarter; ++i, ++count) {
        fixture::PermutationSpec permutation;
        permutation.size = 32 * 1024;
        b.addSound("sound\\s" + std::to_string(i), {fixture::PitchSpec{{permutation}, 1}});
    }
    const int firstModel = count;
    for (int i = 0; i < quarter; ++i, ++count)
        b.addModel("models\\m" + std::to_string(i), {fixture::GeometrySpec{{fixture::PartSpec{420, 2000}}}});
    const int firstShader = count;
    for (; count < tags; ++count) {
        fixture::TagSpec tag;
        tag.class1 = "vnes";
        tag.name = "shaders\\s" + std::to_string(count);
        tag.meta = fixture::Bytes(1024);
        b.addTag(std::move(tag));
    }
    b.onMeta(scenario, [=](fixture::MetaContext& m) {
        m.dependency(0x10, firstShader);
        m.loneId(0x20, firstModel);
    });
    return b.build();
}

// Reading a whole file / writing as many bytes, in large blocks.
double readTime(const std::filesystem::path& path) {
    const auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(4 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
    return seconds(start);
}

double writeTime(const std::filesystem::path& path, int64_t bytes) {
    const auto start = Clock::now();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<char> block(4 << 20, 'x');
        for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(block.size(), bytes - at)));
    }
    return seconds(start);
}

double peakMegabytes() { return bench::jobPeakMegabytes(); }

// The scripted ui, less its log of every progress tick: its windows keep their
// texts and values as a shown window does, without recording each change (a log
// entry per tick would weigh more than the rebuild's own per-tag work). Dialogs,
// message boxes and opened windows are recorded as usual. Like the other
// benchmarks' headless ui, it measures the engine rather than the test double.
class QuietUi : public platform::ScriptedUi {
public:
    platform::WindowPtr openWindow(const platform::WindowSpec& spec) override {
        ScriptedUi::openWindow(spec);
        return std::make_shared<platform::StoredWindow>(spec);
    }
};

class ScopedQuietUi {
public:
    ScopedQuietUi() : ui_(std::make_shared<QuietUi>()), previous_(platform::currentUi()) { platform::setUi(ui_); }
    ~ScopedQuietUi() { platform::setUi(previous_); }
    ScopedQuietUi(const ScopedQuietUi&) = delete;
    ScopedQuietUi& operator=(const ScopedQuietUi&) = delete;
    QuietUi* operator->() { return ui_.get(); }

private:
    std::shared_ptr<QuietUi> ui_;
    std::shared_ptr<platform::Ui> previous_;
};

double runOne(int tags) {
    fixture::TempDir dir;
    // The fixture's copies of the maps stay in a child of their own.
    bench::inChild([&] {
        dir.write("from.map", syntheticMap(tags, true));
        dir.write("to.map", syntheticMap(tags, false));
        return std::vector<double>{};
    });
    const auto from = dir.item("from.map");
    const auto to = dir.item("to.map");
    const double toMb = static_cast<double>(to->length()) / (1 << 20);
    std::printf("-- %d tags: FROM %.1f MB, TO %.1f MB (best of %d runs)\n", tags,
                static_cast<double>(from->length()) / (1 << 20), toMb, bench::kRuns);

    double copyFrom = 1e9, copyTo = 1e9, copyOut = 1e9;
    for (int run = 0; run < bench::kRuns; ++run) {
        copyFrom = std::min(copyFrom, readTime(from->path()));
        copyTo = std::min(copyTo, readTime(to->path()));
        copyOut = std::min(copyOut, writeTime(dir.path() / "copy.map", to->length()));
        dir.item("copy.map")->remove();
    }
    const double copy = copyFrom + copyTo + copyOut;
    std::printf("copy: read FROM %.3f s, read TO %.3f s, write output %.3f s, total %.3f s\n", copyFrom, copyTo,
                copyOut, copy);

    // Phase by phase, on the same threads the swap uses.
    std::vector<std::vector<double>> phaseRuns;
    for (int run = 0; run < bench::kRuns; ++run) {
        phaseRuns.push_back(bench::inChild([&] {
            ScopedQuietUi ui;
            auto t = Clock::now();
            auto fromMap = std::make_shared<H1::Map>();
            const bool readFrom = fromMap->read(from);
            const double tReadFrom = seconds(t);
            t = Clock::now();
            fromMap->expandTag(fromMap->base_scnr, true);
            const double tExpandFrom = seconds(t);
            t = Clock::now();
            auto toMap = std::make_shared<H1::Map>();
            const bool readTo = toMap->read(to);
            const double tReadTo = seconds(t);
            t = Clock::now();
            toMap->expandMap();
            platform::Scheduler::instance().runUntilIdle();
            const double tExpandTo = seconds(t);
            t = Clock::now();
            toMap->tags[static_cast<size_t>(toMap->base_scnr)] =
                fromMap->tags[static_cast<size_t>(fromMap->base_scnr)]->copy();
            const auto& placed = *toMap->tags[static_cast<size_t>(toMap->base_scnr)];
            toMap->tagClassNameTable[H1::Map::classNameKey(placed.class1, placed.name)] = toMap->base_scnr;
            fromMap.reset();
            const double tReplace = seconds(t);
            t = Clock::now();
            auto writer = std::make_shared<H1::map_writer>();
            writer->init(toMap, dir.item("phased.map"), false);
            writer->Run();
            platform::Scheduler::instance().runUntilIdle();
            const double tWrite = seconds(t);
            const bool ok = readFrom && readTo && toMap->expanded && writer->succeeded;
            dir.item("phased.map")->remove();
            return std::vector<double>{tReadFrom, tExpandFrom, tReadTo, tExpandTo, tReplace, tWrite, peakMegabytes(),
                                       ok ? 1.0 : 0.0};
        }));
    }
    bool ok = true;
    for (const auto& run : phaseRuns) ok = ok && run.size() == 8 && run[7] != 0;
    const auto p = bench::best(phaseRuns, {false, false, false, false, false, false, true, false});
    std::printf("phases%s:\n", ok ? "" : " (FAILED)");
    std::printf("  read FROM      %.3f s  (%.2fx reading FROM)\n", p[0], p[0] / copyFrom);
    std::printf("  expand FROM scenario %.4f s\n", p[1]);
    std::printf("  read TO        %.3f s  (%.2fx reading TO)\n", p[2], p[2] / copyTo);
    std::printf("  expand TO      %.3f s  (%.2fx reading TO)\n", p[3], p[3] / copyTo);
    std::printf("  replace        %.4f s\n", p[4]);
    std::printf("  write          %.3f s  (%.2fx writing the output)\n", p[5], p[5] / copyOut);
    std::printf("  peak memory    %.1f MB (%.2fx the TO map)\n", p[6], p[6] / toMb);

    // The whole swap through the worker, as the app runs it.
    std::vector<std::vector<double>> wholeRuns;
    for (int run = 0; run < bench::kRuns; ++run) {
        wholeRuns.push_back(bench::inChild([&] {
            ScopedQuietUi ui;
            const auto t = Clock::now();
            auto worker = std::make_shared<velquor>();
            worker->init(from, to, dir.item("out.map"), 2);
            worker->Run();
            platform::Scheduler::instance().runUntilIdle();
            const double whole = seconds(t);
            const bool succeeded = ui->messageBoxes() == std::vector<std::string>{"Map Rebuilt Successfully"};
            dir.item("out.map")->remove();
            return std::vector<double>{whole, peakMegabytes(), succeeded ? 1.0 : 0.0};
        }));
    }
    ok = true;
    for (const auto& run : wholeRuns) ok = ok && run.size() == 3 && run[2] != 0;
    const auto w = bench::best(wholeRuns, {false, true, false});
    std::printf("whole swap%s: %.3f s  (%.2fx the copy), peak memory %.1f MB (%.2fx the TO map)\n",
                ok ? "" : " (FAILED)", w[0], w[0] / copy, w[1], w[1] / toMb);
    return w[0];
}

void swapBench() {
    const double small = runOne(400);
    const double large = runOne(4000);
    std::printf("scaling: 400 tags %.3f s, 4000 tags %.3f s: 10x the tags costs %.2fx the time\n", small, large,
                small > 0 ? large / small : 0.0);
}

}  // namespace

BENCHMARK("swap", swapBench);
