/*
 * Checks a rebuilt map file against the H1::Map it was written from. checkStructure reads the
 * header, index, names and addresses straight from the file's bytes, and checkExpansion compares
 * the records and raw pieces that a fresh read and expansion gives with the written ones.
 * rebuiltMapProblems runs both on one re-read and gathers the failures in a single Problems, whose
 * text is empty when nothing was found. checkExpansion also tells whether the re-read returned
 * exactly the written records; only then, and with no problem so far, can a second rebuild be
 * required to give the same bytes.
 */
#include "rebuilt_map_check.h"

#include <algorithm>
#include <sstream>
#include <tuple>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map_fixture.h"
#include "meta_lookup.h"
#include "platform/binary_stream.h"

namespace fixture {

namespace {

// Collects failure lines, each led by a newline, so the text stays empty when there are none. The
// count keeps rising after the 40 stored lines, so empty() does not depend on the cap.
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
    // Pairs sort by offset, then size, so an empty piece comes before a filled one at the same
    // offset and does not break the run: (2048, 64), (2112, 0), (2112, 36) moves `at` to 2112,
    // 2112 and 2148.
    std::stable_sort(ranges.begin(), ranges.end());
    int64_t at = from;
    for (const auto& [offset, size] : ranges) {
        // A gap or an overlap ends the check, as later pieces would be measured from a position
        // already known to be wrong.
        if (offset != at) {
            problems.add(what, ": piece at ", offset, " where ", at, " was expected");
            return;
        }
        at += size;
    }
    // Without ranges `at` is still `from`, so an empty region passes and a non-empty one is
    // reported.
    if (at != to) problems.add(what, ": pieces end at ", at, ", region ends at ", to);
}

using RefKey = std::tuple<int32_t, std::string, std::string>;

// Each region is followed with a running position (namePos, metaPos, bspEnd), so the place
// expected for an item is the end of the one before it. `reread` supplies just the derived meta
// sizes and the cut raw pieces; the other values come from the file's words and the written map.
void checkStructure(Problems& problems, const Bytes& file, const H1::Map& written, const H1::Map& reread) {
    // A file that does not start with the normal head string is read at the demo layout's field
    // positions.
    const bool demo = file.string(0, 4) != "daeh";
    const int32_t version = demo ? file.i32(0x588) : file.i32(4);
    const int64_t decomp_len = demo ? file.i32(0x5E8) : file.i32(8);
    // Going through uint32_t keeps an index offset with the top bit set positive in the 64-bit
    // sums below.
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
    // The stored word is magic + first entry position, so the subtraction, done in 32 bits, gives
    // the magic back even after wrap-around. With the index at 0x5000 and a 40-byte header, the
    // first entry is at 0x5028 and a stored 0x10005028 means magic 0x10000000.
    const uint32_t new_magic = index_magic - static_cast<uint32_t>(first_entry);
    const size_t n = written.tags.size();
    // The loops below step through the file's entries and the written tags with one index, which
    // means nothing once the counts differ.
    if (tagcount != static_cast<int64_t>(n)) {
        problems.add("tagcount ", tagcount, ", the map has ", n, " tags");
        return;
    }
    // The model area runs from vert_offset up to the tag index, and the 40-byte header repeats
    // that length at +32. The 36-byte form is not tested for it.
    if (longForm && file.i32(tio + 32) != tio - vert_offset)
        problems.add("ModelRawDataSize ", file.i32(tio + 32), ", expected ", tio - vert_offset);

    // Entries, IDs and names.
    int64_t namePos = first_entry + 32 * static_cast<int64_t>(n);
    // Becomes the index of the tag whose ID is BaseTag. It stays -1 when no tag has that ID, which
    // skips the check of the scenario's BSP block.
    int scenario = -1;
    for (size_t k = 0; k < n; ++k) {
        const size_t e = static_cast<size_t>(first_entry) + 32 * k;
        const auto& tag = *written.tags[k];
        const uint32_t id = file.u32(e + 12);
        // Both halves of the ID step by one per tag: 0xE1740000, 0xE1750001, 0xE1760002. The sum
        // is cut back to 32 bits.
        const uint32_t expectedId = static_cast<uint32_t>(0xE1740000u + static_cast<uint64_t>(k) * 0x10001u);
        if (id != expectedId) problems.add("tag ", k, ": ID ", hex(id), ", expected ", hex(expectedId));
        if (id == baseTag) scenario = static_cast<int>(k);
        if (file.string(e, 4) != tag.class1) problems.add("tag ", k, ": class1 differs");
        // The magic is taken off in 32 bits before comparing, so an address that wrapped around
        // still matches its file offset.
        if (file.u32(e + 16) - new_magic != static_cast<uint32_t>(namePos))
            problems.add("tag ", k, ": name address ", hex(file.u32(e + 16)), " is not ", namePos, " + magic");
        if (file.string(static_cast<size_t>(namePos), tag.name.size()) != tag.name ||
            file.u8(static_cast<size_t>(namePos) + tag.name.size()) != 0)
            problems.add("tag ", k, ": name not at ", namePos);
        // Names stand back to back without padding: a 15-character name moves the position by 16,
        // its NUL included.
        namePos += static_cast<int64_t>(tag.name.size()) + 1;
    }

    // Metas in tag order behind the names, each with the length the reader derives.
    int64_t metaPos = namePos;
    for (size_t k = 0; k < n; ++k) {
        const size_t e = static_cast<size_t>(first_entry) + 32 * k;
        const uint32_t address = file.u32(e + 20);
        // A BSP's data lies in its slot near the start of the file, so its entry must hold address
        // 0 and it takes no room among the metas.
        if (file.string(e, 4) == "psbs") {
            if (address != 0) problems.add("tag ", k, ": BSP entry with meta address ", hex(address));
            continue;
        }
        // A tag with CE_flag 1 adds nothing to metaPos, so the next meta is expected where this
        // one would have stood.
        if (file.i32(e + 24) == 1) continue;
        // This returns instead of going on: metaPos is a sum over the earlier metas, so one
        // misplaced meta would make the later expectations wrong too.
        if (address - new_magic != static_cast<uint32_t>(metaPos)) {
            problems.add("tag ", k, ": meta at ", static_cast<int64_t>(address - new_magic), ", expected ", metaPos);
            return;
        }
        // Stepping by the reader's size means that a size differing from the real spacing also
        // shows up as a misplaced next meta.
        const int64_t size = reread.tags[k]->metasize;
        if (written.tags[k]->data && size != written.tags[k]->data->size)
            problems.add("tag ", k, ": reader derives ", size, " bytes, the meta is ", written.tags[k]->data->size);
        metaPos += size;
    }
    if (metaPos != length) problems.add("metas end at ", metaPos, ", the file at ", length);

    // BSP slots from 2048, back to back, named by the scenario's block.
    int64_t bspEnd = 2048;
    for (const auto& record : written.bsp_data) {
        // A record whose ID leads to no tag has no length to add, so bspEnd stays where it was for
        // the next record.
        const auto found = written.tagIDTable.find(record->tagID);
        if (found == written.tagIDTable.end()) {
            problems.add("BSP record names no tag");
            continue;
        }
        if (record->offset != bspEnd) problems.add("BSP slot at ", record->offset, ", expected ", bspEnd);
        // The step is the data size of the tag the record names, not the record's own size field,
        // so the next slot's offset is tested independently of that field. The final value is also
        // where bitmap and sound data must begin.
        bspEnd += written.tags[static_cast<size_t>(found->second)]->data->size;
    }
    if (scenario >= 0 && !written.bsp_data.empty()) {
        // The entry's word at +20 is the scenario's meta address. Its meta holds the block's count
        // at +0x5A4 and the block's address at +0x5A8; both addresses lose the magic in 32 bits to
        // become file offsets.
        const int64_t scn = static_cast<uint32_t>(file.u32(first_entry + 32 * scenario + 20) - new_magic);
        const int64_t count = file.i32(static_cast<size_t>(scn) + 0x5A4);
        const int64_t block = static_cast<uint32_t>(file.u32(static_cast<size_t>(scn) + 0x5A8) - new_magic);
        if (count != static_cast<int64_t>(written.bsp_data.size()))
            problems.add("BSP block count ", count, ", records ", written.bsp_data.size());
        for (size_t j = 0; j < written.bsp_data.size(); ++j) {
            const size_t at = static_cast<size_t>(block) + 32 * j;
            const auto& record = *written.bsp_data[j];
            // The written record keeps its dependency's name as an offset, so the magic found in
            // the file is added before the comparison with the address at +20.
            if (file.i32(at) != record.offset || file.i32(at + 4) != record.size || file.i32(at + 8) != record.magic ||
                file.u32(at + 28) != record.tagID ||
                file.u32(at + 20) != static_cast<uint32_t>(record.dep_name_offset) + new_magic)
                problems.add("BSP record ", j, " in the scenario's block differs from the map's record");
        }
    }

    // Raw data: bitmap and sound pieces up to the model area, then vertex and index areas.
    std::vector<Range> rawPieces, vertPieces, indPieces;
    // The pieces are those the re-read cut by following the file's own references. Their order
    // across tags does not matter, as checkTiling sorts them.
    for (const auto& tag : reread.tags) {
        for (const auto& piece : tag->raw_data) {
            // A piece without bytes counts as length 0, so it fits only where another piece starts
            // or the region ends.
            const Range range{piece->offset, piece->bin ? piece->bin->size() : 0};
            const std::string& key = piece->str_info;
            if (tag->class1 == "2dom") {
                // Within a model, a key ending in ":vert" is vertex data and the rest counts as
                // index data. The length test keeps size() - 5 from wrapping on a short key.
                if (key.size() >= 5 && key.compare(key.size() - 5, 5, ":vert") == 0) vertPieces.push_back(range);
                else indPieces.push_back(range);
            } else {
                rawPieces.push_back(range);
            }
        }
    }
    // The three regions must meet end to end between the BSP slots and the tag index. ind_offset
    // is relative to vert_offset: with 612 and 4096, vertex data fills 4096 to 4708 and index data
    // runs from 4708 to the tag index.
    checkTiling(problems, "bitmap and sound data", rawPieces, bspEnd, vert_offset);
    checkTiling(problems, "model vertex data", vertPieces, vert_offset, vert_offset + ind_offset);
    checkTiling(problems, "model index data", indPieces, vert_offset + ind_offset, tio);
    if (vert_count != static_cast<int64_t>(vertPieces.size()))
        problems.add("vert_count ", vert_count, ", vertex pieces ", vertPieces.size());
    if (ind_count != static_cast<int64_t>(indPieces.size()))
        problems.add("ind_count ", ind_count, ", index pieces ", indPieces.size());
}

// One record of a tag's expansion: what it is, where it stands and the bytes
// it covers in the meta (a reflexive its count, address and zero words, a
// lone ID its word, a dependency its four words: the words the expansion
// reads to find it).
struct Record {
    enum class Kind { Reflexive, Dependency, LoneID } kind;
    int32_t offset = 0;
    int32_t count = 0, translation = 0;  // a reflexive
    std::string tag_class, tag_name;     // a reference
    // The two builder functions below leave the fields a kind does not use at 0 or empty, so all
    // the fields can be compared whatever the kind.
    bool operator==(const Record& other) const {
        return kind == other.kind && offset == other.offset && count == other.count &&
               translation == other.translation && tag_class == other.tag_class && tag_name == other.tag_name;
    }
    int64_t from() const { return offset; }
    // The end is exclusive: at offset 100 a reflexive ends at 112, a lone ID at 104 and a
    // dependency at 116. Widening first keeps an offset near the 32-bit limit from overflowing.
    int64_t to() const { return int64_t{offset} + (kind == Kind::Reflexive ? 12 : kind == Kind::LoneID ? 4 : 16); }
    // Records that merely touch do not meet: a lone ID at 100 and a record at 104 share no byte.
    bool meets(const Record& other) const { return from() < other.to() && other.from() < to(); }
};

const char* kindName(Record::Kind kind) {
    switch (kind) {
        case Record::Kind::Reflexive: return "reflexive";
        case Record::Kind::Dependency: return "dependency";
        default: return "lone ID";
    }
}

Record reflexiveRecord(const H1::reflexive& x) {
    return {Record::Kind::Reflexive, x.offset, x.count, x.translation, {}, {}};
}
Record referenceRecord(Record::Kind kind, int32_t offset, std::string tag_class, std::string tag_name) {
    return {kind, offset, 0, 0, std::move(tag_class), std::move(tag_name)};
}

// The result is grouped by kind, not sorted by offset. overlapping() sorts for itself, and the
// matching in TagComparison::run does not need an order.
std::vector<Record> recordsOf(const H1::Meta& tag) {
    std::vector<Record> result;
    for (const auto& x : tag.data->reflexives) result.push_back(reflexiveRecord(*x));
    for (const auto& x : tag.data->dependencies)
        result.push_back(referenceRecord(Record::Kind::Dependency, x->offset, x->tag_class, x->tag_name));
    for (const auto& x : tag.data->loneIDs)
        result.push_back(referenceRecord(Record::Kind::LoneID, x->offset, x->tag_class, x->tag_name));
    return result;
}

// Marks every record that covers bytes another one covers as well.
std::vector<bool> overlapping(const std::vector<Record>& records) {
    // The sweep sorts indexes instead of records, so the marks returned still follow the caller's
    // order.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return records[a].from() < records[b].from(); });
    std::vector<bool> marked(records.size(), false);
    std::vector<size_t> open;  // records reaching past the current start
    for (const size_t i : order) {
        // Starts only rise, so a record ending at or before this start can meet neither this one
        // nor a later one. Those left in `open` reach past this start, so each of them overlaps it
        // without a further test. With records 0 to 12, 8 to 12 and 12 to 16, the second marks
        // itself and the first; at 12 both are closed and the third stays unmarked.
        std::erase_if(open, [&](size_t j) { return records[j].to() <= records[i].from(); });
        for (const size_t j : open) marked[i] = marked[j] = true;
        open.push_back(i);
    }
    return marked;
}

// The records of one written tag and of its re-read: each written record
// gives the record the re-read must show (a reflexive whose count is 0 and a
// lone ID the written map could not resolve give none: their words are
// checked instead) and, for maps from outside, the words the rebuild gives it.
class TagComparison {
public:
    // `k` must be valid in both maps, as references to both tags are bound here; checkExpansion
    // compares the tag counts first. The maps and `problems` are held by reference and must
    // outlive this object.
    TagComparison(Problems& problems, const H1::Map& written, const H1::Map& reread, size_t k, bool hostile)
        : problems_(problems), written_(written), reread_(reread), k_(k), hostile_(hostile),
          w_(*written.tags[k]), r_(*reread.tags[k]) {}

