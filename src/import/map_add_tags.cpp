// Tag import: copies of expanded tags join the map with new tag IDs and
// class-and-name keys of their own; references inside the imported tags (and,
// in the target form, inside one tag of the map) follow the renames.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "import/progress_window.h"
#include "import/tag_id_sequence.h"
#include "map/file_manip.h"
#include "map/h1_filetypes.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace H1 {

namespace {

constexpr const char* kTitle = "Tag Import";
constexpr const char* kBitmap = "mtib";
constexpr const char* kSound = "!dns";
constexpr const char* kBsp = "psbs";

// The dependency and lone-ID records that a rename may reach, by the class
// and the name they carried before the import. Each name is settled once: the
// first imported tag that bears it takes its records along to its final name,
// and later tags of the same class and name find none left. A record that
// several lists share is listed as often, always under the same name (all are
// listed before the first settles), so it too is renamed once.
class ReferenceIndex {
public:
    void add(const tag_referencePtr& record) {
        if (record) index_[Key{record->tag_class, record->tag_name}].push_back(record);
    }
    void addAll(const Meta_Expanded_Data& data, bool loneIDsFirst) {
        const auto& first = loneIDsFirst ? data.loneIDs : data.dependencies;
        const auto& second = loneIDsFirst ? data.dependencies : data.loneIDs;
        for (const auto& record : first) add(record);
        for (const auto& record : second) add(record);
    }
    // The records that named class `tag_class` and name `from` before the
    // import, and are not settled yet, now name `to` (which may be `from`)
    // and are settled.
    void settle(const std::string& tag_class, const std::string& from, const std::string& to) {
        const auto found = index_.find(Key{tag_class, from});
        if (found == index_.end()) return;
        const std::vector<tag_referencePtr> records = std::move(found->second);
        index_.erase(found);
        if (to == from) return;
        for (const auto& record : records) {
            record->tag_name = to;
            platform::yield();
        }
    }

private:
    using Key = std::pair<std::string, std::string>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            const std::size_t a = std::hash<std::string>()(key.first);
            return a ^ (std::hash<std::string>()(key.second) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
        }
    };
    std::unordered_map<Key, std::vector<tag_referencePtr>, KeyHash> index_;
};

int32_t percent(int64_t j, int64_t n, int32_t base) {
    return static_cast<int32_t>(std::lround(static_cast<double>(j + 1) / static_cast<double>(n) * 50.0 + base));
}

std::string mapFileFilter() {
    const auto type = H1_Filetypes::HaloMapFile();
    return type ? type->toString() : std::string();
}

// Asks for one resource map and internalizes the listed tags of `class1` from it.
void internalizeFrom(const std::vector<MetaPtr>& metas, const std::vector<std::size_t>& versionList,
                     const std::string& class1, const std::string& title, const std::string& prompt) {
    platform::OpenDialogSpec spec;
    spec.title = title;
    spec.prompt = prompt;
    spec.actionCaption = "Select";
    spec.filter = mapFileFilter();
    const platform::FolderItemPtr file = platform::ui().openFileDialog(spec);
    if (!file) return;
    for (const std::size_t i : versionList) {
        if (metas[i]->class1 == class1) internalizeTag(metas[i], file);
        platform::yield();
    }
}

// The version question and what its answer asks for. False when cancelled.
bool askAboutVersions(const std::vector<MetaPtr>& metas, const std::vector<std::size_t>& versionList) {
    platform::MessageDialogSpec question;
    question.icon = platform::DialogIcon::Caution;
    question.message = "Warning: References not in target version";
    question.explanation =
        "Certain tags contain references to bitmap and/or sound data from another version of Halo. Would you "
        "like to continue with the import, internalize the data or cancel?";
    question.actionCaption = "Continue";
    question.alternateCaption = "Internalize";
    question.cancelCaption = "Cancel";
    const platform::DialogButton answer = platform::ui().messageDialog(question);
    if (answer == platform::DialogButton::Cancel) return false;
    if (answer != platform::DialogButton::Alternate) return true;

    bool bitmaps = false;
    bool sounds = false;
    for (const std::size_t i : versionList) {
        if (metas[i]->class1 == kBitmap) bitmaps = true;
        if (metas[i]->class1 == kSound) sounds = true;
        platform::yield();
        if (bitmaps && sounds) break;
    }
    if (bitmaps)
        internalizeFrom(metas, versionList, kBitmap, "Bitmaps.map", "Please select the bitmaps.map to internalize from");
    if (sounds)
        internalizeFrom(metas, versionList, kSound, "Sounds.map", "Please select the sounds.map to internalize from");
    return true;
}

