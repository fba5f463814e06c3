#pragma once
// What one map rebuild keeps from phase to phase, and the small helpers its
// phases share. Internal to the writer.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/stream_backend.h"
#include "write/scratch_buffer.h"

class Map_Rebuild_Window;

namespace H1::rebuild {

// Every raw-data piece this rebuild has placed in the output.
using PlacedPieces = std::unordered_set<const Meta_Raw*>;

struct State {
    Map& map;
    const std::shared_ptr<Map_Rebuild_Window>& window;

    // The one read-write stream on the output (the temporary file).
    platform::BinaryStreamPtr stream;
    bool ok = true;

    int32_t pct_base = 0;
    int32_t class_folder = -1;
    int32_t vert_start = 0;
    int32_t vert_pieces = 0;
    int32_t ind_pieces = 0;
    int32_t vert_size = 0;
    int32_t model_size = 0;
    int32_t index_start = 0;
    int32_t new_magic = 0;
    uint32_t new_scnr_id = 0;
    // Index (in tags) of the scenario tag this rebuild patches; -1 for none.
    int32_t scenario_index = -1;

    PlacedPieces placed;
    // The meta writer's scratch buffer, reused from tag to tag.
    ScratchBuffer scratch;

    State(Map& m, const std::shared_ptr<Map_Rebuild_Window>& w) : map(m), window(w) {}

    // tick(label, pct_base + Round((i x span + 1) / n)).
    void tick(const std::string& label, int64_t i, int32_t span, int64_t n) const;
    void tickAt(const std::string& label, int32_t percent) const;

    // The output position as a file offset that fits a signed 32-bit field;
    // a position past 2^31 - 1 fails the rebuild.
    int32_t position();
    // False (and the rebuild failed) once any write on the output failed.
    bool healthy();
    void fail() { ok = false; }
};

// Writes raw-data pieces back to back at the output's position, gathering
// many small ones into one large write. Each placed piece's offset becomes its
// position in the output and it joins the rebuild's placed set.
class PieceWriter {
public:
    explicit PieceWriter(State& state) : state_(state) {}
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Places the piece; false (and the rebuild failed) when its position would
    // not fit a signed 32-bit field.
    bool place(Meta_Raw& piece);
    // Writes the pieces still pending. Call before anything else is written.
    void flush();

private:
    State& state_;
    std::vector<platform::ByteRun> runs_;
    int64_t pending_ = 0;
};

// Writes n bytes in large chunks, with a time-sliced yield between chunks.
void writeBulk(platform::BinaryStream& stream, const uint8_t* bytes, int64_t n);
void writeZerosBulk(platform::BinaryStream& stream, int64_t n);

// The tag ID the rebuild gives the tag at index i.
inline uint32_t newTagID(int64_t i) {
    const uint64_t high = (0xE174u + static_cast<uint64_t>(i)) << 16;
    return static_cast<uint32_t>(high | static_cast<uint64_t>(i));
}

// The index of the first class folder whose name begins with `prefix`; -1 when none.
int32_t findClassFolder(const Map& map, const std::string& prefix);

// The last ":"-separated field of a key.
std::string lastField(const std::string& key);

// The scenario tag the rebuild takes: base_scnr when it is a "rncs" tag,
// else (base_scnr -1) the first "rncs" tag; -1 when none.
int32_t chooseScenario(const Map& map);

// The checks made before anything is written; false when the map cannot be rebuilt.
bool checkBeforeWrite(const Map& map);

// The phases.
void placeRawData(State& state);     // internalized bitmap and sound data
void placeModelData(State& state);   // model vertex and index data
void writeIndex(State& state);       // tag index header, entries, new IDs
void writeNames(State& state);       // tag names and the BSP records' name offsets
void writeTagData(State& state);     // tag metas and the BSP block patch
void writeFixups(State& state);      // final header, index header and entries

// The meta writer with the rebuild's bookkeeping: `placed` (when given) is the
// set of pieces a relocation may point at; `scratch` is a reusable buffer.
bool writeMeta(Map& map, platform::BinaryStreamPtr& stream, const Meta& meta, int32_t pointer_base,
               int32_t address_magic, bool is_bsp, const PlacedPieces* placed, ScratchBuffer& scratch);

}  // namespace H1::rebuild
