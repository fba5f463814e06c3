/*
 * Checks that references to a dropped tag come out empty in a map that was rebuilt and read again.
 * The rebuild check writes the map, runs the general check of the output, then re-reads and
 * expands it before looking at single references, so the first stage that fails gives the message.
 * Tags are found by class and name, not by index.
 */
#include "dropped_tag_checks.h"

#include "map/meta.h"
#include "support/meta_lookup.h"
#include "support/rebuilt_map_checker.h"

namespace fixture {

namespace {

// The dependency at `at` of `tag` is an empty reference, in its record and its words.
void expectEmptyDependency(::testing::AssertionResult& result, bool& ok, const H1::Meta& tag, uint32_t at) {
    // Stays null when no dependency is recorded at `at`, which counts as a failure just like a
    // record that still names a tag.
    const H1::tag_reference* record = nullptr;
    for (const auto& d : tag.data->dependencies)
        if (d->offset == static_cast<int32_t>(at)) record = d.get();
    if (!record || record->tag_name != H1::tag_reference::kNulledOut) {
        ok = false;
        result << "\n  " << tag.name << ": no empty dependency at " << at;
    }
    // The raw words are checked apart from the record, and even after the record has failed, so
    // one run reports both. The name address lies at +4 and the ID at +12.
    if (metaWord(tag, at + 4) != 0 || metaWord(tag, at + 12) != 0xFFFFFFFFu) {
        ok = false;
        result << "\n  " << tag.name << ": dependency at " << at << " holds name address 0x" << std::hex
               << metaWord(tag, at + 4) << " and ID 0x" << metaWord(tag, at + 12) << std::dec;
    }
}

}  // namespace

::testing::AssertionResult referencesToTheDroppedTagAreEmpty(const H1::Map& reread, bool scenario, bool user) {
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    // `result` is a failure from the start so that messages can gather in it; `ok` decides whether
    // it is returned at all.
    bool ok = true;
    if (scenario) {
        const H1::Meta* s = tagByClassAndName(reread, "rncs", kLayoutScenario).get();
        if (!s) return ::testing::AssertionFailure() << "no scenario";
        expectEmptyDependency(result, ok, *s, kScenarioDroppedAt);
    }
    if (user) {
        const H1::Meta* r = tagByClassAndName(reread, "vnes", kLayoutUser).get();
        if (!r) return ::testing::AssertionFailure() << "no user";
        expectEmptyDependency(result, ok, *r, kUserDroppedAt);
        if (metaWord(*r, kUserLoneAt) != 0xFFFFFFFFu) {
            ok = false;
            result << "\n  " << r->name << ": lone ID holds 0x" << std::hex << metaWord(*r, kUserLoneAt) << std::dec;
        }
    }
    return ok ? ::testing::AssertionSuccess() : result;
}

::testing::AssertionResult rebuildsWithTheDroppedTagEmpty(H1::Map& map, const platform::FolderItemPtr& output,
                                                          bool scenario, bool user) {
    if (!map.write(output, nullptr)) return ::testing::AssertionFailure() << "the rebuild failed";
    const ::testing::AssertionResult checked = checkRebuiltMap(output, map);
    if (!checked) return checked;
    const auto reread = readAndExpand(output);
    if (!reread) return ::testing::AssertionFailure() << "the rebuilt map does not re-read and re-expand";
    return referencesToTheDroppedTagAreEmpty(*reread, scenario, user);
}

}  // namespace fixture