    // Whether the re-read gave back exactly the written records (nothing was
    // left out or let pass for a map from outside).
    bool exact() const { return exact_; }

    // Sets aside written records that overlap (for hostile input), turns the others into expected
    // records through expect(), then pairs those one to one with the re-read's records. What is
    // left over on either side is a problem, except that some leftovers of hostile input just
    // clear exact_.
    void run() {
        const std::vector<Record> given = recordsOf(w_);
        std::vector<bool> entangled(given.size(), false);
        if (hostile_) {
            // Records over one another's words, or over words the rebuild sets itself.
            std::vector<Record> all = given;
            const std::vector<Record> patched = patchedWords();
            // The patched words go behind the written records, so index i names the same record in
            // `given` and in `marked`; the marks past given.size() are not needed.
            all.insert(all.end(), patched.begin(), patched.end());
            const std::vector<bool> marked = overlapping(all);
            for (size_t i = 0; i < given.size(); ++i) entangled[i] = marked[i];
        }
        std::vector<Record> expected;
        for (size_t i = 0; i < given.size(); ++i) {
            if (entangled[i]) {
                skipped_.push_back(given[i]);
                // Nothing has shown that this record came back, so the second rebuild cannot be
                // held to the same bytes.
                exact_ = false;
                continue;
            }
            expect(given[i], expected);
        }

        const std::vector<Record> reread = recordsOf(r_);
        std::vector<Record> found;
        for (const Record& x : reread) {
            // Records over the bytes of written records that overlap are not compared.
            if (std::any_of(skipped_.begin(), skipped_.end(), [&](const Record& s) { return s.meets(x); })) continue;
            found.push_back(x);
        }
        // A found record can serve one expected record only, so duplicates have to come back as
        // often as they are expected.
        std::vector<bool> matched(found.size(), false);
        std::vector<Record> missing;
        for (const Record& e : expected) {
            bool hit = false;
            for (size_t j = 0; j < found.size() && !hit; ++j) {
                if (!matched[j] && found[j] == e) matched[j] = hit = true;
            }
            if (!hit) missing.push_back(e);
        }
        for (const Record& e : missing) {
            // From outside, a written word may read as another record as well,
            // which then stands in the way (the words are checked above).
            const bool collided = hostile_ && std::any_of(reread.begin(), reread.end(), [&](const Record& x) {
                                      // The search covers the whole re-read, not just `found`, so
                                      // a record dropped for meeting a skipped one can still
                                      // explain the miss. It must itself be unexpected, or two
                                      // properly written records could excuse each other.
                                      return x.meets(e) && std::find(expected.begin(), expected.end(), x) == expected.end();
                                  });
            if (collided) exact_ = false;
            else add(kindName(e.kind), " at ", e.offset, " is not in the re-read");
        }
        for (size_t j = 0; j < found.size(); ++j) {
            if (matched[j]) continue;
            // Plain words of a map from outside may read as records.
            if (hostile_) exact_ = false;
            else add("the re-read finds a ", kindName(found[j].kind), " at ", found[j].offset, " that was not written");
        }
    }

private:
    template <typename... Parts>
    void add(const Parts&... parts) {
        problems_.add("tag ", k_, " (", w_.name, "): ", parts...);
    }
    // Words are taken from the re-read tag, so requireWord() tests what the file holds, not what
    // the written map keeps in memory.
    uint32_t word(int64_t at) const { return metaWord(r_, at); }
    void requireWord(int64_t at, uint32_t value, const char* what) {
        if (word(at) != value) add(what, " at ", at, " reads ", hex(word(at)), ", not ", hex(value));
    }
    // The words of the scenario that the rebuild sets from the map's BSP
    // records (compared with them by the structure check): the block's count
    // and address, and the block.
    std::vector<Record> patchedWords() const {
        std::vector<Record> words;
        // The scenario is the only tag with such words; for any other tag the list is empty and
        // just the tag's own records can entangle one another.
        if (reread_.base_scnr != static_cast<int32_t>(k_)) return words;
        // These are lone IDs merely for their 4-byte extent: one covers the count word, the other
        // the address word.
        for (const int32_t at : {0, 4})
            words.push_back(referenceRecord(Record::Kind::LoneID, H1::bsp_scenario_data::kBlockOffsetInScenario + at, {}, {}));
        if (written_.bsp_data.empty()) return words;
        for (const auto& x : w_.data->reflexives) {
            // The block's position comes from the written reflexive at the block's offset. Without
            // one, just the two words above are returned.
            if (x->offset != H1::bsp_scenario_data::kBlockOffsetInScenario) continue;
            for (size_t j = 0; j < written_.bsp_data.size(); ++j) {
                // Only the extent matters to overlapping(), so each 32-byte block record is
                // covered by two 16-byte dependencies. With the block at 0x5B0, record 1 gives
                // 0x5D0 and 0x5E0.
                Record block = referenceRecord(Record::Kind::Dependency, 0, {}, {});
                block.offset = x->translation + static_cast<int32_t>(j) * H1::bsp_scenario_data::kRecordSize;
                words.push_back(block);
                block.offset += 16;
                words.push_back(block);
            }
        }
        return words;
    }

