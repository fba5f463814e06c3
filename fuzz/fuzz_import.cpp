// Tag import: tags of a fuzzed source map join a sound target map (the
// realistic fixture map), in either form of addTags, with the ui answering the
// version question and offering the source file as the resource map; the
// target is then rebuilt and must read back.
//
// Input: one flag byte, then the source map.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/byte_arena.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "write/map_rebuild_window.h"

namespace {

const std::vector<uint8_t>& targetBytes() {
    static const std::vector<uint8_t> bytes = fixture::realisticMap({.kind = fixture::MapKind::Pc}).bytes.vec();
    return bytes;
}

const platform::FolderItemPtr& targetFile() {
    static const platform::FolderItemPtr file = fuzz::writeInput("target.map", targetBytes());
    return file;
}

bool readAndExpand(H1::Map& map, const platform::FolderItemPtr& file) {
    if (!map.read(file)) return false;
    for (size_t i = 0; i < map.tags.size(); ++i) map.expandTag(static_cast<int32_t>(i), true);
    map.expanded = true;
    return true;
}

// The target map, read and expanded once (reading and expanding its constant
// bytes again for every input would cost more than the import itself).
const H1::Map& expandedTarget() {
    static const H1::Map map = [] {
        H1::Map read;
        fuzz::require(readAndExpand(read, targetFile()), "the target map cannot be read");
        return read;
    }();
    return map;
}

// A copy of an expanded tag that shares nothing with it: copy() shares the
// reference records, which the import renames in place.
H1::MetaPtr separateCopy(const H1::Meta& tag) {
    auto copy = tag.copy();
    copy->map_name = tag.map_name;
    for (auto& record : copy->data->reflexives) record = std::make_shared<H1::reflexive>(*record);
    for (auto& record : copy->data->dependencies) record = std::make_shared<H1::tag_reference>(*record);
    for (auto& record : copy->data->loneIDs) record = std::make_shared<H1::tag_reference>(*record);
    return copy;
}

// A tag of its own (the rebuild gives it a new ID, name and meta offset) with
// raw-data pieces of its own (the rebuild places them), sharing the expansion
// (bytes and records), which neither the rebuild nor the import changes.
H1::MetaPtr tagOfItsOwn(const H1::Meta& tag) {
    auto copy = std::make_shared<H1::Meta>(tag);
    for (auto& piece : copy->raw_data) piece = piece->copy();
    return copy;
}

// Gives a copy of the expanded target things of its own wherever the import or
// the rebuild changes them in place: the header, the index header, the BSP
// records, every tag with its raw-data pieces, and all of the tag whose
// references the import renames (the scenario, the import's target). The rest
// stays shared: the other tags' expansions and the folder trees, which are
// only ever replaced.
void separateFromTarget(H1::Map& map) {
    map.Header = std::make_shared<H1::Map_Header>(*map.Header);
    map.Index_Header = std::make_shared<H1::Map_Index_Header>(*map.Index_Header);
    for (auto& record : map.bsp_data) record = std::make_shared<H1::bsp_scenario_data>(*record);
    for (size_t i = 0; i < map.tags.size(); ++i) {
        const H1::Meta& tag = *map.tags[i];
        map.tags[i] = static_cast<int32_t>(i) == map.base_scnr ? separateCopy(tag) : tagOfItsOwn(tag);
    }
    map.expansion_storage = std::make_shared<platform::ByteArena>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const uint8_t flags = head.u8();
    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at
    const auto& target = targetFile();
    const auto source = fuzz::writeInput("in.map", data, size);
    {
        H1::Map from;
        if (!from.read(source)) return 0;
        // One stream for all the tags, as the expander uses.
        const auto stream = platform::BinaryStream::open(*source, false);
        fuzz::require(stream != nullptr, "the input cannot be opened");
        std::vector<H1::MetaPtr> metas;
        for (size_t i = 0; i < from.tags.size(); ++i) {
            from.expandTag(static_cast<int32_t>(i), true, *stream);
            if (from.tags[i]->expanded || (flags & 0x40) != 0) metas.push_back(from.tags[i]);
        }

        H1::Map to = expandedTarget();
        separateFromTarget(to);
        const auto answer = static_cast<platform::DialogButton>((flags >> 2) % 3);
        ui->dialogAnswers = {answer, answer, answer};
        ui->openAnswers = {source, source};
        const bool skip = (flags & 1) != 0;
        const bool ok = (flags & 2) != 0 ? to.addTags(metas, to.base_scnr, skip) : to.addTags(metas, skip);
        fuzz::require(ui->openWindowCount() == 0, "the import left its window open");
        for (size_t i = 0; i < to.tags.size(); ++i) {
            const auto& tag = to.tags[i];
            const auto byId = to.tagIDTable.find(tag->tagID);
            fuzz::require(byId != to.tagIDTable.end() && byId->second == static_cast<int32_t>(i),
                          "an imported tag is not found by its ID");
        }

        if (ok && (flags & 0x80) != 0) {
            const auto output = fuzz::item("out.map");
            auto window = std::make_shared<Map_Rebuild_Window>();
            const bool written = to.write(output, window);
            window->close();
            if (written) {
                H1::Map again;
                fuzz::require(again.read(output), "a rebuilt map with imported tags does not read back");
            } else {
                fuzz::require(!output->exists(), "a failed rebuild left output behind");
            }
        }
    }
    fuzz::require(source->length() == static_cast<int64_t>(size), "the import changed its source file");
    fuzz::require(target->length() == static_cast<int64_t>(targetBytes().size()), "the import changed its target file");
    fuzz::clearWorkDir({"in.map", "target.map"});
    return 0;
}
