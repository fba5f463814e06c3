// The editing operations on a fuzzed map: up to four edits (the dependency
// closure, renaming, removal, reordering with and without garbage
// collection), each held to its rules, then a rebuild on the writer thread.
// A rebuilt map must re-read and re-expand with every tag and the same
// reflexives, dependencies and lone IDs, its unresolved references empty; a
// failed rebuild leaves no file and shows its error. A refused edit changes
// nothing and shows its message where it has one.
//
// Input: a flag byte (bit 0: also rebuild the re-read map and compare the
// bytes), four edits of three bytes (operation, tag, argument), then the map.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "edit_checks.h"
#include "fuzz_support.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "write/map_writer.h"

namespace {

// Three bytes are read for each edit after the flag byte, so the map begins after 1 + 4 * 3 = 13
// bytes. Changing this number shifts every existing input.
constexpr int kEdits = 4;
// Count is the divisor that turns an input byte into an edit, so it must stay last: with six
// values before it, byte 7 gives 7 % 6 = 1, Closure. A new entry changes what existing inputs do.
enum class Edit : uint8_t { None, Closure, Rename, Remove, Reorder, ReorderCollecting, Count };

// These four texts are compared whole with the newest error shown, so they must match the map
// code's messages to the letter.
const std::string kScenarioRefused = "Error: Cannot delete this SCNR tag";
const std::string kBspRefused = "Error: Cannot delete this SBSP tag";
const std::string kNameTaken = "Error: Another tag of this class already has this name";
const std::string kNameReserved = "Error: \"nulled out\" names no tag: empty references carry it";

struct Step {
    Edit edit;
    uint8_t tag;
    uint8_t argument;
};

// 0xFF is -1; other values run over the tags and one place past the end.
int32_t tagIndex(uint8_t value, size_t tagCount) {
    if (value == 0xFF) return -1;
    // With 10 tags the divisor is 11: byte 10 gives the place past the end and byte 11 gives tag
    // 0. The added one also keeps the divisor from being zero when the map has no tags.
    return static_cast<int32_t>(value % (tagCount + 1));
}

bool valid(const H1::Map& map, int32_t index) { return index >= 0 && static_cast<size_t>(index) < map.tags.size(); }

// Gives an empty string when no error has been shown. Callers also compare the number of errors,
// since an earlier edit may have left the same text as the newest one.
std::string lastError(platform::ScriptedUi& ui) {
    const auto shown = ui.dialogExplanations();
    return shown.empty() ? std::string() : shown.back();
}

// The position a reference leads to when the map is written; -1 for none.
int32_t resolve(const H1::Map& map, const H1::tag_reference& record) {
    // The class is cut to four characters before the key is built. An entry that points outside
    // the tags counts as leading nowhere.
    const auto found = map.tagClassNameTable.find(H1::Map::classNameKey(record.tag_class.substr(0, 4), record.tag_name));
    return found != map.tagClassNameTable.end() && valid(map, found->second) ? found->second : -1;
}

// The closure holds no value twice, and with every expanded tag in it every
// tag that the tag's records lead to (records of structure BSPs aside).
void closure(H1::Map& map, int32_t index, uint8_t argument) {
    std::vector<int32_t> list;
    // Bit 0 puts the start tag itself in the list and bit 1 adds a position taken from the upper
    // six bits. Argument 14 sets only bit 1 and gives 14 >> 2 = 3, so tag 3 if the map has that
    // many. The shifted value is at most 63, so it cannot become -1 here.
    if (argument & 1) list.push_back(index);
    if (argument & 2) list.push_back(tagIndex(static_cast<uint8_t>(argument >> 2), map.tags.size()));
    // Kept apart because the call works on list itself; this copy shows later what was there
    // before the walk.
    const std::vector<int32_t> given = list;
    const size_t tagCount = map.tags.size();
    const auto& result = map.recursive_tags(index, list);
    fuzz::require(&result == &list, "the closure is not the list it was given");
    fuzz::require(map.tags.size() == tagCount, "the closure changed the tags");
    if (!valid(map, index)) {
        fuzz::require(list == given, "the closure of no tag changed its list");
        return;
    }
    const H1::Meta& start = *map.tags[static_cast<size_t>(index)];
    if (!start.expanded && start.CE_flag == 1) {
        fuzz::require(list == given, "the closure of a tag outside the map changed its list");
        return;
    }
    // A set drops repeated values, so a size smaller than the list's reveals a duplicate.
    std::unordered_set<int32_t> members(list.begin(), list.end());
    fuzz::require(members.size() == list.size(), "the closure holds a tag twice");
    for (const int32_t value : given) fuzz::require(members.count(value) != 0, "the closure lost a value it was given");
    // The tag itself and every tag the walk added are followed; the values it
    // was given are not descended into.
    const std::unordered_set<int32_t> known(given.begin(), given.end());
    // The start tag is followed even when it was among the given values. It may then appear here
    // twice, which only repeats its checks.
    std::vector<int32_t> visit{index};
    for (const int32_t value : list)
        if (valid(map, value) && known.count(value) == 0) visit.push_back(value);
    for (const int32_t value : visit) {
        const H1::Meta& tag = *map.tags[static_cast<size_t>(value)];
        if (!tag.expanded) continue;
        for (const auto* records : {&tag.data->dependencies, &tag.data->loneIDs})
            for (const auto& record : *records) {
                if (record->tag_class.substr(0, 4) == "psbs") continue;
                const int32_t target = resolve(map, *record);
                // A record that leads to no tag gives -1 and asks nothing of the closure.
                fuzz::require(target < 0 || members.count(target) != 0, "the closure misses a referenced tag");
            }
    }
}

// Needs a valid index, and so at least one tag. The lowest three bits of the argument choose the
// kind of name and the higher bits vary it. The names cover clashes, no change at all, the
// reserved name, an empty one, stray backslashes and great length.
std::string newName(const H1::Map& map, int32_t index, uint8_t argument) {
    const std::string& old = map.tags[static_cast<size_t>(index)]->name;
    switch (argument % 8) {
        // Argument 16 gives 16 / 8 = 2, the name of tag 2 when there are more than two tags. This
        // may also turn out to be the tag's own name.
        case 0: return map.tags[(argument / 8) % map.tags.size()]->name;  // another tag's name
        case 1: return old + "+";
        case 2: return old;
        case 3: return "fuzz\\renamed\\tag" + std::to_string(argument);
        // Argument 12 has bit 3 set and gives the reserved name; argument 4 gives an empty one.
        case 4: return (argument & 8) != 0 ? std::string(H1::tag_reference::kNulledOut) : std::string();
        case 5: return old + "\\";
        // The arguments that reach this case run from 6 to 254, so the names are 206 to 454
        // characters long.
        case 6: return std::string(200 + argument, 'n');
        default: return "\\" + old;
    }
}

// Works out from the tables whether the renaming must be refused, performs it, then compares the
// result with that forecast. Everything that depends on the old name has to be gathered before
// change_name runs.
void rename(platform::ScriptedUi& ui, H1::Map& map, int32_t index, uint8_t argument) {
    if (!valid(map, index)) {
        const auto before = fuzz::MapState::of(map);
        map.change_name(index, "fuzz\\nowhere");
        fuzz::require(fuzz::MapState::of(map) == before, "renaming no tag changed the map");
        return;
    }
    const H1::MetaPtr tag = map.tags[static_cast<size_t>(index)];
    const std::string name = newName(map, index, argument);
    const std::string oldKey = H1::Map::classNameKey(tag->class1, tag->name);
    const std::string newKey = H1::Map::classNameKey(tag->class1, name);
    const auto taken = map.tagClassNameTable.find(newKey);
    // Giving a tag the name it already has counts as neither reserved nor taken, even if that name
    // is the reserved one or another tag shares it.
    const bool reserved = name != tag->name && name == H1::tag_reference::kNulledOut;
    const bool refused = name != tag->name && taken != map.tagClassNameTable.end() && taken->second != index;
    const auto before = fuzz::MapState::of(map);
    const size_t errors = ui.dialogExplanations().size();
    // The records of expanded tags that name the tag by its key.
    std::vector<H1::tag_referencePtr> naming;
    // The records themselves are kept, because after the renaming they can no longer be found by
    // the old name.
    for (const auto& other : map.tags) {
        if (!other->expanded) continue;
        for (const auto* records : {&other->data->dependencies, &other->data->loneIDs})
            for (const auto& record : *records)
                if (record->tag_name == tag->name && record->tag_class.substr(0, 4) == tag->class1) naming.push_back(record);
    }
    map.change_name(index, name);
    fuzz::require(ui.openWindowCount() == 0, "the renaming left its window open");
    // Tested before the taken name: if another tag already bears the reserved name both conditions
    // hold, and this is the message expected.
    if (reserved) {
        fuzz::require(lastError(ui) == kNameReserved && ui.dialogExplanations().size() == errors + 1,
                      "the name of empty references was not refused with its message");
        fuzz::require(fuzz::MapState::of(map) == before, "a refused renaming changed the map");
        return;
    }
    if (refused) {
        fuzz::require(lastError(ui) == kNameTaken && ui.dialogExplanations().size() == errors + 1,
                      "a name another tag bears was not refused with its message");
        fuzz::require(fuzz::MapState::of(map) == before, "a refused renaming changed the map");
        return;
    }
    fuzz::require(ui.dialogExplanations().size() == errors, "a renaming showed an error");
    fuzz::require(tag->name == name, "the renamed tag does not bear its new name");
    fuzz::require(map.tags == before.tags, "the renaming moved tags");
    const auto found = map.tagClassNameTable.find(newKey);
    // When tags 3 and 7 share a class and name, the table leads to only one of them, say 7.
    // References by that name then belong to 7, so renaming 3 ends here, with neither the new key
    // nor the records checked.
    const bool oldKeyHeld = before.keys.count(oldKey) != 0 && before.keys.at(oldKey) == index;
    if (!oldKeyHeld) return;
    fuzz::require(found != map.tagClassNameTable.end() && found->second == index,
                  "the new name does not lead to the renamed tag");
    for (const auto& record : naming) fuzz::require(record->tag_name == name, "a reference did not follow the renaming");
}

// Forecasts the removal's result and message from the map as it stands, then holds remove_tag to
// both.
void remove(platform::ScriptedUi& ui, H1::Map& map, int32_t index) {
    const auto before = fuzz::MapState::of(map);
    const size_t errors = ui.dialogExplanations().size();
    // The outcome the rules give, decided from the map as it stands.
    std::string refusal;
    // These two refusals have no message, so refusal stays empty and the check further down
    // demands that no error was shown.
    bool refused = !map.expanded || !valid(map, index);
    // Looked at before the BSP records, so a tag that is both the scenario and a listed BSP must
    // be refused with the scenario's message. A base_scnr of -1 cannot match, as the index is
    // known to be valid here.
    if (!refused && index == map.base_scnr) {
        refused = true;
        refusal = kScenarioRefused;
    }
    if (!refused) {
        for (const auto& record : map.bsp_data) {
            // BSP records name their tag by ID, so the table is needed to get its position. An ID
            // the table lacks protects no tag.
            const auto found = map.tagIDTable.find(record->tagID);
            if (found != map.tagIDTable.end() && found->second == index) {
                refused = true;
                refusal = kBspRefused;
                break;
            }
        }
    }
    // Both tags are held as objects because positions may shift. If the scenario moves from 5 to 4
    // when tag 2 goes, base_scnr must follow it to the same object.
    const H1::MetaPtr removed = valid(map, index) ? map.tags[static_cast<size_t>(index)] : nullptr;
    const H1::MetaPtr scenario = valid(map, map.base_scnr) ? map.tags[static_cast<size_t>(map.base_scnr)] : nullptr;

    const bool ok = map.remove_tag(index);
    // Fails both ways: for a removal that had to be refused and for a refusal that no rule calls
    // for.
    fuzz::require(ok == !refused, "the removal's result is not the one its rules give");
    if (!ok) {
        fuzz::require(fuzz::MapState::of(map) == before, "a refused removal changed the map");
        if (refusal.empty()) {
            fuzz::require(ui.dialogExplanations().size() == errors, "a silent refusal showed an error");
        } else {
            fuzz::require(lastError(ui) == refusal && ui.dialogExplanations().size() == errors + 1,
                          "a refused removal did not show its message");
        }
        return;
    }
    fuzz::require(ui.dialogExplanations().size() == errors, "a removal showed an error");
    fuzz::require(map.tags.size() + 1 == before.tags.size(), "the removal did not take one tag out");
    fuzz::require(std::find(map.tags.begin(), map.tags.end(), removed) == map.tags.end(), "the removed tag is still there");
    if (scenario) fuzz::require(map.tags[static_cast<size_t>(map.base_scnr)] == scenario, "base_scnr lost the scenario");
    fuzz::requireRebuiltTables(map, "a removal");
    // References to it are empty unless another tag bears its class and name.
    if (map.tagClassNameTable.count(H1::Map::classNameKey(removed->class1, removed->name)) == 0) {
        // No tag is skipped for being unexpanded, unlike in rename: a removal gets this far only
        // when the map was marked expanded.
        for (const auto& tag : map.tags)
            for (const auto* records : {&tag->data->dependencies, &tag->data->loneIDs})
                for (const auto& record : *records)
                    fuzz::require(!(record->tag_name == removed->name && record->tag_class.substr(0, 4) == removed->class1),
                                  "a reference still names the removed tag");
    }
}

void reorder(H1::Map& map, bool collect) {
    const auto before = fuzz::MapState::of(map);
    const H1::MetaPtr scenario = valid(map, map.base_scnr) ? map.tags[static_cast<size_t>(map.base_scnr)] : nullptr;
    // Noted before the call, while the tag IDs still lead to the old positions. A BSP record whose
    // ID finds no tag is passed over.
    std::vector<H1::MetaPtr> bsps;
    for (const auto& record : map.bsp_data) {
        const auto found = map.tagIDTable.find(record->tagID);
        if (found != map.tagIDTable.end() && valid(map, found->second)) bsps.push_back(map.tags[static_cast<size_t>(found->second)]);
    }
    map.reorder_tags(collect);

    // Tags are compared by address, so a copy with equal contents would count as a new tag.
    std::unordered_set<H1::Meta*> now, then;
    for (const auto& tag : map.tags) now.insert(tag.get());
    for (const auto& tag : before.tags) then.insert(tag.get());
    fuzz::require(now.size() == map.tags.size(), "the reordering holds a tag twice");
    for (H1::Meta* tag : now) fuzz::require(then.count(tag) != 0, "the reordering made a tag");
    // With no tag held twice and none made, an equal count proves that the result is the old tags
    // in some order. A collecting run may drop tags, though not the scenario or the BSPs noted
    // above.
    if (!collect) fuzz::require(map.tags.size() == before.tags.size(), "a reordering without collection dropped tags");
    if (scenario) fuzz::require(map.base_scnr == 0 && map.tags[0] == scenario, "the scenario is not first");
    for (const auto& bsp : bsps) fuzz::require(now.count(bsp.get()) != 0, "the reordering dropped a placed BSP");
    fuzz::requireRebuiltTables(map, collect ? "a collecting reordering" : "a reordering");
}

void apply(platform::ScriptedUi& ui, H1::Map& map, const Step& step) {
    // Worked out for each step from the current number of tags, so one byte can mean different
    // tags: 5 is past the end of 5 tags, but after a removal it is 5 % 5 = 0.
    const int32_t index = tagIndex(step.tag, map.tags.size());
    switch (step.edit) {
        case Edit::Closure: closure(map, index, step.argument); break;
        case Edit::Rename: rename(ui, map, index, step.argument); break;
        case Edit::Remove: remove(ui, map, index); break;
        case Edit::Reorder: reorder(map, false); break;
        case Edit::ReorderCollecting: reorder(map, true); break;
        default: break;
    }
    // Asked after every step, including one that did nothing, so that a window left open is blamed
    // on the edit that opened it.
    fuzz::require(ui.openWindowCount() == 0, "an edit left a window open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const uint8_t flags = head.u8();
    Step steps[kEdits];
    // The three bytes are read in this fixed order for all steps before the map is touched.
    for (Step& step : steps) {
        step.edit = static_cast<Edit>(head.u8() % static_cast<uint8_t>(Edit::Count));
        step.tag = head.u8();
        step.argument = head.u8();
    }

    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at
    const auto input = fuzz::writeInput("in.map", data, size);
    const auto output = fuzz::item("out.map");
    {
        // The map and writer pointers end with this block, so they are released before the input
        // file is looked at again.
        auto map = std::make_shared<H1::Map>();
        // Bytes that do not read as a map are no finding, and the run ends before any edit.
        if (!map->read(input)) return 0;
        // The result is not needed: a map that is not fully expanded is edited too, and remove
        // then expects a silent refusal.
        fuzz::expandAll(*map);
        for (const Step& step : steps) apply(*ui, *map, step);
        // Edits work in memory, so the input must still be the only file before the rebuild
        // starts.
        fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map"}, "an edit wrote a file");

        // Refused edits may already have shown errors, so a failed rebuild is judged by exactly
        // one more than this count.
        const size_t errors = ui->dialogExplanations().size();
        auto writer = std::make_shared<H1::map_writer>();
        writer->init(map, output, false);
        writer->Run();
        // The outcome, the windows and the files are examined only after the pending work has run
        // out.
        fuzz::runUntilIdle();
        fuzz::require(ui->openWindowCount() == 0, "the rebuild left its window open");
        if (writer->succeeded) {
            // The whole list is compared, so this also fails if an edit showed a message box
            // earlier in the run.
            fuzz::require(ui->messageBoxes() == std::vector<std::string>{H1::map_writer::kSuccessMessage},
                          "a rebuild did not report its success");
            fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map", "out.map"},
                          "the rebuild left a temporary file behind");
            fuzz::requireWorkingRebuild(output, *map, (flags & 1) != 0);
        } else {
            // A rebuild may fail on a fuzzed map. It must then leave no output, whole or partial,
            // and add its own error as the newest.
            fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map"}, "a failed rebuild left output behind");
            fuzz::require(ui->dialogExplanations().size() == errors + 1 &&
                              lastError(*ui) == H1::map_writer::kFailureMessage,
                          "a failed rebuild did not show its error");
        }
    }
    fuzz::require(input->length() == static_cast<int64_t>(size), "an edit or the rebuild changed the input file");
    fuzz::clearWorkDir({"in.map"});
    return 0;
}
