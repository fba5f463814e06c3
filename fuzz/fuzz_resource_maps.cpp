// Resource map files: read, readIndex, inject, BuildOnMap and CreateNewMap
// over a fuzzed file, each result read back:
//  - read and readIndex agree on whether the file reads; what read loads is
//    what the file's header, index, paths and data say (checked here against
//    the bytes); a refused read leaves the object as it was; neither changes
//    the file;
//  - BuildOnMap writes every cached entry and the new ones, CreateNewMap the
//    new ones, into files that read back with those entries, and that a second
//    rebuild reproduces byte for byte; a cancelled dialog writes nothing;
//  - inject succeeds only on a file read accepts, and the file it leaves reads
//    with every old entry as before and the new one behind them; a refusal
//    leaves the file as it was.
//
// Input: a flag byte, a name (a length byte, then its bytes), the length of the
// data to inject (4 bytes), the data, then the resource map file (the rest).
// Flags: bit 0 inject after readIndex (else after read); bit 1 inject twice;
// bit 2 splice the data as new entries (both forms) before the rebuilds;
// bit 3 cancel the save dialogs; bit 4 read another file first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "bitmap/h1_support_map.h"
#include "fuzz_support.h"
#include "platform/memory_block.h"
#include "platform/scripted_ui.h"

namespace {

using H1SupportMap::SupportData;
using H1SupportMap::SupportMap;

std::string slurp(const platform::FolderItemPtr& file) {
    std::ifstream in(file->path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t le32(const std::string& bytes, int64_t at) {
    uint32_t v = 0;
    for (int64_t k = 0; k < 4; ++k) {
        const int64_t p = at + k;
        if (p >= 0 && p < static_cast<int64_t>(bytes.size())) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[static_cast<size_t>(p)])) << (8 * k);
    }
    return static_cast<int32_t>(v);
}

std::string dataOf(const SupportData& entry) { return entry.Data ? entry.Data->toString() : std::string(); }

void putWord(std::string& bytes, int32_t value) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * k)));
}

// A small file of the layout this system writes (one entry), read before the
// input when flag bit 4 is set.
const platform::FolderItemPtr& otherFile() {
    static const platform::FolderItemPtr file = [] {
        const std::string data = "OTHERDATA", path = std::string("ui\\other") + '\0';
        const auto P = static_cast<int32_t>(16 + data.size());
        const auto X = static_cast<int32_t>(P + path.size());
        std::string b;
        for (const int32_t word : {1, P, X, 1}) putWord(b, word);
        b += data + path;
        for (const int32_t word : {0, static_cast<int32_t>(data.size()), 16}) putWord(b, word);
        return fuzz::writeInput("other.map", std::vector<uint8_t>(b.begin(), b.end()));
    }();
    return file;
}

struct State {
    std::string file, type;
    int32_t count = 0, paths = 0, index = 0;
    size_t cached = 0;
    explicit State(const SupportMap& m)
        : file(m.f ? m.f->fullPath() : std::string()), type(m.MapType), count(m.IndexCount), paths(m.PathOffset),
          index(m.IndexOffset), cached(m.TagCache.size()) {}
    bool operator==(const State&) const = default;
};

// What read loaded is what the file says, entry by entry, and TagDic leads
// every path to the last entry of that path.
void requireLoaded(const SupportMap& m, const std::string& bytes, bool withData) {
    const int32_t P = le32(bytes, 4), X = le32(bytes, 8), N = le32(bytes, 12);
    fuzz::require(m.PathOffset == P && m.IndexOffset == X && m.IndexCount == N, "read took other header words");
    fuzz::require(m.TagDic != nullptr, "read left no path dictionary");
    if (!withData) {
        fuzz::require(m.TagCache.empty() && m.TagDic->empty(), "readIndex kept cached entries");
        return;
    }
    fuzz::require(m.TagCache.size() == static_cast<size_t>(N), "read loaded another number of entries than the count");
    std::unordered_map<std::string, int32_t> last;
    for (int32_t k = 0; k < N; ++k) {
        const SupportData& e = *m.TagCache[static_cast<size_t>(k)];
        const int64_t at = int64_t{X} + 12 * int64_t{k};
        const int64_t pathAt = int64_t{P} + le32(bytes, at);
        fuzz::require(e.Size == le32(bytes, at + 4) && e.Offset == le32(bytes, at + 8) && e.PathOffset == pathAt,
                      "an entry read is not the one of the index");
        fuzz::require(e.Size >= 0 && e.Offset >= 0 && int64_t{e.Offset} + e.Size <= static_cast<int64_t>(bytes.size()),
                      "an entry read has data outside the file");
        fuzz::require(dataOf(e) == bytes.substr(static_cast<size_t>(e.Offset), static_cast<size_t>(e.Size)),
                      "an entry read has other data than the file");
        const size_t nul = bytes.find('\0', static_cast<size_t>(pathAt));
        fuzz::require(nul != std::string::npos &&
                          e.Path == bytes.substr(static_cast<size_t>(pathAt), nul - static_cast<size_t>(pathAt)),
                      "an entry read has another path than the file");
        last[e.Path] = k;
    }
    fuzz::require(m.TagDic->size() == last.size(), "the path dictionary has other paths than the entries");
    for (const auto& [path, k] : last) {
        const auto found = m.TagDic->find(path);
        fuzz::require(found != m.TagDic->end() && found->second == k, "the path dictionary leads a path elsewhere");
    }
}

