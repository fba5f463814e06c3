/*
 * Swaps a structure BSP tag of an expanded map for another one and, if the user agrees, strips the
 * references the new BSP implies. The target, record and version checks leave the map unchanged;
 * substitute is the step that alters it. One magic value serves both the map's BSP record and the
 * reader that locates the implied references. Removal edits the copy's bytes and its reflexive
 * records together, since both hold the counts.
 */
#include "edit/sbsp_replacement.h"

#include <unordered_map>

#include "edit/sbsp_positions.h"
#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/map_header.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/ui.h"

namespace H1 {
namespace sbsp_replacement {

namespace {

// Writes the word only when all four bytes lie inside the buffer, so the
// buffer never grows and nothing outside it is touched.
void zeroWord(platform::BinaryStream& stream, int64_t length, int32_t at) {
    // The sum is taken in 64 bits so an offset near the 32-bit limit cannot wrap past the check.
    // In a 100-byte buffer, 96 is the last offset written.
    if (at < 0 || static_cast<int64_t>(at) + 4 > length) return;
    stream.setPosition(at);
    stream.writeUInt32(0);
}

}  // namespace

bool targetIsBsp(const Map& map, int32_t index) {
    if (!map.expanded) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= map.tags.size()) return false;
    const MetaPtr& tag = map.tags[static_cast<std::size_t>(index)];
    return tag && tag->class1 == kBspClass;
}

bsp_scenario_data* findRecord(const Map& map, uint32_t tagID) {
    for (const auto& record : map.bsp_data) {
        if (record && record->tagID == tagID) return record.get();
        platform::yield();
    }
    return nullptr;
}

bool reportIncompatible(const Map& map, const Meta& bsp) {
    const bool bspDemo = bsp.map_version == kDemoVersion;
    // A map without a Header counts as not being of the demo version.
    const bool mapDemo = map.Header && map.Header->version == kDemoVersion;
    if (bspDemo == mapDemo) return false;
    FileManip::errorbox(kIncompatible);
    return true;
}

int32_t magicFor(const Meta& bsp) {
    const uint32_t base = bsp.map_version == kDemoVersion ? kDemoBase : kBase;
    const int32_t size = bsp.data ? bsp.data->size : 0;
    // A size of 0x1000 on kBase gives 0x41B3F000, so the data's end falls on the base. A tag
    // without data counts as size 0.
    return static_cast<int32_t>(base - static_cast<uint32_t>(size));
}

void substitute(Map& map, int32_t index, const MetaPtr& copy, bsp_scenario_data& record, int32_t magic) {
    record.magic = magic;
    record.size = copy->data->size;
    // The ID must be taken before the next line overwrites the slot that holds the replaced tag.
    // The index must already be valid here.
    copy->tagID = map.tags[static_cast<std::size_t>(index)]->tagID;
    map.tags[static_cast<std::size_t>(index)] = copy;
    map.tagClassNameTable[Map::classNameKey(copy->class1, copy->name)] = index;
}

Answer handleImpliedReferences(Meta& copy, int32_t magic) {
    SBSP_class_EX reader(copy.data->bin, magic);
    reader.read();
    // The test uses the DOBC entries actually read, not the header's count, and a decal count of
    // zero or less implies nothing.
    const bool implied = !reader.dobc_refs.empty() || reader.header->decal_reflexive->count > 0;
    if (!implied) return Answer::NoReferences;

    platform::MessageDialogSpec question;
    question.icon = platform::DialogIcon::Caution;
    question.message = kQuestionMessage;
    question.explanation = kQuestionExplanation;
    question.actionCaption = kContinue;
    question.alternateCaption = kRemoveReferences;
    question.cancelCaption = kCancel;
    switch (platform::ui().messageDialog(question)) {
        case platform::DialogButton::Alternate:
            removeImpliedReferences(copy, reader);
            return Answer::Remove;
        // Cancel leaves the copy as it was; stopping the replacement is up to the caller.
        case platform::DialogButton::Cancel:
            return Answer::Cancel;
        case platform::DialogButton::Action:
            break;
    }
    return Answer::Keep;
}

void removeImpliedReferences(Meta& copy, const SBSP_class_EX& reader) {
    Meta_Expanded_Data& data = *copy.data;
    const auto stream = platform::BinaryStream::overMemory(data.bin);
    stream->setLittleEndian(true);
    const int64_t length = data.bin->size();

    // The first record at each offset, looked up instead of walking the list per reflexive.
    std::unordered_map<int32_t, reflexive*> firstAt;
    firstAt.reserve(data.reflexives.size());
    for (const auto& record : data.reflexives) {
        // emplace keeps the first record when offsets repeat. The raw pointers stay valid while
        // data.reflexives holds the records, so the erase below comes after their last use.
        if (record) firstAt.emplace(record->offset, record.get());
        platform::yield();
    }

    for (std::size_t e = 0; e < reader.dobc_refs.size(); ++e) {
        const SBSP_DOBC_data& entry = *reader.dobc_refs[e];
        for (const reflexivePtr* r : {&entry.unknown_reflexive_1, &entry.unknown_reflexive_2,
                                      &entry.unknown_reflexive_3, &entry.unknown_reflexive_4}) {
            const int32_t at = (*r)->offset;
            const auto found = firstAt.find(at);
            // Only counts are cleared here; the address words of the entry's reflexives keep their
            // values.
            if (found != firstAt.end()) found->second->count = 0;
            zeroWord(*stream, length, at);
        }
        platform::yield();
    }

    const int32_t decal = reader.header->decal_reflexive->offset;
    for (std::size_t i = 0; i < data.reflexives.size(); ++i) {
        if (data.reflexives[i] && data.reflexives[i]->offset == decal) {
            // Erasing shifts the later elements, so the loop stops at once and removes at most one
            // record.
            data.reflexives.erase(data.reflexives.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        platform::yield();
    }
    // The words are zeroed even when no record matched the decal offset.
    zeroWord(*stream, length, decal);
    zeroWord(*stream, length, sbsp::add(decal, 4));
    stream->close();
}

}  // namespace sbsp_replacement
}  // namespace H1