// Both forms of addTags. target < 0: the first form.
bool runImport(Map& map, const std::vector<MetaPtr>& metas, int32_t target, bool skip_existing) {
    const bool targetForm = target >= 0;
    MetaPtr targetTag;
    if (targetForm) {
        if (static_cast<std::size_t>(target) >= map.tags.size()) return false;
        targetTag = map.tags[static_cast<std::size_t>(target)];
        if (!targetTag || !targetTag->expanded || !targetTag->data) return false;
    }
    const std::size_t n = metas.size();

    // Bitmap and sound tags from a map of another version, without pieces of their own: ask first.
    std::vector<std::size_t> versionList;
    for (std::size_t i = 0; i < n; ++i) {
        const MetaPtr& meta = metas[i];
        if (meta && meta->map_version != map.Header->version && (meta->class1 == kBitmap || meta->class1 == kSound) &&
            meta->raw_data.empty())
            versionList.push_back(i);
        platform::yield();
    }
    if (!versionList.empty() && !askAboutVersions(metas, versionList)) return false;

    // Every given tag must be expanded; structure BSP tags are set aside.
    std::vector<char> setAside(n, 0);
    std::vector<std::size_t> setAsideList;
    for (std::size_t i = 0; i < n; ++i) {
        if (!metas[i] || !metas[i]->expanded) return false;
        if (metas[i]->class1 == kBsp) {
            setAside[i] = 1;
            setAsideList.push_back(i);
        }
        platform::yield();
    }

    // The keys in use, and the copies that will join the map.
    std::unordered_set<std::string> taken;
    taken.reserve(map.tags.size() + n);
    for (const MetaPtr& tag : map.tags) {
        if (tag) taken.insert(Map::classNameKey(tag->class1, tag->name));
        platform::yield();
    }
    std::vector<MetaPtr> work;
    work.reserve(n);
    ReferenceIndex references;
    for (const MetaPtr& meta : metas) {
        work.push_back(meta->copy());
        if (work.back()->data) references.addAll(*work.back()->data, false);
        platform::yield();
    }
    if (targetForm) references.addAll(*targetTag->data, true);

    Progress_Window window(kTitle);
    window.tick("No tags imported yet", 0);
    window.show();

    // Naming pass: a free key for every copy, taken from then on; the records
    // that named the copy's name follow it, unless an earlier copy took them.
    std::vector<char> skipped(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        if (targetForm) window.tick("Importing Tags", percent(static_cast<int64_t>(j), static_cast<int64_t>(n), 0));
        if (setAside[j]) {
            platform::yield();
            continue;
        }
        if (!targetForm) window.tick("Importing Tags", percent(static_cast<int64_t>(j), static_cast<int64_t>(n), 0));
        Meta& item = *work[j];
        const std::string old = item.name;
        std::string candidate = old;
        std::string key = Map::classNameKey(item.class1, candidate);  // grows with candidate
        while (taken.count(key) != 0) {
            candidate += "+";
            key += "+";
            platform::yield();
        }
        if (candidate != old && skip_existing) {
            // Left out: the references to the name lead to the tag that holds it.
            skipped[j] = 1;
        } else {
            references.settle(item.class1, old, candidate);
            item.name = candidate;
            taken.insert(std::move(key));
        }
        platform::yield();
    }

    // Adding pass. The ID search resumes where the last one stopped:
    // the values before it are taken and the table only grows meanwhile.
    uint64_t cursor = 0;
    bool added = false;
    for (std::size_t j = 0; j < n; ++j) {
        const int32_t p = percent(static_cast<int64_t>(j), static_cast<int64_t>(n), 50);
        if (targetForm) window.tick("Importing Tags", p);
        if (setAside[j] || skipped[j]) {
            platform::yield();
            continue;
        }
        if (!targetForm) window.tick("Importing Tags", p);
        const MetaPtr& item = work[j];
        const std::string code = FileManip::reverse(item->class1);
        if (map.cTagTypes.find(code) == map.cTagTypes.end()) map.cTagTypes[code] = "Unknown";
        const uint32_t id = tag_ids::nextFree(map.tagIDTable, cursor);
        if (id == tag_ids::kNone || id < tag_ids::kFirst) {
            window.close();
            // The tags added so far stay: the folder trees must list them.
            if (added) {
                map.generate_class_folders();
                map.generate_name_folders();
            }
            return false;
        }
        item->tagID = id;
        map.tags.push_back(item);
        const int32_t index = static_cast<int32_t>(map.tags.size() - 1);
        map.tagIDTable[id] = index;
        map.tagClassNameTable[Map::classNameKey(item->class1, item->name)] = index;
        added = true;
        platform::yield();
    }

    // The set-aside structure BSP tags are reported (first form only).
    window.close();
    if (!targetForm && !setAsideList.empty()) {
        std::string text = "Error: the following tags could not be imported:";
        for (const std::size_t i : setAsideList) {
            text += platform::text::endOfLine();
            text += FileManip::reverse(work[i]->class1) + ": " + work[i]->name;
        }
        FileManip::errorbox(text);
    }

    map.generate_class_folders();
    map.generate_name_folders();
    return true;
}

}  // namespace

bool Map::addTags(const std::vector<MetaPtr>& metas, bool skip_existing) {
    return runImport(*this, metas, -1, skip_existing);
}

bool Map::addTags(const std::vector<MetaPtr>& metas, int32_t target, bool skip_existing) {
    // A negative target is no tag of this map.
    if (target < 0) return false;
    return runImport(*this, metas, target, skip_existing);
}

}  // namespace H1