// A file written by a rebuild: it reads back with exactly these entries, in
// the layout this system writes, and (given a ui) a rebuild of what it reads reproduces it.
void requireRebuilt(const platform::FolderItemPtr& file, const std::vector<platform::MemoryBlockPtr>& data,
                    const std::vector<std::string>& paths, const std::string& type, platform::ScriptedUi* ui) {
    const std::string bytes = slurp(file);
    SupportMap back;
    fuzz::require(back.read(file), "a rebuilt resource map does not read back");
    fuzz::require(back.TagCache.size() == paths.size(), "a rebuilt resource map has another number of entries");
    int64_t dataEnd = 16;
    for (size_t k = 0; k < paths.size(); ++k) {
        const SupportData& e = *back.TagCache[k];
        fuzz::require(e.Path == paths[k] && dataOf(e) == (data[k] ? data[k]->toString() : std::string()),
                      "a rebuilt resource map has another entry than was written");
        fuzz::require(e.Offset == dataEnd, "a rebuilt resource map's data are not back to back");
        dataEnd += e.Size;
    }
    fuzz::require(back.PathOffset == dataEnd &&
                      int64_t{back.IndexOffset} + 12 * int64_t{back.IndexCount} == static_cast<int64_t>(bytes.size()),
                  "a rebuilt resource map is not laid out as this system writes them");
    if (!ui) return;
    back.MapType = type;
    ui->saveAnswers.push_back(fuzz::item("again.map"));
    fuzz::require(back.BuildOnMap(), "a rebuilt resource map cannot be rebuilt");
    fuzz::require(slurp(fuzz::item("again.map")) == bytes, "rebuilding a rebuilt resource map gives another file");
}

void rebuild(SupportMap& m, bool cancel, platform::ScriptedUi& ui) {
    const auto out = fuzz::item("out.map");
    const std::string old = "an older file";
    fuzz::writeInput("out.map", std::vector<uint8_t>(old.begin(), old.end()));
    const size_t messages = ui.events.size();
    if (!cancel) ui.saveAnswers.push_back(out);
    const bool built = m.BuildOnMap();
    if (cancel) {
        fuzz::require(!built && slurp(out) == old && ui.events.size() == messages + 1,
                      "a cancelled rebuild wrote or showed something");
    } else {
        fuzz::require(built, "a rebuild into the work folder failed");
        std::vector<platform::MemoryBlockPtr> data;
        std::vector<std::string> paths;
        for (const auto& list : {m.TagCache, m.NewTags})
            for (const auto& e : list)
                if (e) data.push_back(e->Data), paths.push_back(e->Path);
        requireRebuilt(out, data, paths, m.MapType, &ui);
    }

    if (m.NewTags.empty()) return;  // CreateNewMap would write the header alone
    const auto fresh = fuzz::item("new.map");
    if (!cancel) ui.saveAnswers.push_back(fresh);
    const bool created = m.CreateNewMap();
    fuzz::require(created == !cancel, "CreateNewMap into the work folder failed");
    if (created) {
        std::vector<platform::MemoryBlockPtr> data;
        std::vector<std::string> paths;
        for (const auto& e : m.NewTags)
            if (e) data.push_back(e->Data), paths.push_back(e->Path);
        requireRebuilt(fresh, data, paths, m.MapType, nullptr);
    }
}

