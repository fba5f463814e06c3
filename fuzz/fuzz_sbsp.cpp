// Structure-BSP replacement: a BSP of a fuzzed map (as read, or made by hand
// from its bytes with another version and size) replaces a BSP of the same
// map or of a sound fixture map, alone or as a pack with the tags it brings
// along, the ui answering the implied-reference question and the import's
// version question; then the map is rebuilt, and the rebuilt map must re-read
// and re-expand with every tag's reflexives, dependencies and lone IDs. (When
// the new BSP comes from a map with other tag classes, the rebuilt map's scan
// knows other class words than the one that found the copied records; its
// re-read is then only required to read back.)
//
// The structure-BSP reader is checked on the new BSP's bytes against a plain
// reading of the layout (words outside the bytes read as zeros); each result
// of the replacement is held to its rules: a refusal changes nothing (with the
// version error where it has one), a replacement puts the copy in place with
// its ID, size and base, "Remove References" zeroes exactly the implied
// references' words, and every imported tag is reachable by its name.
//
// Input: five parameter bytes, then the map.
//   0: flags: 1 the pack form, 2 skip_existing, 4 a hand-made BSP, 8 a sound
//      fixture map as the target, 0x10 the pack's BSP unexpanded, 0x20 the
//      pack holds the BSP's closure (else the tags of byte 4), 0x40 the
//      rebuilt map is rebuilt again and compared byte for byte
//   1: answers: bits 0-1 the implied-reference question (Continue, Remove
//      References, Cancel, Continue), bits 2-3 the version question; the hand-
//      made BSP's version (bits 4-5: 0, 5, 6, 7) and size (bits 6-7: as its
//      bytes, 4 less, 4 more, 256 more)
//   2: the BSP replaced (bit 7 clear: the n-th BSP of the target; set: any
//      position, one past the end and -1 included)
//   3: the new BSP (the n-th BSP of the fuzzed map)
//   4: the pack's further tags: bits 0-6 the first seven other tags of the
//      fuzzed map, bit 7 also one more BSP (a pack that is refused)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "edit/meta_pack.h"
#include "edit/sbsp_class_ex.h"
#include "edit_checks.h"
#include "fuzz_support.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"