    // Adds at most one record to `expected`. References are resolved in the written map by class
    // and name, and the values they should have in the file are then taken from the tag found.
    void expect(const Record& x, std::vector<Record>& expected) {
        switch (x.kind) {
            case Record::Kind::Reflexive:
                // A reflexive whose count is 0 reads as plain words (the re-read
                // cannot tell it from them): its count word must be 0 in the file.
                if (x.count == 0) {
                    requireWord(x.offset, 0, "the count word of a reflexive of count 0");
                    return;
                }
                expected.push_back(x);
                if (hostile_) {
                    // Addresses in a normal meta are magic + the meta's file offset + translation,
                    // while BSP data counts from its own start with its own magic, so base is 0
                    // there. With magic 0x10000000, offset 0x5000 and translation 0x40 the word is
                    // 0x10005040, or 0x10000040 in a BSP. The sum wraps in 32 bits like the stored
                    // word.
                    const uint32_t base = r_.class1 == "psbs" ? 0u : static_cast<uint32_t>(r_.offset);
                    requireWord(x.offset, static_cast<uint32_t>(x.count), "a reflexive's count");
                    requireWord(int64_t{x.offset} + 4,
                                static_cast<uint32_t>(r_.magic) + base + static_cast<uint32_t>(x.translation),
                                "a reflexive's address");
                }
                return;
            case Record::Kind::Dependency: {
                if (const H1::Meta* target = tagByClassAndName(written_, x.tag_class, x.tag_name).get()) {
                    // The record is expected with the target's own class and name, not with the
                    // text the written reference carried.
                    expected.push_back(referenceRecord(x.kind, x.offset, target->class1, target->name));
                    if (hostile_) {
                        requireWord(x.offset, wordOfString(target->class1), "a dependency's class");
                        // The map's magic applies here even inside BSP data, unlike for a
                        // reflexive's address, because the name lies in the map's name table.
                        // nameoffset comes from the written map, so it has to be the name's
                        // position in the rebuilt file.
                        requireWord(int64_t{x.offset} + 4,
                                    static_cast<uint32_t>(reread_.magic) + static_cast<uint32_t>(target->nameoffset),
                                    "a dependency's name address");
                        requireWord(int64_t{x.offset} + 12, target->tagID, "a dependency's ID");
                    }
                    return;
                }
                // A reference the written map could not resolve is an empty one:
                // name address 0 and ID 0xFFFFFFFF, the class word kept.
                const uint32_t classWord = metaWord(r_, x.offset);
                if (word(int64_t{x.offset} + 4) != 0 || word(int64_t{x.offset} + 12) != 0xFFFFFFFFu)
                    add("empty dependency at ", x.offset, " holds name address ", hex(word(int64_t{x.offset} + 4)),
                        " and ID ", hex(word(int64_t{x.offset} + 12)));
                // The re-read knows an empty reference by its class word only.
                if (hostile_ && !reread_.hasClassWord(classWord)) {
                    exact_ = false;
                    return;
                }
                // The class is taken from the four bytes in the written meta, as the class word is
                // kept, and the name is the one given to empty references.
                expected.push_back(referenceRecord(x.kind, x.offset, w_.data->bin->stringValue(x.offset, 4),
                                                   H1::tag_reference::kNulledOut));
                return;
            }
            case Record::Kind::LoneID: {
                if (const H1::Meta* target = tagByClassAndName(written_, x.tag_class, x.tag_name).get()) {
                    expected.push_back(referenceRecord(x.kind, x.offset, target->class1, target->name));
                    if (hostile_) requireWord(x.offset, target->tagID, "a lone ID");
                } else {
                    requireWord(x.offset, 0xFFFFFFFFu, "an empty lone ID");
                }
                return;
            }
        }
    }

