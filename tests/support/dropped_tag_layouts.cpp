/*
 * Lists tag orders for maps with a dropped tag and builds a map for each order on request. In a
 * row, S is the scenario, B a BSP, R the user of the dropped tag, D the dropped tag and f a
 * filler; the position of a letter is the tag's index. buildLayout first filters the row and notes
 * the indexes, then adds the tags in the same order, and finally attaches the references between
 * them.
 */
#include "dropped_tag_layouts.h"

#include "map/meta.h"

namespace fixture {

namespace {

constexpr uint32_t kBspMagic = 0x82A00000u;
constexpr uint32_t kScenarioFirstFiller = 0x30;  // the dependency on R at 0x20, then one per f

// Every row of `base` with D inserted at each place, first to last.
void insertDropped(std::vector<DroppedTagLayout>& rows, const std::string& base) {
    // `<=` puts D behind the last letter as well, so a base of three letters gives four rows:
    // DSBR, SDBR, SBDR and SBRD.
    for (size_t at = 0; at <= base.size(); ++at) {
        std::string row = base;
        row.insert(at, "D");
        // Counts the rows of all bases so far, so stretch and magic shift vary from row to row:
        // row 8, DBRS, gets 8 % 3 = 2 and 0x100 * (8 % 7) = 0x100.
        const auto k = static_cast<uint32_t>(rows.size());
        rows.push_back({row, static_cast<int>(k % 3), 0x100u * (k % 7)});
    }
}

}  // namespace

const std::vector<DroppedTagLayout>& droppedTagLayouts() {
    static const std::vector<DroppedTagLayout> rows = [] {
        std::vector<DroppedTagLayout> r;
        for (const char* base : {"SBR", "RSB", "BRS", "SRfB", "fSBR", "RfSB", "SBRff", "fSfRB", "BfRSf"}) insertDropped(r, base);
        return r;
    }();
    return rows;
}

std::string layoutName(const DroppedTagLayout& layout) { return layout.row + "_" + std::to_string(layout.stretch); }

LayoutMap buildLayout(const DroppedTagLayout& layout, const LayoutOptions& options) {
    // The row as it is built: D and R only when the map holds them.
    std::string row;
    for (const char c : layout.row) {
        // Leaving a letter out moves the later tags down: in SBDR the user has index 3, but 2 once
        // D is gone.
        if ((c == 'D' && !options.dropped) || (c == 'R' && !options.user)) continue;
        row += c;
    }
    LayoutMap result;
    std::vector<int> fillers;
    // All indexes are needed before the first tag is added, because the scenario names its BSP by
    // index and may stand before it.
    for (size_t i = 0; i < row.size(); ++i) {
        const int index = static_cast<int>(i);
        switch (row[i]) {
            case 'S': result.scenario = index; break;
            case 'B': result.bsp = index; break;
            case 'R': result.user = index; break;
            case 'D': result.dropped = index; break;
            default: fillers.push_back(index); break;
        }
    }

    const int stretch = layout.stretch;
    MapBuilder b;
    if (options.shiftedMagic) b.index().magic = defaultMagic(b.kind()) + layout.magicShift;
    int filler = 0;
    for (const char c : row) {
        switch (c) {
            case 'S':
                b.addScenario(kLayoutScenario, {BspRecordSpec{result.bsp, {}, {}}}, 0x40 * static_cast<uint32_t>(stretch));
                break;
            case 'B':
                b.addBsp("levels\\lay\\lay_bsp", Bytes(64), kBspMagic);
                break;
            case 'R':
                b.addTag(TagSpec{.class1 = "vnes", .name = kLayoutUser, .meta = Bytes(0x40)});
                break;
            case 'D': {
                // The stretch lengthens names and metas, so tags of the same order land at
                // different places.
                const std::string name = "effects\\lay\\dropped" + std::string(static_cast<size_t>(5 * stretch), 'd');
                if (options.droppedIsBsp) {
                    b.addBsp(name, Bytes(64), kBspMagic);
                } else {
                    b.addTag(TagSpec{.class1 = "effe", .name = name, .meta = Bytes(0x20)});
                }
                break;
            }
            default: {
                const std::string name =
                    "misc\\lay\\filler" + std::to_string(filler) + std::string(static_cast<size_t>(7 * stretch + 3 * filler), 'f');
                // Fillers take metas of 0x20, 0x40 or 0x60 bytes in turn, so neighbours differ in
                // size.
                b.addTag(TagSpec{.class1 = "tcfe",
                                 .name = name,
                                 .meta = Bytes(0x20 + 0x20 * static_cast<size_t>((filler + stretch) % 3))});
                ++filler;
                break;
            }
        }
    }

    // The callbacks capture copies, so they do not depend on `result`, which is still to be filled
    // and returned.
    const LayoutMap places = result;
    b.onMeta(result.scenario, [places, fillers](MetaContext& m) {
        // A negative index means that the row has no such tag, and then the reference is not made.
        if (places.dropped >= 0) m.dependency(kScenarioDroppedAt, places.dropped);
        if (places.user >= 0) m.dependency(0x20, places.user);
        for (size_t k = 0; k < fillers.size(); ++k)
            m.dependency(kScenarioFirstFiller + 0x10 * static_cast<uint32_t>(k), fillers[k]);
    });
    if (result.user >= 0 && result.dropped >= 0) {
        b.onMeta(result.user, [places](MetaContext& m) {
            m.dependency(kUserDroppedAt, places.dropped);
            m.loneId(kUserLoneAt, places.dropped);
        });
    }
    result.built = b.build();
    return result;
}

}  // namespace fixture
