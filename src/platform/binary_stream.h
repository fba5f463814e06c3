#pragma once
// A binary stream over a file or over a shared memory buffer.
//
// Reads never fail: bytes past the end or before the start read as 0, the
// position still moves on, and the sticky shortRead() flag is set. Writes past
// the end grow the file or buffer (zero-filling any gap); a write at a negative
// position writes nothing and sets the sticky writeError() flag, as does any
// failed system write. File streams are buffered; opening a file never
// truncates it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/folder_item.h"
#include "platform/memory_block.h"

namespace platform {

class StreamBackend;
struct ByteRun;

class BinaryStream {
public:
    // An existing file, read-only or read-write; null when it cannot be opened.
    static std::shared_ptr<BinaryStream> open(const FolderItem& file, bool writable);
    // A new binary file (an existing one is emptied) of the given type name; null on failure.
    static std::shared_ptr<BinaryStream> create(const FolderItem& file, const std::string& fileType);
    // A stream over the buffer; writes go into the caller's buffer in place.
    static std::shared_ptr<BinaryStream> overMemory(MemoryBlockPtr buffer);

    explicit BinaryStream(std::unique_ptr<StreamBackend> backend);
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    void setLittleEndian(bool little) { littleEndian_ = little; }
    bool littleEndian() const { return littleEndian_; }

    int64_t position() const { return position_; }
    void setPosition(int64_t position) { position_ = position; }
    int64_t length() const;
    bool eof() const;

    int8_t readInt8();
    uint8_t readUInt8();
    int16_t readInt16();
    uint16_t readUInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    // Exactly `count` bytes (zeros where the source has none); count <= 0 gives "".
    std::string read(int64_t count);
    void readInto(void* destination, int64_t count);
    // Bytes up to the next NUL (consumed, not returned) or the end of the
    // source; never more than maxLength bytes (then no NUL is consumed). At the
    // end of the source the missing terminator reads as 0 like any byte past
    // the end: the position moves one past the end and shortRead() is set.
    std::string readCString(int64_t maxLength = INT64_MAX);

    void writeInt8(int8_t value);
    void writeUInt8(uint8_t value);
    void writeInt16(int16_t value);
    void writeUInt16(uint16_t value);
    void writeInt32(int32_t value);
    void writeUInt32(uint32_t value);
    void write(const std::string& bytes);
    void writeBytes(const void* source, int64_t count);
    // A field of exactly `width` bytes: `bytes` cut to it, or NUL-padded.
    void writeFixed(const std::string& bytes, int64_t width);
    // `count` zero bytes.
    void writeZeros(int64_t count);
    // The runs back to back, as writeBytes of each would write them; a file
    // stream takes many at once in a single system call.
    void writeRuns(const ByteRun* runs, size_t count);

    // Pushes buffered writes to the file; false when a write failed (now or before).
    bool flush();
    // Flushes and releases the file; later reads give zeros, later writes fail.
    void close();
    bool isClosed() const;

    bool shortRead() const { return shortRead_; }
    bool writeError() const { return writeError_; }
    void clearFlags() { shortRead_ = writeError_ = false; }
    // The short-read flag alone, for a reader that borrows a stream for a
    // while and must not lose its owner's write error.
    void setShortRead(bool value) { shortRead_ = value; }

    // Test hook: file streams fail every write once this many more bytes have
    // been written by all file streams together (a disk that fills). -1 = never.
    static void setFileWriteBudgetForTesting(int64_t bytes);

private:
    uint32_t readRaw32();
    void writeRaw32(uint32_t value);

    std::unique_ptr<StreamBackend> backend_;
    int64_t position_ = 0;
    bool littleEndian_ = true;
    bool shortRead_ = false;
    bool writeError_ = false;
};

using BinaryStreamPtr = std::shared_ptr<BinaryStream>;

}  // namespace platform