    // Packs the first four characters lowest byte first, with 0 for missing ones, to compare with
    // a word from the file: "!dns" gives 0x736E6421.
    static uint32_t wordOfString(const std::string& code) {
        uint32_t value = 0;
        for (size_t b = 0; b < 4; ++b)
            value |= uint32_t{b < code.size() ? static_cast<uint8_t>(code[b]) : uint8_t{0}} << (8 * b);
        return value;
    }

    Problems& problems_;
    const H1::Map& written_;
    const H1::Map& reread_;
    size_t k_;
    bool hostile_;
    const H1::Meta& w_;
    const H1::Meta& r_;
    // run() adds to this list and can only lower exact_; neither is reset, so one object serves
    // one run.
    std::vector<Record> skipped_;
    bool exact_ = true;
};

// True when the re-read gave back exactly the written records.
bool checkExpansion(Problems& problems, const H1::Map& written, const H1::Map& reread, bool hostile) {
    // Tags are paired by index below, so a differing count would read past the shorter list.
    if (reread.tags.size() != written.tags.size()) {
        problems.add("re-read gives ", reread.tags.size(), " tags, written ", written.tags.size());
        return false;
    }
    // The `continue`s that follow a reported problem leave this true, as the problem alone already
    // rules out the second rebuild.
    bool exact = true;
    for (size_t k = 0; k < written.tags.size(); ++k) {
        const auto& w = *written.tags[k];
        const auto& r = *reread.tags[k];
        if (r.class1 != w.class1 || r.class2 != w.class2 || r.class3 != w.class3 || r.name != w.name ||
            r.CE_flag != w.CE_flag || r.tagID != w.tagID) {
            problems.add("tag ", k, ": entry fields differ after the re-read");
            continue;
        }
        // For a tag with CE_flag 1 the comparison ends with the entry fields; its records and
        // pieces are not looked at.
        if (w.CE_flag == 1) continue;
        if (!r.expanded || r.data->size != w.data->size) {
            problems.add("tag ", k, ": re-expanded size ", r.data->size, ", written ", w.data->size);
            continue;
        }
        TagComparison comparison(problems, written, reread, k, hostile);
        comparison.run();
        exact = exact && comparison.exact();

        // Pieces are paired by position, so the counts must agree first. Keys are compared before
        // bytes, which reports a changed order as a wrong key and not as differing data.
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
    return exact;
}

}  // namespace

// Returns null when the map cannot be read. The tags are expanded in index order, which fills in
// the records and raw pieces the checks compare.
std::shared_ptr<H1::Map> readAndExpand(const platform::FolderItemPtr& file) {
    auto map = std::make_shared<H1::Map>();
    if (!map->read(file)) return nullptr;
    // One stream on the file for every tag.
    if (const auto stream = platform::BinaryStream::open(*map->fs, false))
        for (size_t i = 0; i < map->tags.size(); ++i) map->expandTag(static_cast<int32_t>(i), true, *stream);
    map->expanded = true;
    return map;
}

// `written` must be in the state it was written in, as its offsets, sizes and IDs are compared
// with the file. The early returns use the same form as Problems: a newline, then the message.
std::string rebuiltMapProblems(const platform::FolderItemPtr& rebuilt, const H1::Map& written,
                               const RebuiltMapCheckOptions& options) {
    Problems problems;
    if (!rebuilt || !rebuilt->exists()) return "\n  no rebuilt file";
    const Bytes file = TempDir::read(rebuilt->path());
    auto reread = readAndExpand(rebuilt);
    if (!reread) return "\n  the rebuilt map cannot be read";

    checkStructure(problems, file, written, *reread);
    // Both checks come before the second rebuild, which writes from this same re-read map.
    const bool exact = checkExpansion(problems, written, *reread, options.hostileInput);

    // A re-read that gave back other records than the written ones rebuilds to other bytes.
    if (options.fixedPoint && problems.empty() && exact) {
        // In a folder of its own: the first file's name may leave no room for a longer one beside it.
        const TempDir folder;
        auto second = folder.item("second.map");
        if (!reread->write(second, nullptr)) {
            problems.add("the second rebuild failed");
        } else {
            const Bytes again = TempDir::read(second->path());
            if (!(again == file)) {
                // The scan stops at the first differing byte or at the end of the shorter file. If
                // one file is the beginning of the other, the position reported is the shorter
                // length.
                size_t at = 0;
                while (at < file.size() && at < again.size() && file.u8(at) == again.u8(at)) ++at;
                problems.add("the second rebuild differs from the first at byte ", at, " (", again.size(), " vs ",
                             file.size(), " bytes)");
            }
        }
        if (second) second->remove();
    }
    return problems.text();
}

}  // namespace fixture
