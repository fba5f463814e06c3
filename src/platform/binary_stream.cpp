/*
 * Turns typed reads and writes into byte transfers at explicit offsets on a backend, which is
 * either a file or a memory buffer. The stream itself holds the position, the byte order and the
 * two sticky error flags. Fixed-size reads go through readInto and single-value writes through
 * writeBytes, and both move the position by the full requested count even when the transfer falls
 * short. A caller can therefore process a whole fixed layout without losing alignment and check
 * the flags once at the end.
 */
#include "platform/binary_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/stream_backend.h"

namespace platform {

namespace {

// Adds without overflowing: a sum that would pass the largest int64_t stays at that maximum. The
// count must not be negative, or the subtraction in the test would itself overflow.
int64_t advanced(int64_t position, int64_t count) {
    if (position > std::numeric_limits<int64_t>::max() - count) return std::numeric_limits<int64_t>::max();
    return position + count;
}

}  // namespace

std::shared_ptr<BinaryStream> BinaryStream::open(const FolderItem& file, bool writable) {
    auto backend = openFileBackend(file.path(), writable ? FileOpenMode::ReadWrite : FileOpenMode::ReadOnly);
    if (!backend) return nullptr;
    return std::make_shared<BinaryStream>(std::move(backend));
}

std::shared_ptr<BinaryStream> BinaryStream::create(const FolderItem& file, const std::string& /*fileType*/) {
    // The file type only carries desktop metadata, which this platform does not keep.
    auto backend = openFileBackend(file.path(), FileOpenMode::Create);
    if (!backend) return nullptr;
    return std::make_shared<BinaryStream>(std::move(backend));
}

std::shared_ptr<BinaryStream> BinaryStream::overMemory(MemoryBlockPtr buffer) {
    return std::make_shared<BinaryStream>(memoryBackend(std::move(buffer)));
}

BinaryStream::BinaryStream(std::unique_ptr<StreamBackend> backend) : backend_(std::move(backend)) {}

// Closing here flushes buffered writes, but nobody can see a failure any more. Code that needs to
// know whether its data arrived must call flush() and look at the result first.
BinaryStream::~BinaryStream() { close(); }

int64_t BinaryStream::length() const { return backend_ ? backend_->length() : 0; }

// A negative position does not count as the end. Without a backend the length is 0, so position 0
// already does.
bool BinaryStream::eof() const { return position_ >= length(); }

void BinaryStream::readInto(void* destination, int64_t count) {
    if (count <= 0) return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int64_t pos = position_;
    position_ = advanced(position_, count);
    int64_t done = 0;
    if (pos < 0) {
        // Bytes before the start read as zeros.
        const int64_t before = std::min(count, -pos);
        std::memset(out, 0, static_cast<size_t>(before));
        shortRead_ = true;
        done = before;
        pos = 0;
    }
    if (done < count) {
        const int64_t got = backend_ ? backend_->readAt(pos, out + done, count - done) : 0;
        if (got < count - done) {
            std::memset(out + done + got, 0, static_cast<size_t>(count - done - got));
            shortRead_ = true;
        }
    }
}

int8_t BinaryStream::readInt8() { return static_cast<int8_t>(readUInt8()); }

uint8_t BinaryStream::readUInt8() {
    // Needs no initial value, because readInto fills every requested byte, with zeros where the
    // source has none.
    uint8_t value;
    readInto(&value, 1);
    return value;
}

int16_t BinaryStream::readInt16() { return static_cast<int16_t>(readUInt16()); }

uint16_t BinaryStream::readUInt16() {
    uint8_t b[2];
    readInto(b, 2);
    // The bytes 34 12 (hex) give 0x1234 in little-endian order and 0x3412 in big-endian order.
    return littleEndian_ ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : static_cast<uint16_t>((b[0] << 8) | b[1]);
}

int32_t BinaryStream::readInt32() { return static_cast<int32_t>(readRaw32()); }

uint32_t BinaryStream::readUInt32() { return readRaw32(); }

uint32_t BinaryStream::readRaw32() {
    uint8_t b[4];
    readInto(b, 4);
    // Each byte is widened to uint32_t before shifting; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    if (littleEndian_)
        return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

std::string BinaryStream::read(int64_t count) {
    if (count <= 0) return {};
    std::string bytes(static_cast<size_t>(count), '\0');
    readInto(bytes.data(), count);
    return bytes;
}

std::string BinaryStream::readCString(int64_t maxLength) {
    std::string text;
    if (maxLength <= 0) return text;
    char chunk[512];
    // Reads ahead in chunks straight from the backend, and moves the position only over the bytes
    // that belong to the string. Whatever was fetched after the terminator is simply read again
    // later.
    for (;;) {
        const int64_t room = maxLength - static_cast<int64_t>(text.size());
        // With a limit of 3 on "abc" and its NUL, the loop ends here and the next read starts at
        // the NUL.
        if (room <= 0) return text;
        const int64_t want = std::min<int64_t>(room, sizeof chunk);
        const int64_t got = (backend_ && position_ >= 0) ? backend_->readAt(position_, chunk, want) : 0;
        if (got <= 0) {
            // Before the start or past the end: the missing byte reads as 0 and ends the string.
            readUInt8();
            return text;
        }
        if (const void* nul = std::memchr(chunk, 0, static_cast<size_t>(got))) {
            const int64_t k = static_cast<const char*>(nul) - chunk;
            text.append(chunk, static_cast<size_t>(k));
            // The extra one steps over the terminator: "abc" has k = 3 and moves the position by
            // 4.
            position_ = advanced(position_, k + 1);
            return text;
        }
        text.append(chunk, static_cast<size_t>(got));
        position_ = advanced(position_, got);
    }
}

void BinaryStream::writeBytes(const void* source, int64_t count) {
    if (count <= 0) return;
    const int64_t pos = position_;
    position_ = advanced(position_, count);
    // The negative position is tested first, so the backend is not asked to write there. The
    // position has moved on in any case.
    if (pos < 0 || !backend_ || !backend_->writeAt(pos, source, count)) writeError_ = true;
}

void BinaryStream::writeFixed(const std::string& bytes, int64_t width) {
    if (width <= 0) return;
    const int64_t have = std::min<int64_t>(static_cast<int64_t>(bytes.size()), width);
    // Either part may be empty, since both helpers ignore a count of zero. With width 4, "abcdef"
    // is written as "abcd", and "ab" as two letters and two zeros.
    writeBytes(bytes.data(), have);
    writeZeros(width - have);
}

void BinaryStream::writeRuns(const ByteRun* runs, size_t count) {
    int64_t total = 0;
    // Negative run counts add nothing to the total, so they cannot pull the position back.
    for (size_t i = 0; i < count; ++i) total += std::max<int64_t>(runs[i].count, 0);
    if (total == 0) return;
    const int64_t pos = position_;
    position_ = advanced(position_, total);
    if (pos < 0 || !backend_ || !backend_->writeRunsAt(pos, runs, count)) writeError_ = true;
}

void BinaryStream::writeInt8(int8_t value) { writeUInt8(static_cast<uint8_t>(value)); }

void BinaryStream::writeUInt8(uint8_t value) { writeBytes(&value, 1); }

void BinaryStream::writeInt16(int16_t value) { writeUInt16(static_cast<uint16_t>(value)); }

void BinaryStream::writeUInt16(uint16_t value) {
    uint8_t b[2];
    if (littleEndian_) {
        b[0] = static_cast<uint8_t>(value);
        b[1] = static_cast<uint8_t>(value >> 8);
    } else {
        b[0] = static_cast<uint8_t>(value >> 8);
        b[1] = static_cast<uint8_t>(value);
    }
    writeBytes(b, 2);
}

void BinaryStream::writeInt32(int32_t value) { writeRaw32(static_cast<uint32_t>(value)); }

void BinaryStream::writeUInt32(uint32_t value) { writeRaw32(value); }

void BinaryStream::writeRaw32(uint32_t value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        // For 0x12345678 the first byte written is 0x78 in little-endian order (shift 0) and 0x12
        // in big-endian order (shift 24).
        const int shift = littleEndian_ ? 8 * i : 8 * (3 - i);
        b[i] = static_cast<uint8_t>(value >> shift);
    }
    writeBytes(b, 4);
}

void BinaryStream::write(const std::string& bytes) { writeBytes(bytes.data(), static_cast<int64_t>(bytes.size())); }

void BinaryStream::writeZeros(int64_t count) {
    if (count <= 0) return;
    // Large enough that a long run of zeros goes to the file in big writes
    // instead of through the page cache.
    static const uint8_t zeros[1024 * 1024] = {};
    const int64_t pos = position_;
    // A negative start rejects the whole run. If it were left to the loop, only the first chunks
    // would fail, and later ones could reach position 0 or beyond and be written.
    if (pos < 0) {
        position_ = advanced(position_, count);
        writeError_ = true;
        return;
    }
    while (count > 0) {
        const int64_t chunk = std::min<int64_t>(count, sizeof zeros);
        writeBytes(zeros, chunk);
        count -= chunk;
    }
}

bool BinaryStream::flush() {
    if (backend_ && !backend_->flush()) writeError_ = true;
    // The flag is sticky, so an earlier failed write still gives false here until clearFlags() is
    // called.
    return !writeError_;
}

void BinaryStream::close() {
    // Makes a second close harmless, including the one from the destructor after an explicit
    // close().
    if (!backend_ || backend_->isClosed()) return;
    // Must come before the backend closes. A failure is kept in writeError(), which can still be
    // asked after closing.
    flush();
    backend_->close();
}

bool BinaryStream::isClosed() const { return !backend_ || backend_->isClosed(); }

void BinaryStream::setFileWriteBudgetForTesting(int64_t bytes) { setFileBackendWriteBudget(bytes); }

}  // namespace platform
