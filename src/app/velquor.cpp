#include "app/velquor.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "expand/map_expander.h"
#include "map/meta.h"
#include "write/map_writer.h"

namespace {

// The files of one swap, held from the start of its worker until its writer
// (if it started one) has ended.
struct SwapClaim {
    std::vector<std::string> paths;  // FROM, TO, output
    bool workerRunning = true;
    std::weak_ptr<H1::map_writer> writer;

    bool live() const {
        if (workerRunning) return true;
        const auto w = writer.lock();
        return w && !w->finished();
    }
};

std::vector<std::shared_ptr<SwapClaim>>& claims() {
    static std::vector<std::shared_ptr<SwapClaim>> all;
    return all;
}

void pruneClaims() {
    auto& all = claims();
    std::erase_if(all, [](const std::shared_ptr<SwapClaim>& c) { return !c->live(); });
}

// One spelling per file: symlinks and "." / ".." resolved as far as the path exists.
std::string fileKey(const platform::FolderItem& file) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(file.path(), ec);
    if (ec) {
        ec.clear();
        p = std::filesystem::absolute(file.path(), ec).lexically_normal();
        if (ec) p = file.path().lexically_normal();
    }
    return p.string();
}

bool claimedByRunningSwap(const std::string& key) {
    pruneClaims();
    for (const auto& c : claims())
        for (const auto& p : c->paths)
            if (p == key) return true;
    return false;
}

// Marks the worker's part of a claim as over when the body leaves, however it leaves.
struct WorkerDone {
    std::shared_ptr<SwapClaim> claim;
    ~WorkerDone() {
        if (claim) claim->workerRunning = false;
    }
};

// A file that cannot be opened for reading counts as a failed read.
bool readMap(H1::Map& map, const platform::FolderItemPtr& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file->path(), ec)) return false;
    {
        std::ifstream probe(file->path(), std::ios::binary);
        if (!probe) return false;
    }
    return map.read(file);
}

bool validIndex(const H1::Map& map, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < map.tags.size() && map.tags[static_cast<size_t>(index)];
}

}  // namespace

void velquor::init(const platform::FolderItemPtr& from, const platform::FolderItemPtr& to,
                   const platform::FolderItemPtr& output, int32_t mode_) {
    from_f = from;
    to_f = to;
    f = output;
    mode = mode_;
}

bool velquor::fileInUse(const platform::FolderItem& file) { return claimedByRunningSwap(fileKey(file)); }

void velquor::Event_Run() {
    // Own references: later choices in the main window do not reach this swap.
    const auto fromFile = from_f;
    const auto toFile = to_f;
    const auto outFile = f;

    if (!outFile) return;
    if (!fromFile) {
        FileManip::errorbox(kNoFrom);
        return;
    }
    if (!toFile) {
        FileManip::errorbox(kNoTo);
        return;
    }

    // Two writers on one file would interleave: refuse an output that a running
    // swap reads or writes. The claim is taken before the first yield.
    const std::string outKey = fileKey(*outFile);
    if (claimedByRunningSwap(outKey)) {
        FileManip::errorbox(kOutputInUse);
        return;
    }
    WorkerDone done{std::make_shared<SwapClaim>()};
    done.claim->paths = {fileKey(*fromFile), fileKey(*toFile), outKey};
    claims().push_back(done.claim);

    // FROM map and its scenario.
    auto from = std::make_shared<H1::Map>();
    if (!readMap(*from, fromFile)) {
        FileManip::errorbox(kReadFrom);
        return;
    }
    const int32_t fromScnr = from->base_scnr;
    if (!validIndex(*from, fromScnr)) {
        FileManip::errorbox(kExtractFrom);
        return;
    }
    from->expandTag(fromScnr, true);
    if (!from->tags[static_cast<size_t>(fromScnr)]->expanded) {
        FileManip::errorbox(kExtractFrom);
        return;
    }

    // TO map.
    auto to = std::make_shared<H1::Map>();
    if (!readMap(*to, toFile) || !validIndex(*to, to->base_scnr)) {
        FileManip::errorbox(kReadTo);
        return;
    }

    // Safety checks.
    if (mode >= 1 && from->bsp_data.size() != to->bsp_data.size()) {
        FileManip::errorbox(kSbspCounts);
        return;
    }
    if (mode >= 2) {
        for (size_t i = 0; i < from->bsp_data.size() && i < to->bsp_data.size(); ++i) {
            const auto& a = *from->bsp_data[i];
            const auto& b = *to->bsp_data[i];
            const std::string n = std::to_string(i + 1);
            if (a.offset != b.offset) {
                FileManip::errorbox("ERROR: SBSP " + n + " location differs between FROM and TO");
                return;
            }
            if (a.size != b.size) {
                FileManip::errorbox("ERROR: SBSP " + n + " size differs between FROM and TO");
                return;
            }
            if (a.magic != b.magic) {
                FileManip::errorbox("ERROR: SBSP " + n + " magic differs between FROM and TO");
                return;
            }
            platform::yield();
        }
    }

    // Expand every TO tag on the expander thread; wait for it by polling. A
    // failed expansion (the expander has shown its message) ends the swap here.
    // Waiting for the thread itself to end (not only for its flags) means it no
    // longer touches the map when this worker drops or hands it on.
    if (!to->expandMap()) return;
    const auto expander = to->expander;
    while (expander ? !expander->finished() : !(to->expanded || to->expansion_finished)) platform::yield_now();
    if (!to->expanded || to->expansion_failed) return;

    // The FROM scenario in the TO scenario's place, and its key in the TO lookup.
    const int32_t toScnr = to->base_scnr;
    if (!validIndex(*to, toScnr)) return;
    to->tags[static_cast<size_t>(toScnr)] = from->tags[static_cast<size_t>(fromScnr)]->copy();
    const auto& placed = *to->tags[static_cast<size_t>(toScnr)];
    to->tagClassNameTable[H1::Map::classNameKey(placed.class1, placed.name)] = toScnr;
    from.reset();

    // Hand the TO map to the writer; the swap's files stay claimed until it ends.
    auto w = std::make_shared<H1::map_writer>();
    w->init(to, outFile, false);
    done.claim->writer = w;
    writer_ = w;
    w->Run();
}