// One inject into the file that `old` has read (or failed to read); returns
// whether it succeeded, with `old` then reading the file as it is now.
bool injectOnce(SupportMap& j, const platform::FolderItemPtr& file, const platform::MemoryBlockPtr& data,
                const std::string& name, SupportMap& old, bool readable) {
    const std::string before = slurp(file);
    const int32_t count = j.IndexCount;
    const int32_t at = j.inject(data, name);
    if (at < 0) {
        fuzz::require(at == -1, "inject gave a result other than an offset or -1");
        fuzz::require(slurp(file) == before, "a refused inject changed the file");
        return false;
    }
    fuzz::require(readable, "inject appended to a file that read refuses");
    fuzz::require(name.find('\0') == std::string::npos, "inject took a name holding a NUL");
    fuzz::require(at == old.PathOffset, "inject put the data elsewhere than the old path table");
    SupportMap now;
    fuzz::require(now.read(file), "an inject that succeeded left a file that does not read");
    fuzz::require(now.TagCache.size() == old.TagCache.size() + 1, "inject did not add one entry");
    for (size_t k = 0; k < old.TagCache.size(); ++k) {
        const SupportData& was = *old.TagCache[k];
        const SupportData& is = *now.TagCache[k];
        fuzz::require(is.Path == was.Path && is.Size == was.Size && is.Offset == was.Offset && dataOf(is) == dataOf(was),
                      "inject changed an old entry");
    }
    const SupportData& added = *now.TagCache.back();
    fuzz::require(added.Path == "Zorvanth\\" + name + "_0:" + std::to_string(int64_t{count} + 1),
                  "the injected entry has another path");
    fuzz::require(added.Offset == at && dataOf(added) == (data ? data->toString() : std::string()),
                  "the injected entry has other data");
    fuzz::require(slurp(file).substr(0, 4) == before.substr(0, 4), "inject changed the type word");
    old = std::move(now);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const uint8_t flags = head.u8();
    std::string name;
    for (uint8_t n = head.u8() % 32; n > 0; --n) name.push_back(static_cast<char>(head.u8()));
    const uint32_t dataWord = head.u32();
    const size_t dataLength = std::min<size_t>(dataWord, size);
    const auto payload = platform::MemoryBlock::fromString(std::string(reinterpret_cast<const char*>(data), dataLength));
    data += dataLength;
    size -= dataLength;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    platform::ScopedScriptedUi ui;
    const auto file = fuzz::writeInput("res.map", data, size);

    SupportMap m;
    if ((flags & 16) != 0) fuzz::require(m.read(otherFile()), "the other resource map does not read");
    const State before(m);
    const bool ok = m.read(file);
    fuzz::require(slurp(file) == bytes, "read changed the file");
    if (ok)
        requireLoaded(m, bytes, true);
    else
        fuzz::require(State(m) == before, "a refused read changed the object");

    SupportMap index;
    fuzz::require(index.readIndex(file) == ok, "read and readIndex disagree on a file");
    if (ok) requireLoaded(index, bytes, false);

    if ((flags & 4) != 0) {
        std::string dds(128, 'H');
        dds += payload->toString();
        const auto splice = fuzz::writeInput("new.dds", std::vector<uint8_t>(dds.begin(), dds.end()));
        m.MainDirectory = platform::FolderItem::fromPath(fuzz::workDir());
        m.UpdateNewTagDic();
        // A bitmaps map takes the DDS's data under its path below the main
        // folder; another map adds an empty entry.
        fuzz::require(m.SpliceNewData(splice) == (m.MapType == "bitmaps" ? "/new" : ""), "a spliced entry has another path");
        m.SpliceNoString(splice, fuzz::workDir().string());
        fuzz::require(m.NewTags.size() == 2 && m.NewTagCount == 2 && m.NewTags[1]->Path == "/new" &&
                          dataOf(*m.NewTags[1]) == payload->toString(),
                      "a splice did not add one new entry");
    }
    rebuild(m, (flags & 8) != 0, *ui);

    SupportMap j;
    if (!((flags & 1) != 0 ? j.readIndex(file) : j.read(file))) j.f = file;
    SupportMap read = m;  // its TagCache is that of the file (or of none)
    if (injectOnce(j, file, payload, name, read, ok) && (flags & 2) != 0) injectOnce(j, file, payload, name, read, true);
    fuzz::require(ok || slurp(file) == bytes, "inject changed a file that read refuses");

    fuzz::require(ui->dialogExplanations().empty(), "a resource-map operation reported an error in the work folder");
    fuzz::clearWorkDir({"other.map"});
    return 0;
}
