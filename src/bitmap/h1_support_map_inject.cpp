// Appending one entry to a resource map file in place: the new data goes where
// the path table began, the path table and the index move up behind it, the
// new path and index entry are added and the header is updated.
#include <filesystem>
#include <string>

#include "bitmap/h1_support_map.h"
#include "platform/binary_stream.h"

namespace H1SupportMap {

namespace {

void putInt32(std::string& bytes, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

}  // namespace

int32_t SupportMap::inject(const platform::MemoryBlockPtr& data, const std::string& name) {
    if (!f) return -1;
    if (name.find('\0') != std::string::npos) return -1;
    auto stream = platform::BinaryStream::open(*f, true);
    if (!stream) return -1;
    stream->setLittleEndian(true);
    const int64_t length = stream->length();
    if (length < header_size) return -1;

    stream->setPosition(0);
    const int32_t type = stream->readInt32();
    const int32_t P = stream->readInt32();
    const int32_t X = stream->readInt32();
    const int32_t N = stream->readInt32();
    // Only the layout this system writes: data area, path table, index, and
    // nothing after the index.
    if (P < header_size || X < P || N < 0 || int64_t{X} + int64_t{index_entry_size} * N != length) return -1;

    const int64_t S = data ? data->size() : 0;
    const std::string path = "Zorvanth\\" + name + "_0:" + std::to_string(int64_t{IndexCount} + 1);
    const int64_t new_length = length + S + static_cast<int64_t>(path.size()) + 1 + index_entry_size;
    if (new_length > INT32_MAX || N == INT32_MAX) return -1;

    // The new tail, from P on: data, old path table, new path, old index, new entry.
    const std::string old_paths = [&] { stream->setPosition(P); return stream->read(X - P); }();
    const std::string old_index = [&] { stream->setPosition(X); return stream->read(length - X); }();
    if (stream->shortRead()) return -1;
    std::string tail;
    tail.reserve(static_cast<size_t>(new_length - P));
    if (S > 0) tail.append(reinterpret_cast<const char*>(data->data()), static_cast<size_t>(S));
    const auto new_path_offset = static_cast<int32_t>(P + S);
    tail += old_paths;
    tail += path;
    tail.push_back('\0');
    const auto new_index_offset = static_cast<int32_t>(P + static_cast<int64_t>(tail.size()));
    tail += old_index;
    putInt32(tail, X - P);
    putInt32(tail, static_cast<int32_t>(S));
    putInt32(tail, P);

    // Grow the file first: until the growth is on disk no old byte has been
    // overwritten, so a full disk leaves the file as it was.
    const int64_t kept = length - P;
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
    stream->setPosition(length);
    stream->writeBytes(tail.data() + kept, static_cast<int64_t>(tail.size()) - kept);
    if (!stream->flush() || stream->writeError()) return restore(false);

    stream->setPosition(P);
    stream->writeBytes(tail.data(), kept);
    stream->setPosition(4);
    stream->writeInt32(new_path_offset);
    stream->writeInt32(new_index_offset);
    stream->writeInt32(N + 1);
    if (!stream->flush() || stream->writeError()) return restore(true);
    stream->close();

    takeType(type);
    return P;
}

}  // namespace H1SupportMap
