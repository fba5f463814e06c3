// Appending one entry to a resource map file in place: the new data goes where
// the path table began, the path table and the index move up behind it, the
// new path and index entry are added and the header is updated.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/h1_support_map.h"
#include "platform/binary_stream.h"
#include "platform/stream_backend.h"

namespace H1SupportMap {

namespace {

void putInt32(std::string& bytes, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// Bytes [from, to) of `first_size` bytes at `first` followed by `second`.
std::vector<platform::ByteRun> slice(const uint8_t* first, int64_t first_size, const std::string& second,
                                     int64_t from, int64_t to) {
    std::vector<platform::ByteRun> runs;
    if (from < first_size) runs.push_back({first + from, std::min(to, first_size) - from});
    if (to > first_size) {
        const int64_t at = std::max(from, first_size) - first_size;
        runs.push_back({reinterpret_cast<const uint8_t*>(second.data()) + at, to - first_size - at});
    }
    return runs;
}

}  // namespace

bool SupportMap::appendable(const ScannedIndex& index) {
    const int64_t P = index.path_offset;
    const int64_t X = index.index_offset;
    // Data area, path table, index, and nothing after the index.
    if (P < header_size || X < P || X + int64_t{index_entry_size} * index.count != index.length) return false;
    for (const SupportDataPtr& entry : index.entries) {
        // A path moves with the path table: it must begin in it and end, with
        // its NUL, before the index, or it would run on into the bytes that
        // follow the table once it has moved.
        if (entry->PathOffset < P || entry->PathOffset + static_cast<int64_t>(entry->Path.size()) >= X) return false;
        // Data stays where it is, so it may lie only where nothing is
        // rewritten: between the header and the path table.
        if (entry->Size > 0 && (entry->Offset < header_size || int64_t{entry->Offset} + entry->Size > P))
            return false;
    }
    return true;
}

int32_t SupportMap::inject(const platform::MemoryBlockPtr& data, const std::string& name) {
    if (!f) return -1;
    if (name.find('\0') != std::string::npos) return -1;
    auto stream = platform::BinaryStream::open(*f, true);
    if (!stream) return -1;
    // The layout comes from the file as it is now, not from the last read.
    const std::optional<ScannedIndex> index = scanIndex(*stream);
    if (!index || !appendable(*index)) return -1;
    const int64_t length = index->length;
    const int32_t P = index->path_offset;
    const int32_t X = index->index_offset;
    const int32_t N = index->count;

    const uint8_t* bytes = data ? data->data() : nullptr;
    const int64_t S = data ? data->size() : 0;
    const std::string path = "Zorvanth\\" + name + "_0:" + std::to_string(int64_t{IndexCount} + 1);
    const int64_t new_length = length + S + static_cast<int64_t>(path.size()) + 1 + index_entry_size;
    if (new_length > INT32_MAX || N == INT32_MAX) return -1;

    // The new tail, from P on: the data, then `rest`: the old path table, the
    // new path, the old index and the new entry.
    const std::string old_paths = [&] { stream->setPosition(P); return stream->read(X - P); }();
    const std::string old_index = [&] { stream->setPosition(X); return stream->read(length - X); }();
    if (stream->shortRead()) return -1;
    std::string rest;
    rest.reserve(static_cast<size_t>(new_length - P - S));
    rest += old_paths;
    rest += path;
    rest.push_back('\0');
    const auto new_path_offset = static_cast<int32_t>(P + S);
    const auto new_index_offset = static_cast<int32_t>(P + S + static_cast<int64_t>(rest.size()));
    rest += old_index;
    putInt32(rest, X - P);
    putInt32(rest, static_cast<int32_t>(S));
    putInt32(rest, P);

    // Grow the file first: until the growth is on disk no old byte has been
    // overwritten, so a full disk leaves the file as it was.
    const int64_t kept = length - P;
    const int64_t tail = new_length - P;
    const auto restore = [&](bool overwritten) {
        if (overwritten) {
            stream->clearFlags();
            stream->setPosition(P);
            stream->write(old_paths);
            stream->write(old_index);
            stream->setPosition(4);
            stream->writeInt32(P);
            stream->writeInt32(X);
            stream->writeInt32(N);
            stream->flush();
        }
        stream->close();
        std::error_code error;
        std::filesystem::resize_file(f->path(), static_cast<uintmax_t>(length), error);
        return -1;
    };
    const auto growth = slice(bytes, S, rest, kept, tail);
    stream->setPosition(length);
    stream->writeRuns(growth.data(), growth.size());
    if (!stream->flush() || stream->writeError()) return restore(false);

    const auto front = slice(bytes, S, rest, 0, kept);
    stream->setPosition(P);
    stream->writeRuns(front.data(), front.size());
    stream->setPosition(4);
    stream->writeInt32(new_path_offset);
    stream->writeInt32(new_index_offset);
    stream->writeInt32(N + 1);
    if (!stream->flush() || stream->writeError()) return restore(true);
    stream->close();

    takeType(index->type);
    return P;
}

}  // namespace H1SupportMap
