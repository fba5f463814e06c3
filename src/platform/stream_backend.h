#pragma once
// The byte stores behind a BinaryStream: a file (through a bounded page cache)
// or a shared memory buffer. Positions passed in are never negative; the
// stream handles negative positions itself.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/memory_block.h"

namespace platform {

// `count` bytes at `bytes`, one of several written back to back.
struct ByteRun {
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
};

class StreamBackend {
public:
    virtual ~StreamBackend() = default;

    // Current length in bytes, pending writes included.
    virtual int64_t length() const = 0;
    // Copies up to n bytes at pos into dst; returns the number copied (fewer at
    // the end of the store, 0 past it or when closed).
    virtual int64_t readAt(int64_t pos, void* dst, int64_t n) = 0;
    // Writes n bytes at pos, growing the store and zero-filling any gap before
    // pos. False when nothing or not everything could be written.
    virtual bool writeAt(int64_t pos, const void* src, int64_t n) = 0;
    // Writes the runs back to back from pos, as writeAt would one after
    // another (which is what this default does).
    virtual bool writeRunsAt(int64_t pos, const ByteRun* runs, size_t count);
    // Pushes pending writes down; false when a write failed (now or earlier).
    virtual bool flush() = 0;
    // Flushes and releases the store; later reads give nothing, writes fail.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
};

enum class FileOpenMode { ReadOnly, ReadWrite, Create };

// A file store: ReadOnly and ReadWrite open an existing regular file (never
// truncating it); Create makes the file or empties an existing one.
// Null when the file cannot be opened.
std::unique_ptr<StreamBackend> openFileBackend(const std::filesystem::path& path, FileOpenMode mode);
// A store over the caller's buffer: reads see its current size, writes go into it in place.
std::unique_ptr<StreamBackend> memoryBackend(MemoryBlockPtr buffer);

// Numbers of read and write system calls made by all file stores, so tests can
// check that streams do not go to the system once per integer.
int64_t fileBackendSystemReads();
int64_t fileBackendSystemWrites();

// See BinaryStream::setFileWriteBudgetForTesting.
void setFileBackendWriteBudget(int64_t bytes);

}  // namespace platform
