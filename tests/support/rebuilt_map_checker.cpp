#include "rebuilt_map_checker.h"

#include <algorithm>
#include <sstream>
#include <tuple>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map_fixture.h"

namespace fixture {

namespace {

class Problems {
public:
    template <typename... Parts>
    void add(const Parts&... parts) {
        if (count_++ >= 40) return;  // enough to go on
        std::ostringstream line;
        (line << ... << parts);
        text_ << "\n  " << line.str();
    }
    bool empty() const { return count_ == 0; }
    std::string text() const { return text_.str(); }

private:
    int count_ = 0;
    std::ostringstream text_;
};

std::string hex(uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << value;
    return out.str();
}

using Range = std::pair<int64_t, int64_t>;  // offset, size

// The ranges, sorted, must cover [from, to) exactly, back to back.
void checkTiling(Problems& problems, const char* what, std::vector<Range> ranges, int64_t from, int64_t to) {
    std::stable_sort(ranges.begin(), ranges.end());
    int64_t at = from;
    for (const auto& [offset, size] : ranges) {
        if (offset != at) {
            problems.add(what, ": piece at ", offset, " where ", at, " was expected");
            return;
        }
        at += size;
    }
    if (at != to) problems.add(what, ": pieces end at ", at, ", region ends at ", to);
}

using RefKey = std::tuple<int32_t, std::string, std::string>;

// A little-endian word of re-expanded meta bytes; 0 outside them.
uint32_t wordOf(const H1::Meta& tag, int64_t at) {
    const auto& bin = tag.data->bin;
    if (!bin || at < 0 || at + 4 > bin->size()) return 0;
    return uint32_t{bin->byte(at)} | uint32_t{bin->byte(at + 1)} << 8 | uint32_t{bin->byte(at + 2)} << 16 |
           uint32_t{bin->byte(at + 3)} << 24;
}

const H1::Meta* resolveIn(const H1::Map& map, const H1::tag_reference& reference) {
    const auto found = map.tagClassNameTable.find(reference.tag_class.substr(0, 4) + ":" + reference.tag_name);
    if (found == map.tagClassNameTable.end()) return nullptr;
    if (found->second < 0 || static_cast<size_t>(found->second) >= map.tags.size()) return nullptr;
    return map.tags[static_cast<size_t>(found->second)].get();
}

void checkStructure(Problems& problems, const Bytes& file, const H1::Map& written, const H1::Map& reread) {
    const bool demo = file.string(0, 4) != "daeh";
    const int32_t version = demo ? file.i32(0x588) : file.i32(4);
    const int64_t decomp_len = demo ? file.i32(0x5E8) : file.i32(8);
    const int64_t tio = static_cast<uint32_t>(demo ? file.i32(0x5EC) : file.i32(16));
    const int64_t metaLength = demo ? file.i32(0x2C4) : file.i32(20);
    const int64_t length = static_cast<int64_t>(file.size());
    if (decomp_len != length) problems.add("decomp_len ", decomp_len, " but the file is ", length, " bytes");
    if (metaLength != length - tio) problems.add("TagIndexMetaLength ", metaLength, ", expected ", length - tio);

    const bool longForm = version != 5;
    const int64_t headerSize = longForm ? 40 : 36;
    const uint32_t index_magic = file.u32(tio);
    const uint32_t baseTag = file.u32(tio + 4);
    const int64_t tagcount = file.i32(tio + 12);
    const int64_t vert_count = file.i32(tio + 16);
    const int64_t vert_offset = file.i32(tio + 20);
    const int64_t ind_count = file.i32(tio + 24);
    const int64_t ind_offset = file.i32(tio + 28);
    const int64_t first_entry = tio + headerSize;
    const uint32_t new_magic = index_magic - static_cast<uint32_t>(first_entry);
    const size_t n = written.tags.size();
    if (tagcount != static_cast<int64_t>(n)) {
        problems.add("tagcount ", tagcount, ", the map has ", n, " tags");
        return;
    }
    if (longForm && file.i32(tio + 32) != tio - vert_offset)
        problems.add("ModelRawDataSize ", file.i32(tio + 32), ", expected ", tio - vert_offset);

    // Entries, IDs and names.
    int64_t namePos = first_entry + 32 * static_cast<int64_t>(n);
    int scenario = -1;
    for (size_t k = 0; k < n; ++k) {
        const size_t e = static_cast<size_t>(first_entry) + 32 * k;
        const auto& tag = *written.tags[k];
        const uint32_t id = file.u32(e + 12);
        const uint32_t expectedId = static_cast<uint32_t>(0xE1740000u + static_cast<uint64_t>(k) * 0x10001u);
        if (id != expectedId) problems.add("tag ", k, ": ID ", hex(id), ", expected ", hex(expectedId));
        if (id == baseTag) scenario = static_cast<int>(k);
        if (file.string(e, 4) != tag.class1) problems.add("tag ", k, ": class1 differs");
        if (file.u32(e + 16) - new_magic != static_cast<uint32_t>(namePos))
            problems.add("tag ", k, ": name address ", hex(file.u32(e + 16)), " is not ", namePos, " + magic");
        if (file.string(static_cast<size_t>(namePos), tag.name.size()) != tag.name ||
            file.u8(static_cast<size_t>(namePos) + tag.name.size()) != 0)
            problems.add("tag ", k, ": name not at ", namePos);
        namePos += static_cast<int64_t>(tag.name.size()) + 1;
    }

    // Metas in tag order behind the names, each with the length the reader derives.
    int64_t metaPos = namePos;
    for (size_t k = 0; k < n; ++k) {
        const size_t e = static_cast<size_t>(first_entry) + 32 * k;
        const uint32_t address = file.u32(e + 20);
        if (file.string(e, 4) == "psbs") {
            if (address != 0) problems.add("tag ", k, ": BSP entry with meta address ", hex(address));
            continue;
        }
        if (file.i32(e + 24) == 1) continue;
        if (address - new_magic != static_cast<uint32_t>(metaPos)) {
            problems.add("tag ", k, ": meta at ", static_cast<int64_t>(address - new_magic), ", expected ", metaPos);
            return;
        }
        const int64_t size = reread.tags[k]->metasize;
        if (written.tags[k]->data && size != written.tags[k]->data->size)
            problems.add("tag ", k, ": reader derives ", size, " bytes, the meta is ", written.tags[k]->data->size);
        metaPos += size;
    }
    if (metaPos != length) problems.add("metas end at ", metaPos, ", the file at ", length);

    // BSP slots from 2048, back to back, named by the scenario's block.
    int64_t bspEnd = 2048;
    for (const auto& record : written.bsp_data) {
        const auto found = written.tagIDTable.find(record->tagID);
        if (found == written.tagIDTable.end()) {
            problems.add("BSP record names no tag");
            continue;
        }
        if (record->offset != bspEnd) problems.add("BSP slot at ", record->offset, ", expected ", bspEnd);
        bspEnd += written.tags[static_cast<size_t>(found->second)]->data->size;
    }
    if (scenario >= 0 && !written.bsp_data.empty()) {
        const int64_t scn = static_cast<uint32_t>(file.u32(first_entry + 32 * scenario + 20) - new_magic);
        const int64_t count = file.i32(static_cast<size_t>(scn) + 0x5A4);
        const int64_t block = static_cast<uint32_t>(file.u32(static_cast<size_t>(scn) + 0x5A8) - new_magic);
        if (count != static_cast<int64_t>(written.bsp_data.size()))
            problems.add("BSP block count ", count, ", records ", written.bsp_data.size());
        for (size_t j = 0; j < written.bsp_data.size(); ++j) {
            const size_t at = static_cast<size_t>(block) + 32 * j;
            const auto& record = *written.bsp_data[j];
            if (file.i32(at) != record.offset || file.i32(at + 4) != record.size || file.i32(at + 8) != record.magic ||
                file.u32(at + 28) != record.tagID ||
                file.u32(at + 20) != static_cast<uint32_t>(record.dep_name_offset) + new_magic)
                problems.add("BSP record ", j, " in the scenario's block differs from the map's record");
        }
    }

    // Raw data: bitmap and sound pieces up to the model area, then vertex and index areas.
    std::vector<Range> rawPieces, vertPieces, indPieces;
    for (const auto& tag : reread.tags) {
        for (const auto& piece : tag->raw_data) {
            const Range range{piece->offset, piece->bin ? piece->bin->size() : 0};
            const std::string& key = piece->str_info;
            if (tag->class1 == "2dom") {
                if (key.size() >= 5 && key.compare(key.size() - 5, 5, ":vert") == 0) vertPieces.push_back(range);
                else indPieces.push_back(range);
            } else {
                rawPieces.push_back(range);
            }
        }
    }
    checkTiling(problems, "bitmap and sound data", rawPieces, bspEnd, vert_offset);
    checkTiling(problems, "model vertex data", vertPieces, vert_offset, vert_offset + ind_offset);
    checkTiling(problems, "model index data", indPieces, vert_offset + ind_offset, tio);
    if (vert_count != static_cast<int64_t>(vertPieces.size()))
        problems.add("vert_count ", vert_count, ", vertex pieces ", vertPieces.size());
    if (ind_count != static_cast<int64_t>(indPieces.size()))
        problems.add("ind_count ", ind_count, ", index pieces ", indPieces.size());
}

void checkExpansion(Problems& problems, const H1::Map& written, const H1::Map& reread) {
    if (reread.tags.size() != written.tags.size()) {
        problems.add("re-read gives ", reread.tags.size(), " tags, written ", written.tags.size());
        return;
    }
    for (size_t k = 0; k < written.tags.size(); ++k) {
        const auto& w = *written.tags[k];
        const auto& r = *reread.tags[k];
        if (r.class1 != w.class1 || r.class2 != w.class2 || r.class3 != w.class3 || r.name != w.name ||
            r.CE_flag != w.CE_flag || r.tagID != w.tagID) {
            problems.add("tag ", k, ": entry fields differ after the re-read");
            continue;
        }
        if (w.CE_flag == 1) continue;
        if (!r.expanded || r.data->size != w.data->size) {
            problems.add("tag ", k, ": re-expanded size ", r.data->size, ", written ", w.data->size);
            continue;
        }
        // A reflexive whose count is 0 reads as plain words (the re-read cannot
        // tell it from them): its count word must be 0 in the file.
        std::vector<std::tuple<int32_t, int32_t, int32_t>> wr, rr;
        for (const auto& x : w.data->reflexives) {
            if (x->count != 0) wr.emplace_back(x->offset, x->count, x->translation);
            else if (wordOf(r, x->offset) != 0)
                problems.add("tag ", k, " (", w.name, "): reflexive at ", x->offset, " of count 0 reads ",
                             hex(wordOf(r, x->offset)));
        }
        for (const auto& x : r.data->reflexives) rr.emplace_back(x->offset, x->count, x->translation);
        std::sort(wr.begin(), wr.end());
        std::sort(rr.begin(), rr.end());
        if (wr != rr) problems.add("tag ", k, " (", w.name, "): reflexives differ (", wr.size(), " vs ", rr.size(), ")");

        std::vector<RefKey> wd, rd, wl, rl;
        // A reference the written map could not resolve is an empty one: a
        // dependency with name address 0 and ID 0xFFFFFFFF, a lone ID of 0xFFFFFFFF.
        for (const auto& x : w.data->dependencies) {
            if (const auto* target = resolveIn(written, *x)) {
                wd.emplace_back(x->offset, target->class1, target->name);
                continue;
            }
            wd.emplace_back(x->offset, w.data->bin->stringValue(x->offset, 4), H1::tag_reference::kNulledOut);
            if (wordOf(r, int64_t{x->offset} + 4) != 0 || wordOf(r, int64_t{x->offset} + 12) != 0xFFFFFFFFu)
                problems.add("tag ", k, " (", w.name, "): empty dependency at ", x->offset, " holds name address ",
                             hex(wordOf(r, int64_t{x->offset} + 4)), " and ID ", hex(wordOf(r, int64_t{x->offset} + 12)));
        }
        for (const auto& x : r.data->dependencies) rd.emplace_back(x->offset, x->tag_class, x->tag_name);
        for (const auto& x : w.data->loneIDs) {
            if (const auto* target = resolveIn(written, *x))
                wl.emplace_back(x->offset, target->class1, target->name);
            else if (wordOf(r, x->offset) != 0xFFFFFFFFu)
                problems.add("tag ", k, " (", w.name, "): empty lone ID at ", x->offset, " holds ", hex(wordOf(r, x->offset)));
        }
        for (const auto& x : r.data->loneIDs) rl.emplace_back(x->offset, x->tag_class, x->tag_name);
        std::sort(wd.begin(), wd.end());
        std::sort(rd.begin(), rd.end());
        std::sort(wl.begin(), wl.end());
        std::sort(rl.begin(), rl.end());
        if (wd != rd) problems.add("tag ", k, " (", w.name, "): dependencies differ");
        if (wl != rl) problems.add("tag ", k, " (", w.name, "): lone IDs differ");

        if (r.raw_data.size() != w.raw_data.size()) {
            problems.add("tag ", k, ": ", r.raw_data.size(), " pieces re-cut, ", w.raw_data.size(), " written");
            continue;
        }
        for (size_t p = 0; p < w.raw_data.size(); ++p) {
            if (r.raw_data[p]->str_info != w.raw_data[p]->str_info)
                problems.add("tag ", k, ": piece ", p, " key ", r.raw_data[p]->str_info, " vs ", w.raw_data[p]->str_info);
            else if (r.raw_data[p]->bin->bytes() != w.raw_data[p]->bin->bytes())
                problems.add("tag ", k, ": piece ", w.raw_data[p]->str_info, " bytes differ");
        }
    }
}

}  // namespace

std::shared_ptr<H1::Map> readAndExpand(const platform::FolderItemPtr& file) {
    auto map = std::make_shared<H1::Map>();
    if (!map->read(file)) return nullptr;
    for (size_t i = 0; i < map->tags.size(); ++i) map->expandTag(static_cast<int32_t>(i), true);
    map->expanded = true;
    return map;
}

::testing::AssertionResult checkRebuiltMap(const platform::FolderItemPtr& rebuilt, const H1::Map& written,
                                           const RebuiltMapCheckOptions& options) {
    Problems problems;
    if (!rebuilt || !rebuilt->exists()) return ::testing::AssertionFailure() << "no rebuilt file";
    const Bytes file = TempDir::read(rebuilt->path());
    auto reread = readAndExpand(rebuilt);
    if (!reread) return ::testing::AssertionFailure() << "the rebuilt map cannot be read";

    checkStructure(problems, file, written, *reread);
    checkExpansion(problems, written, *reread);

    if (options.fixedPoint && problems.empty()) {
        // In a folder of its own: the first file's name may leave no room for a longer one beside it.
        const TempDir folder;
        auto second = folder.item("second.map");
        if (!reread->write(second, nullptr)) {
            problems.add("the second rebuild failed");
        } else {
            const Bytes again = TempDir::read(second->path());
            if (!(again == file)) {
                size_t at = 0;
                while (at < file.size() && at < again.size() && file.u8(at) == again.u8(at)) ++at;
                problems.add("the second rebuild differs from the first at byte ", at, " (", again.size(), " vs ",
                             file.size(), " bytes)");
            }
        }
        if (second) second->remove();
    }
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rebuilt map " << rebuilt->name() << ":" << problems.text();
}

}  // namespace fixture