namespace {

constexpr const char* kBsp = "psbs";
const std::string kIncompatible = "Error: this BSP is incompatible with the target map";
const std::string kQuestion = "Warning: This SBSP tag has implied references";

const std::vector<uint8_t>& fixtureBytes() {
    static const std::vector<uint8_t> bytes =
        fixture::realisticMap({.kind = fixture::MapKind::Pc, .bsp_count = 3}).bytes.vec();
    return bytes;
}

const platform::FolderItemPtr& fixtureFile() {
    static const platform::FolderItemPtr file = fuzz::writeInput("target.map", fixtureBytes());
    return file;
}

std::vector<int32_t> positionsOf(const H1::Map& map, bool bsp) {
    std::vector<int32_t> result;
    for (size_t i = 0; i < map.tags.size(); ++i)
        if ((map.tags[i]->class1 == kBsp) == bsp) result.push_back(static_cast<int32_t>(i));
    return result;
}

// A little-endian word of the bytes at a 32-bit position; bytes outside read as 0.
uint32_t wordAt(const std::vector<uint8_t>& bytes, int32_t at) {
    uint32_t word = 0;
    for (int b = 3; b >= 0; --b) {
        const int64_t p = static_cast<int64_t>(at) + b;
        word = word << 8 | (p >= 0 && p < static_cast<int64_t>(bytes.size()) ? bytes[static_cast<size_t>(p)] : 0);
    }
    return word;
}

int32_t plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

void requireReflexive(const H1::reflexivePtr& r, const std::vector<uint8_t>& bytes, int32_t at, int32_t magic) {
    fuzz::require(r && r->offset == at, "the BSP reader recorded a reflexive at the wrong place");
    fuzz::require(r->count == static_cast<int32_t>(wordAt(bytes, at)), "the BSP reader misread a count");
    fuzz::require(r->translation == static_cast<int32_t>(wordAt(bytes, plus(at, 4)) - static_cast<uint32_t>(magic)),
                  "the BSP reader misread an address");
}

// The reader against a plain reading of the start record, the header's two
// reflexives and the DOBC entries that start inside the bytes.
SBSP_class_EX readBsp(const platform::MemoryBlockPtr& bin, int32_t magic) {
    const std::vector<uint8_t> before = bin->bytes();
    SBSP_class_EX reader(bin, magic);
    reader.read();
    fuzz::require(bin->bytes() == before, "the BSP reader changed the bytes");
    const int32_t header = static_cast<int32_t>(wordAt(before, 0) - static_cast<uint32_t>(magic));
    fuzz::require(reader.start->header_offset == header, "the BSP reader misread the header address");
    fuzz::require(reader.header->position == header, "the BSP reader placed the header wrongly");
    requireReflexive(reader.header->DOBC_reflexive, before, plus(header, 588), magic);
    requireReflexive(reader.header->decal_reflexive, before, plus(header, 600), magic);
    const int64_t table = reader.header->DOBC_reflexive->translation;
    const int64_t count = reader.header->DOBC_reflexive->count;
    const int64_t length = static_cast<int64_t>(before.size());
    int64_t entries = 0;
    if (count > 0 && table >= 0 && table < length) entries = std::min(count, (length - table + 99) / 100);
    fuzz::require(static_cast<int64_t>(reader.dobc_refs.size()) == entries, "the BSP reader read the wrong DOBC entries");
    for (size_t e = 0; e < reader.dobc_refs.size(); ++e) {
        const SBSP_DOBC_data& entry = *reader.dobc_refs[e];
        const auto start = static_cast<int32_t>(table + 100 * static_cast<int64_t>(e));
        fuzz::require(entry.position == start, "the BSP reader placed a DOBC entry wrongly");
        const H1::reflexivePtr* slots[] = {&entry.unknown_reflexive_1, &entry.unknown_reflexive_2,
                                           &entry.unknown_reflexive_3, &entry.unknown_reflexive_4};
        for (int n = 0; n < 4; ++n) requireReflexive(*slots[n], before, start + 12 * n, magic);
    }
    return reader;
}

// The new BSP's bytes after "Remove References": the count word of every DOBC
// entry reflexive and the decal count and address words zero where they lie
// wholly inside the bytes, everything else as it was.
std::vector<uint8_t> withoutImpliedReferences(std::vector<uint8_t> bytes, const SBSP_class_EX& reader) {
    const auto zero = [&](int32_t at) {
        if (at < 0 || static_cast<int64_t>(at) + 4 > static_cast<int64_t>(bytes.size())) return;
        std::fill_n(bytes.begin() + at, 4, 0);
    };
    for (const auto& entry : reader.dobc_refs)
        for (const auto* r : {&entry->unknown_reflexive_1, &entry->unknown_reflexive_2, &entry->unknown_reflexive_3,
                              &entry->unknown_reflexive_4})
            zero((*r)->offset);
    zero(reader.header->decal_reflexive->offset);
    zero(plus(reader.header->decal_reflexive->offset, 4));
    return bytes;
}

// A BSP made by hand from one read from a map: its bytes and records, another
// version and size.
H1::MetaPtr handMade(const H1::Meta& from, uint8_t answers) {
    auto meta = std::make_shared<H1::Meta>();
    meta->class1 = kBsp;
    meta->class2 = from.class2;
    meta->class3 = from.class3;
    meta->name = "levels\\fuzz\\hand_bsp";
    meta->tagID = 0xABCD0001u;
    meta->expanded = from.expanded;
    const int32_t versions[] = {0, 5, 6, 7};
    meta->map_version = versions[(answers >> 4) & 3];
    meta->magic = 1234;
    meta->data->bin->bytes() = from.data->bin->bytes();
    const int32_t deltas[] = {0, -4, 4, 256};
    meta->data->size = std::max(0, static_cast<int32_t>(from.data->bin->size()) + deltas[answers >> 6]);
    meta->data->reflexives = from.data->reflexives;
    meta->data->dependencies = from.data->dependencies;
    meta->data->loneIDs = from.data->loneIDs;
    return meta;
}

platform::DialogButton answer(uint8_t bits) {
    const platform::DialogButton buttons[] = {platform::DialogButton::Action, platform::DialogButton::Alternate,
                                              platform::DialogButton::Cancel, platform::DialogButton::Action};
    return buttons[bits & 3];
}

bool isDemo(int32_t version) { return version == 6; }

// The two maps' scans know the same class words.
bool sameClasses(const H1::Map& a, const H1::Map& b) {
    if (a.cTagTypes.size() != b.cTagTypes.size()) return false;
    bool same = true;
    a.cTagTypes.forEach([&](const std::string& code, const std::string&) {
        if (b.cTagTypes.count(code) == 0) same = false;
    });
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const uint8_t flags = head.u8();
    const uint8_t answers = head.u8();
    const uint8_t replacedChoice = head.u8();
    const uint8_t newChoice = head.u8();
    const uint8_t packChoice = head.u8();
    const bool packForm = (flags & 0x01) != 0;
    const bool skipExisting = (flags & 0x02) != 0;
    const bool fixtureTarget = (flags & 0x08) != 0;

    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at
    const platform::FolderItemPtr& fixtureMap = fixtureFile();
    const auto input = fuzz::writeInput("in.map", data, size);
    const platform::FolderItemPtr target = fixtureTarget ? fixtureMap : input;
    const auto output = fuzz::item("out.map");
    {
        // The BSP and the tags it brings along come from the fuzzed map.
        H1::Map source;
        if (!source.read(input)) return 0;
        const std::vector<int32_t> sourceBsps = positionsOf(source, true);
        if (sourceBsps.empty()) return 0;
        const auto sourceStream = platform::BinaryStream::open(*input, false);
        if (!sourceStream) return 0;
        const int32_t newIndex = sourceBsps[newChoice % sourceBsps.size()];
        source.expandTag(newIndex, true, *sourceStream);
        H1::MetaPtr bsp = source.tags[static_cast<size_t>(newIndex)];
        if (!bsp->expanded) return 0;
        if ((flags & 0x04) != 0) bsp = handMade(*bsp, answers);

        auto pack = std::make_shared<H1::Meta_Pack>();
        pack->main_class = kBsp;
        if (packForm) {
            pack->metas.push_back(bsp);
            if ((flags & 0x10) != 0) {
                auto unexpanded = std::make_shared<H1::Meta>();
                unexpanded->class1 = kBsp;
                unexpanded->name = bsp->name;
                unexpanded->map_version = bsp->map_version;
                pack->metas[0] = unexpanded;
            }
            std::vector<int32_t> others;
            if ((flags & 0x20) != 0) {
                std::vector<int32_t> closure{newIndex};
                source.recursive_tags(newIndex, closure);
                for (const int32_t i : closure)
                    if (i != newIndex && source.tags[static_cast<size_t>(i)]->class1 != kBsp) others.push_back(i);
            } else {
                const std::vector<int32_t> plain = positionsOf(source, false);
                for (size_t k = 0; k < plain.size() && k < 7; ++k)
                    if (packChoice & (1u << k)) others.push_back(plain[k]);
            }
            if ((packChoice & 0x80) != 0 && sourceBsps.size() > 1)
                others.push_back(sourceBsps[(newChoice + 1) % sourceBsps.size()]);
            for (const int32_t i : others) {
                source.expandTag(i, true, *sourceStream);
                pack->metas.push_back(source.tags[static_cast<size_t>(i)]);
            }
        }

        // The map whose BSP is replaced.
        H1::Map map;
        if (!map.read(target)) return 0;
        fuzz::expandAll(map);
        const std::vector<int32_t> mapBsps = positionsOf(map, true);
        int32_t index;
        if ((replacedChoice & 0x80) == 0 && !mapBsps.empty()) {
            index = mapBsps[replacedChoice % mapBsps.size()];
        } else {
            const uint8_t raw = replacedChoice & 0x7F;
            index = raw == 0x7F ? -1 : static_cast<int32_t>(raw % (map.tags.size() + 1));
        }

        // What the rules decide before anything changes.
        const H1::MetaPtr& given = packForm ? pack->metas[0] : bsp;
        const bool indexIsBsp = map.expanded && index >= 0 && static_cast<size_t>(index) < map.tags.size() &&
                                map.tags[static_cast<size_t>(index)]->class1 == kBsp;
        bool packValid = given->class1 == kBsp && given->expanded;
        if (packForm)
            for (size_t j = 1; j < pack->metas.size(); ++j) packValid = packValid && pack->metas[j]->class1 != kBsp;
        H1::bsp_scenario_data* record = nullptr;
        if (indexIsBsp)
            for (const auto& r : map.bsp_data)
                if (!record && r->tagID == map.tags[static_cast<size_t>(index)]->tagID) record = r.get();
        const bool compatible = isDemo(given->map_version) == isDemo(map.Header->version);
        const bool replaces = indexIsBsp && packValid && record && compatible;
        const std::vector<uint8_t> newBytes = given->data->bin->bytes();
        const int32_t newSize = given->data->size;
        const uint32_t base = isDemo(given->map_version) ? 0x4D610000u : 0x41B40000u;
        const int32_t magic = static_cast<int32_t>(base - static_cast<uint32_t>(newSize));
        const uint32_t replacedID = indexIsBsp ? map.tags[static_cast<size_t>(index)]->tagID : 0;
        const auto before = fuzz::MapState::of(map);

        ui->dialogAnswers = {answer(answers), answer(answers >> 2)};
        ui->openAnswers = {input, input};
        const bool ok = packForm ? map.replaceSBSP(index, pack, skipExisting) : map.replaceSBSP(index, bsp);
        fuzz::require(ui->openWindowCount() == 0, "the replacement left a window open");

        if (!replaces) {
            fuzz::require(!ok, "a replacement its rules refuse succeeded");
            fuzz::require(fuzz::MapState::of(map) == before, "a refused replacement changed the map");
            const bool versionError = indexIsBsp && packValid && record && !compatible;
            fuzz::require(ui->dialogExplanations() ==
                              (versionError ? std::vector<std::string>{kIncompatible} : std::vector<std::string>{}),
                          "a refused replacement did not show exactly its message");
        } else {
            const H1::MetaPtr& copy = map.tags[static_cast<size_t>(index)];
            fuzz::require(copy != given && copy->class1 == kBsp, "the copy is not in place");
            fuzz::require(copy->tagID == replacedID, "the copy did not take the replaced tag's ID");
            fuzz::require(record->size == newSize && copy->data->size == newSize, "the BSP record's size is not the new BSP's");
            fuzz::require(record->magic == magic, "the BSP record's base is not the new BSP's");
            if (packForm) fuzz::require(copy->magic == magic, "the pack's BSP does not carry its base");
            fuzz::require(given->data->bin->bytes() == newBytes, "the replacement changed the given BSP's bytes");
            fuzz::require(map.tagClassNameTable.count(H1::Map::classNameKey(kBsp, copy->name)) != 0,
                          "the new BSP's name leads nowhere");

            const SBSP_class_EX reader = readBsp(given->data->bin, magic);
            const bool implied = !reader.dobc_refs.empty() || reader.header->decal_reflexive->count > 0;
            const auto asked = ui->ofKind(platform::UiEvent::Kind::MessageDialog);
            fuzz::require(implied == (!asked.empty() && asked.front().text == kQuestion),
                          "the implied-reference question was not asked exactly when the BSP has implied references");
            const auto reply = implied ? answer(answers) : platform::DialogButton::Action;
            if (reply == platform::DialogButton::Cancel)
                fuzz::require(!ok && map.tags.size() == before.tags.size(), "a cancel went on");
            if (!packForm) fuzz::require(ok == (reply != platform::DialogButton::Cancel), "the single form's result is wrong");
            const bool removed = implied && reply == platform::DialogButton::Alternate;
            fuzz::require(copy->data->bin->bytes() == (removed ? withoutImpliedReferences(newBytes, reader) : newBytes),
                          "the new BSP's bytes are not the given ones less exactly the implied references");
            // Every imported tag is reachable by its class and name.
            for (size_t i = before.tags.size(); i < map.tags.size(); ++i) {
                const auto found = map.tagClassNameTable.find(H1::Map::classNameKey(map.tags[i]->class1, map.tags[i]->name));
                fuzz::require(found != map.tagClassNameTable.end() && found->second == static_cast<int32_t>(i),
                              "an imported tag is not reachable by its name");
            }
        }

        if (map.expanded) {
            if (map.write(output, nullptr)) {
                fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map", "out.map", "target.map"},
                              "the rebuild left a temporary file behind");
                if (sameClasses(source, map)) {
                    fuzz::requireWorkingRebuild(output, map, (flags & 0x40) != 0);
                } else {
                    H1::Map again;
                    fuzz::require(again.read(output), "a rebuilt map does not read back");
                }
            } else {
                fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map", "target.map"},
                              "a failed rebuild left output behind");
            }
        }
    }
    fuzz::require(input->length() == static_cast<int64_t>(size), "the replacement changed its input file");
    fuzz::require(fixtureMap->length() == static_cast<int64_t>(fixtureBytes().size()),
                  "the replacement changed the fixture map's file");
    fuzz::clearWorkDir({"in.map", "target.map"});
    return 0;
}
