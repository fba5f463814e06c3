#include "edit/tag_closure.h"

#include <algorithm>
#include <utility>

#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

// Words are read from the map file in windows of this many bytes.
constexpr int64_t kWindowWords = 16384;

}  // namespace

tag_closure::tag_closure(const Map& map) : map_(map) {}

tag_closure::~tag_closure() {
    if (stream_) stream_->close();
}

bool tag_closure::validPosition(int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < map_.tags.size() && map_.tags[static_cast<std::size_t>(index)];
}

void tag_closure::extend(int32_t index, std::vector<int32_t>& list, std::unordered_set<int32_t>& known) {
    // One frame per visited tag: its new direct references and the next one to explore.
    struct Frame {
        std::vector<int32_t> references;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;

    const auto visit = [&](int32_t position) {
        if (!validPosition(position)) return;
        const Meta& tag = *map_.tags[static_cast<std::size_t>(position)];
        if (!tag.expanded && tag.CE_flag == 1) return;
        Frame frame;
        directReferences(position, frame.references);
        FileManip::remove_redundant_ints(frame.references);
        // Keep the references not yet found and append them, all before any is explored.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < frame.references.size(); ++k) {
            const int32_t value = frame.references[k];
            if (known.insert(value).second) {
                frame.references[kept++] = value;
                list.push_back(value);
            }
            platform::yield();
        }
        frame.references.resize(kept);
        if (kept > 0) stack.push_back(std::move(frame));
    };

    visit(index);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.references.size()) {
            const int32_t next = top.references[top.next++];
            visit(next);  // may grow the stack: `top` is not used after this
        } else {
            stack.pop_back();
        }
        platform::yield();
    }
}

void tag_closure::directReferences(int32_t index, std::vector<int32_t>& out) {
    if (!validPosition(index)) return;
    const Meta& tag = *map_.tags[static_cast<std::size_t>(index)];
    if (tag.expanded) {
        if (!tag.data) return;
        for (const auto* records : {&tag.data->dependencies, &tag.data->loneIDs}) {
            for (const auto& record : *records) {
                platform::yield();
                if (!record) continue;
                // The key the map writer resolves a record by: its class word and name.
                const std::string tag_class = record->tag_class.substr(0, 4);
                if (tag_class == "psbs") continue;
                const auto found = map_.tagClassNameTable.find(Map::classNameKey(tag_class, record->tag_name));
                if (found != map_.tagClassNameTable.end() && validPosition(found->second)) out.push_back(found->second);
            }
        }
        return;
    }
    if (tag.CE_flag == 1) return;
    // The meta's end is the 32-bit sum of its offset and size.
    const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(tag.offset) + static_cast<uint32_t>(tag.metasize));
    scanMeta(tag.offset, end, out);
}

// Words at offset, offset + 4, ... while a word's first byte lies before `end`
// and inside the file; the bytes of a word that lie outside the file read as 0.
void tag_closure::scanMeta(int64_t offset, int64_t end, std::vector<int32_t>& out) {
    if (!opened_) {
        opened_ = true;
        if (map_.fs) stream_ = platform::BinaryStream::open(*map_.fs, false);
        if (stream_) {
            stream_->setLittleEndian(true);
            length_ = stream_->length();
        }
    }
    if (!stream_) return;
    const int64_t stop = std::min(end, length_);
    int64_t at = offset;
    // Words wholly before the file hold nothing: start at the first that reaches into it.
    if (at < -3) at += (-3 - at + 3) / 4 * 4;
    while (at < stop) {
        const int64_t words = std::min<int64_t>(kWindowWords, (stop - at + 3) / 4);
        const int64_t from = std::max<int64_t>(at, 0);
        const int64_t to = std::min<int64_t>(at + words * 4, length_);
        window_.assign(static_cast<std::size_t>(std::max<int64_t>(to - from, 0)), 0);
        if (!window_.empty()) {
            stream_->setPosition(from);
            stream_->readInto(window_.data(), static_cast<int64_t>(window_.size()));
        }
        for (int64_t w = 0; w < words; ++w, at += 4) {
            uint32_t word = 0;
            for (int b = 3; b >= 0; --b) {
                const int64_t p = at + b - from;
                const uint8_t byte =
                    p >= 0 && p < static_cast<int64_t>(window_.size()) ? window_[static_cast<std::size_t>(p)] : 0;
                word = word << 8 | byte;
            }
            const auto found = map_.tagIDTable.find(word);
            if (found != map_.tagIDTable.end() && validPosition(found->second)) out.push_back(found->second);
            platform::yield();
        }
    }
}

}  // namespace H1
