/*
 * Expands a map's tags in place, copies the parts of a map that an edit can change into a value
 * that can be compared, and stops the run when an edit or a rebuild leaves things inconsistent. A
 * snapshot taken before an edit equals one taken after it when nothing it covers has changed. The
 * table and folder checks work out from the tag list alone what the map should hold and compare
 * that with what it does hold. The rebuild check passes the written map and the new file to the
 * shared comparison and lists the tags on stderr before it stops.
 */
#include "edit_checks.h"

#include <cstdio>
#include <unordered_set>

#include "fuzz_support.h"
#include "map/bsp_scenario_data.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/binary_stream.h"
#include "support/rebuilt_map_check.h"

namespace fuzz {

namespace {

constexpr int32_t kCustomEdition = 609;

}  // namespace

bool expandAll(H1::Map& map) {
    // Cleared first, so that both early returns leave the map marked as not expanded whatever it
    // was before.
    map.expanded = false;
    if (map.Header && map.Header->version == kCustomEdition) return false;
    const auto stream = map.fs ? platform::BinaryStream::open(*map.fs, false) : nullptr;
    if (!stream) return false;
    bool all = true;
    for (size_t i = 0; i < map.tags.size(); ++i) {
        map.expandTag(static_cast<int32_t>(i), true, *stream);
        // One tag that stays unexpanded settles the result, but the loop goes on so that the later
        // tags still get their turn. A map with no tags ends as expanded.
        if (!map.tags[i]->expanded) all = false;
    }
    map.expanded = all;
    return all;
}

MapState MapState::of(const H1::Map& map) {
    MapState state;
    // These are pointers, so comparing them tells whether the same tag objects stand in the same
    // order. A renamed tag would still compare equal, which is why the names are copied as strings
    // below.
    state.tags = map.tags;
    for (const auto& tag : map.tags) {
        state.names.push_back(tag->name);
        for (const auto* records : {&tag->data->dependencies, &tag->data->loneIDs})
            for (const auto& record : *records) state.recordNames.push_back(record->tag_class + ":" + record->tag_name);
    }
    state.ids = map.tagIDTable;
    state.keys = map.tagClassNameTable;
    state.base_scnr = map.base_scnr;
    // Each record adds four numbers to one flat list, so two records give eight values and a
    // changed order shows as a difference.
    for (const auto& record : map.bsp_data)
        state.bspRecords.insert(state.bspRecords.end(), {record->offset, record->size, record->magic, record->tagID});
    return state;
}

namespace {

void dump(const char* title, const H1::Map& map) {
    std::fprintf(stderr, "fuzz: %s map, magic 0x%08X:\n", title, static_cast<uint32_t>(map.magic));
    for (size_t i = 0; i < map.tags.size(); ++i) {
        const H1::Meta& t = *map.tags[i];
        std::fprintf(stderr, "  %zu %.4s ID 0x%08X CE_flag %d offset %d size %d%s \"%s\"\n", i, t.class1.c_str(), t.tagID,
                     t.CE_flag, t.offset, t.data->size, t.expanded ? "" : " (not expanded)", t.name.c_str());
        for (const auto& r : t.data->reflexives)
            std::fprintf(stderr, "    reflexive at %d: count %d, to %d\n", r->offset, r->count, r->translation);
        for (const auto& r : t.data->dependencies)
            std::fprintf(stderr, "    dependency at %d: %.4s \"%s\"\n", r->offset, r->tag_class.c_str(), r->tag_name.c_str());
        for (const auto& r : t.data->loneIDs)
            std::fprintf(stderr, "    lone ID at %d: %.4s \"%s\"\n", r->offset, r->tag_class.c_str(), r->tag_name.c_str());
    }
}

// Adds to the counts in seen, which must hold n entries and start at zero. The range test comes
// before the increment because the item is used as an index.
void collect(const H1::vFolder& folder, std::vector<int>& seen, size_t n, const char* edit) {
    for (const int32_t item : folder.item) {
        require(item >= 0 && static_cast<size_t>(item) < n, edit);
        ++seen[static_cast<size_t>(item)];
    }
    for (const auto& child : folder.child) collect(*child, seen, n, edit);
}

}  // namespace

void requireRebuiltTables(const H1::Map& map, const char* edit) {
    std::unordered_map<uint32_t, int32_t> ids;
    std::unordered_map<std::string, int32_t> keys;
    for (size_t i = 0; i < map.tags.size(); ++i) {
        // Assignment lets the later tag win: if tags 2 and 5 share an ID, the entry ends as 5, and
        // the map's own table must say 5 too.
        ids[map.tags[i]->tagID] = static_cast<int32_t>(i);
        keys[H1::Map::classNameKey(map.tags[i]->class1, map.tags[i]->name)] = static_cast<int32_t>(i);
    }
    if (ids != map.tagIDTable || keys != map.tagClassNameTable) {
        std::fprintf(stderr, "fuzz: after %s\n", edit);
        require(false, "the lookup tables do not describe the tags in their positions");
    }
    for (const auto* root : {map.meta_class_folders.get(), map.meta_name_folders.get()}) {
        require(root != nullptr, "a folder tree is missing after an edit");
        // Counted afresh for each tree, so that a position missing from one cannot be made up for
        // by the other.
        std::vector<int> seen(map.tags.size(), 0);
        collect(*root, seen, map.tags.size(), "a folder tree holds a position outside the tags");
        for (const int count : seen) require(count == 1, "a folder tree does not hold every position once");
    }
}

void requireWorkingRebuild(const platform::FolderItemPtr& rebuilt, const H1::Map& written, bool fixedPoint) {
    // A map whose scenario position names a tag of another class is rebuilt
    // naming no scenario; its re-read then has none, and a second rebuild
    // takes the first "rncs" tag: no fixed point to ask for.
    const int32_t scenario = written.base_scnr;
    // A negative position leaves fixedPoint as the caller set it. The bounds test comes before the
    // class is read, as the position may lie past the end.
    if (scenario >= 0 && (static_cast<size_t>(scenario) >= written.tags.size() ||
                          written.tags[static_cast<size_t>(scenario)]->class1 != "rncs"))
        fixedPoint = false;
    const std::string problems =
        fixture::rebuiltMapProblems(rebuilt, written, {.fixedPoint = fixedPoint, .hostileInput = true});
    if (problems.empty()) return;
    // For the reader of the finding: the tags and records written and re-read.
    dump("written", written);
    // Read again only for this listing; if that fails, the written map alone is listed.
    if (const auto reread = fixture::readAndExpand(rebuilt)) dump("re-read", *reread);
    std::fprintf(stderr, "fuzz: rebuilt map:%s\n", problems.c_str());
    require(false, "the rebuilt map does not re-read with the tags that were written");
}

}  // namespace fuzz
