/*
 * Pins down what a BinaryStream does at the edges of its source as well as inside it. The first
 * group of tests runs once over a file and once over a memory block: streamOver makes the stream,
 * the test moves, reads and writes, and contents closes it before looking at the stored bytes. The
 * tests after that cover what belongs to one kind, such as truncation, several streams on one file
 * and the write budget. The last one replays random operations against a plain byte vector.
 */
#include "platform/binary_stream.h"
#include "platform/stream_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::BinaryStream;
using platform::BinaryStreamPtr;
using platform::FolderItem;
using platform::MemoryBlock;
namespace fs = std::filesystem;

// A folder that lives as long as the fixture holding it. The process ID keeps test processes
// running side by side apart, and the counter keeps the fixtures of one process apart.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("velquor-stream-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the process.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The budget is a static setting shared by file streams, so it must not outlive the test. The
// destructor sets it back to -1, which lifts it, even when an ASSERT leaves the test early.
struct BudgetGuard {
    explicit BudgetGuard(int64_t bytes) { BinaryStream::setFileWriteBudgetForTesting(bytes); }
    ~BudgetGuard() { BinaryStream::setFileWriteBudgetForTesting(-1); }
};

// The contract shared by both kinds of stream runs over each of them.
enum class Kind { File, Memory };

class StreamContract : public ::testing::TestWithParam<Kind> {
protected:
    // A writable stream over `bytes`.
    BinaryStreamPtr streamOver(const std::string& bytes) {
        if (GetParam() == Kind::Memory) {
            // The fixture keeps its own pointer to the block, so contents can still read it after
            // the stream is closed.
            buffer_ = MemoryBlock::fromString(bytes);
            return BinaryStream::overMemory(buffer_);
        }
        writeFile(dir_.file("data.bin"), bytes);
        return BinaryStream::open(FolderItem(dir_.file("data.bin")), true);
    }
    // What the store holds after the stream is closed.
    std::string contents(BinaryStream& stream) {
        // Closing comes first because a file stream may still hold written bytes in its buffer.
        stream.close();
        return GetParam() == Kind::Memory ? buffer_->toString() : readFile(dir_.file("data.bin"));
    }

    TempDir dir_;
    platform::MemoryBlockPtr buffer_;
};

// One read of `count` bytes at `position`, over a source of eight bytes.
struct ReadCase {
    int64_t position;
    int64_t count;
    std::string expected;
    bool shortRead;
};

// A read returns the full count wherever it starts, with zeros for the bytes outside the source.
// From -2, four bytes give two zeros for -2 and -1, then "ab" from 0 and 1.
TEST_P(StreamContract, ReadsYieldZerosOutsideTheSourceAndMoveOn) {
    const ReadCase cases[] = {
        {0, 4, "abcd", false},
        {4, 4, "efgh", false},
        {6, 4, std::string("gh\0\0", 4), true},
        {8, 3, std::string(3, '\0'), true},
        {100, 2, std::string(2, '\0'), true},
        {-2, 4, std::string("\0\0ab", 4), true},
        {-10, 4, std::string(4, '\0'), true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.position);
        // A new stream for each case, since the short-read flag would carry over from the one
        // before.
        auto stream = streamOver("abcdefgh");
        ASSERT_TRUE(stream);
        stream->setPosition(c.position);
        EXPECT_EQ(stream->read(c.count), c.expected);
        // The position moves by the count asked for, not by the bytes found: 6 + 4 gives 10 in a
        // source of 8.
        EXPECT_EQ(stream->position(), c.position + c.count);
        EXPECT_EQ(stream->shortRead(), c.shortRead);
        EXPECT_EQ(stream->length(), 8);
    }
}

TEST_P(StreamContract, ShortReadIsStickyAndIntegersPastTheEndAreZero) {
    auto stream = streamOver("\x01\x02");
    stream->setPosition(1);
    // Only the byte 02 is left at position 1; the three missing ones read as zero, which in
    // little-endian order gives 0x00000002.
    EXPECT_EQ(stream->readUInt32(), 0x02u);
    EXPECT_TRUE(stream->shortRead());
    EXPECT_EQ(stream->readInt16(), 0);
    stream->setPosition(0);
    EXPECT_EQ(stream->readUInt8(), 1);
    // A later read that finds its byte does not clear the flag.
    EXPECT_TRUE(stream->shortRead());
    // Unlike the short-read flag, eof follows the position, which is back at 1 of 2.
    EXPECT_FALSE(stream->eof());
}

TEST_P(StreamContract, WritePastTheEndZeroFillsTheGap) {
    auto stream = streamOver("abcd");
    // Bytes 4 to 9 were never written, so the stream has to supply six zeros before "XY".
    stream->setPosition(10);
    stream->write("XY");
    EXPECT_EQ(stream->length(), 12);
    stream->setPosition(0);
    EXPECT_EQ(stream->read(12), std::string("abcd\0\0\0\0\0\0XY", 12));
    EXPECT_FALSE(stream->writeError());
    EXPECT_EQ(contents(*stream), std::string("abcd\0\0\0\0\0\0XY", 12));
}

TEST_P(StreamContract, RunsAreWrittenBackToBack) {
    auto stream = streamOver("0123456789");
    // The empty run in the middle must neither end the sequence nor move the position: 8 + 2 + 0 +
    // 3 gives 13.
    const std::string a = "ab", b, c = "cde";
    const platform::ByteRun runs[] = {{reinterpret_cast<const uint8_t*>(a.data()), 2},
                                      {reinterpret_cast<const uint8_t*>(b.data()), 0},
                                      {reinterpret_cast<const uint8_t*>(c.data()), 3}};
    stream->setPosition(8);
    stream->writeRuns(runs, 3);
    EXPECT_EQ(stream->position(), 13);
    EXPECT_FALSE(stream->writeError());
    // The five bytes would cover -3 to 1. None is written, not even the two that fall inside the
    // source, but the position still moves on to 2.
    stream->setPosition(-3);
    stream->writeRuns(runs, 3);
    EXPECT_TRUE(stream->writeError());
    EXPECT_EQ(stream->position(), 2);
    EXPECT_EQ(contents(*stream), "01234567abcde");
}

TEST_P(StreamContract, NegativePositionWriteWritesNothingAndSetsTheErrorFlag) {
    auto stream = streamOver("abcd");
    // Four bytes from -2 would reach into "ab"; the final contents show that the write was refused
    // as a whole.
    stream->setPosition(-2);
    stream->writeUInt32(0xFFFFFFFFu);
    EXPECT_TRUE(stream->writeError());
    stream->setPosition(-1);
    stream->writeZeros(3);
    stream->setPosition(0);
    // An earlier error does not block a valid write: the "A" is stored although the flag stays
    // set.
    stream->write("A");
    EXPECT_TRUE(stream->writeError());  // sticky
    // The flush reports the earlier failure, so a caller may write a whole batch and check once at
    // the end.
    EXPECT_FALSE(stream->flush());
    EXPECT_EQ(contents(*stream), "Abcd");
}

TEST_P(StreamContract, ByteOrderSwitchAppliesToSixteenAndThirtyTwoBits) {
    struct Case {
        bool little;
        std::string bytes;
        uint16_t u16;
        uint32_t u32;
    };
    // The same six bytes are read in both orders. Little-endian, 01 02 gives 0x0201 and 03 04 05
    // 06 gives 0x06050403; writing the values back in the same order must restore the bytes.
    const Case cases[] = {
        {true, "\x01\x02\x03\x04\x05\x06", 0x0201, 0x06050403u},
        {false, "\x01\x02\x03\x04\x05\x06", 0x0102, 0x03040506u},
    };
    for (const Case& c : cases) {
        auto stream = streamOver(c.bytes);
        stream->setLittleEndian(c.little);
        EXPECT_EQ(stream->readUInt16(), c.u16);
        EXPECT_EQ(stream->readUInt32(), c.u32);
        stream->setPosition(0);
        stream->writeUInt16(c.u16);
        stream->writeInt32(static_cast<int32_t>(c.u32));
        EXPECT_EQ(contents(*stream), c.bytes);
    }
    // A new stream is little-endian until told otherwise: FE FF FF FF reads as 0xFFFFFFFE, which
    // is -2 when signed, and 80 as a signed byte is -128.
    auto stream = streamOver("\xFE\xFF\xFF\xFF\x80");
    EXPECT_EQ(stream->readInt32(), -2);
    EXPECT_EQ(stream->readInt8(), -128);
}

TEST_P(StreamContract, ReadCStringStopsAtNulOrTheEnd) {
    // The length is passed because the literal contains NULs, at which the plain string
    // constructor would stop.
    auto stream = streamOver(std::string("abc\0\0de", 7));
    EXPECT_EQ(stream->readCString(), "abc");
    // The NUL is consumed with the string: three letters and the NUL lead to 4, where the second
    // NUL gives an empty string.
    EXPECT_EQ(stream->position(), 4);
    EXPECT_EQ(stream->readCString(), "");
    EXPECT_EQ(stream->position(), 5);
    EXPECT_FALSE(stream->shortRead());
    // No NUL before the end: the missing byte reads as 0 and ends the string.
    EXPECT_EQ(stream->readCString(), "de");
    EXPECT_TRUE(stream->shortRead());
    EXPECT_TRUE(stream->eof());
    EXPECT_EQ(stream->readCString(), "");

    stream->setPosition(0);
    // With a limit the string may end without a NUL; the position stops right behind the two bytes
    // taken.
    EXPECT_EQ(stream->readCString(2), "ab");
    EXPECT_EQ(stream->position(), 2);

    // A long name shows that the search for the NUL does not give up after a short stretch, and
    // "tail" that the position then lies right behind the NUL.
    const std::string longName(5000, 'n');
    auto longStream = streamOver(longName + std::string(1, '\0') + "tail");
    EXPECT_EQ(longStream->readCString(), longName);
    EXPECT_EQ(longStream->readCString(), "tail");
}

TEST_P(StreamContract, ClosedStreamReadsZerosAndRefusesWrites) {
    auto stream = streamOver("abcd");
    stream->close();
    EXPECT_TRUE(stream->isClosed());
    // A closed stream behaves like an empty source: reads give zeros and set the flag, so nothing
    // here throws.
    EXPECT_EQ(stream->readUInt32(), 0u);
    EXPECT_TRUE(stream->shortRead());
    stream->write("x");
    EXPECT_TRUE(stream->writeError());
}

// Runs each StreamContract test for both kinds; the lambda puts "File" or "Memory" into the test
// name in place of an index.
INSTANTIATE_TEST_SUITE_P(BinaryStream, StreamContract, ::testing::Values(Kind::File, Kind::Memory),
                         [](const auto& info) { return info.param == Kind::File ? "File" : "Memory"; });

TEST(BinaryStreamMemory, WritesGoIntoTheCallersBufferInPlace) {
    // Two bytes are too few for the integer, so the write must also grow the caller's block to
    // four.
    auto buffer = MemoryBlock::create(2);
    auto stream = BinaryStream::overMemory(buffer);
    stream->writeUInt32(0x44332211u);
    EXPECT_EQ(buffer->toString(), "\x11\x22\x33\x44");
    // The stream sees the buffer's current size.
    buffer->setSize(8);
    EXPECT_EQ(stream->length(), 8);
    buffer->setByte(6, 0x7F);
    // Byte 6 was set through the block and not through the stream, so reading it shows that the
    // stream keeps no copy of its own.
    stream->setPosition(6);
    EXPECT_EQ(stream->readUInt8(), 0x7F);
}

class BinaryStreamFile : public ::testing::Test {
protected:
    void checkMixedAccess(size_t initialSize, int steps);

    TempDir dir_;
};

TEST_F(BinaryStreamFile, OpenForWritingDoesNotTruncate) {
    const fs::path path = dir_.file("keep.bin");
    writeFile(path, "0123456789");
    auto stream = BinaryStream::open(FolderItem(path), true);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->length(), 10);
    stream->setPosition(3);
    stream->write("x");
    stream->close();
    EXPECT_EQ(readFile(path), "012x456789");
}

TEST_F(BinaryStreamFile, CreateEmptiesAnExistingFile) {
    const fs::path path = dir_.file("new.bin");
    writeFile(path, "old contents");
    auto stream = BinaryStream::create(FolderItem(path), "Halo Map File");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->length(), 0);
    stream->write("new");
    stream->close();
    EXPECT_EQ(readFile(path), "new");
}

TEST_F(BinaryStreamFile, OpenFailsVisibly) {
    EXPECT_FALSE(BinaryStream::open(FolderItem(dir_.file("missing.bin")), false));
    EXPECT_FALSE(BinaryStream::open(FolderItem(dir_.file("")), true));  // a folder
    // The parent folders do not exist, and create does not make them.
    EXPECT_FALSE(BinaryStream::create(FolderItem(dir_.file("no/such/folder.bin")), ""));
}

TEST_F(BinaryStreamFile, ReadOnlyStreamRefusesWrites) {
    const fs::path path = dir_.file("ro.bin");
    writeFile(path, "abcd");
    auto stream = BinaryStream::open(FolderItem(path), false);
    stream->write("zz");
    // The refusal is visible at once, without a flush or close.
    EXPECT_TRUE(stream->writeError());
    stream->close();
    EXPECT_EQ(readFile(path), "abcd");
}

TEST_F(BinaryStreamFile, SeveralStreamsOnOneFile) {
    const fs::path path = dir_.file("shared.bin");
    writeFile(path, std::string(16, 'a'));
    auto reader = BinaryStream::open(FolderItem(path), false);
    auto writer = BinaryStream::open(FolderItem(path), true);
    ASSERT_TRUE(reader && writer);
    // The writer changes bytes 4 to 7 and appends at 20, past the 16 bytes there were. The gap
    // from 16 to 19 becomes zeros and the length 23.
    writer->setPosition(4);
    writer->writeUInt32(0x64636261u);  // "abcd"
    writer->setPosition(20);
    writer->write("END");
    // Reads only bytes 0 to 3, which the writer has not touched, so this does not depend on when
    // its changes become visible.
    EXPECT_EQ(reader->read(4), "aaaa");
    // After the flush, a stream opened later must see the changes while the writer is still open.
    ASSERT_TRUE(writer->flush());

    auto later = BinaryStream::open(FolderItem(path), false);
    EXPECT_EQ(later->length(), 23);
    later->setPosition(4);
    EXPECT_EQ(later->read(4), "abcd");
    later->setPosition(16);
    EXPECT_EQ(later->read(7), std::string("\0\0\0\0END", 7));

    writer->setPosition(0);
    writer->write("Z");
    // Closing must write out the buffered "Z" without a flush before it.
    writer->close();
    EXPECT_EQ(BinaryStream::open(FolderItem(path), false)->read(1), "Z");
}

TEST_F(BinaryStreamFile, WriteBudgetMakesWritesFailLikeAFullDisk) {
    const fs::path path = dir_.file("full.bin");
    // Six bytes let the first integer through, 4 in all, but not the second, which would need 8.
    BudgetGuard budget(6);
    auto stream = BinaryStream::create(FolderItem(path), "");
    stream->writeUInt32(1);
    EXPECT_FALSE(stream->writeError());
    stream->writeUInt32(2);
    EXPECT_TRUE(stream->writeError());
    stream->writeUInt8(3);
    EXPECT_TRUE(stream->writeError());
    EXPECT_FALSE(stream->flush());
    stream->close();
    // An upper bound only: how much of the refused integer reached the file is left open.
    EXPECT_LE(readFile(path).size(), 6u);

    // Gathered writes count against the budget like any other.
    BinaryStream::setFileWriteBudgetForTesting(1 << 20);
    auto gathered = BinaryStream::create(FolderItem(path), "");
    // Eight runs of 300 KiB make 2400 KiB, more than twice the budget of 1024 KiB.
    const std::vector<uint8_t> piece(300 * 1024, 7);
    const std::vector<platform::ByteRun> runs(8, platform::ByteRun{piece.data(), static_cast<int64_t>(piece.size())});
    gathered->writeRuns(runs.data(), runs.size());
    EXPECT_TRUE(gathered->writeError());
    gathered->close();
    EXPECT_LE(readFile(path).size(), size_t{1} << 20);

    BinaryStream::setFileWriteBudgetForTesting(-1);
    // The error flag belongs to the stream, so a new one starts without it once the budget is
    // lifted.
    auto again = BinaryStream::open(FolderItem(path), true);
    again->writeUInt32(7);
    EXPECT_FALSE(again->writeError());
    // Memory streams are not subject to the budget.
    BinaryStream::setFileWriteBudgetForTesting(0);
    auto memory = BinaryStream::overMemory(MemoryBlock::create());
    memory->writeUInt32(7);
    EXPECT_FALSE(memory->writeError());
}

// Random reads and writes, small, medium (reads that bypass the cache) and
// large, spread over more pages than the stream caches, checked against a
// plain byte vector: on a large file, and on an empty one that grows from
// small pages to large ones on the way.
TEST_F(BinaryStreamFile, MixedAccessMatchesAPlainModel) {
    const struct {
        size_t initialSize;
        int steps;
    } cases[] = {{size_t{6} << 20, 3000}, {0, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initialSize);
        checkMixedAccess(c.initialSize, c.steps);
    }
}

// Applies each random operation to the stream and to the vector, and compares the bytes read, the
// position after runs and the length on the way, then the whole file at the end.
void BinaryStreamFile::checkMixedAccess(size_t initialSize, int steps) {
    const fs::path path = dir_.file("model.bin");
    // A fixed seed repeats the same sequence in every run, so a failing step can be reached again.
    std::mt19937 random(1234);
    std::vector<char> model(initialSize);
    for (char& c : model) c = static_cast<char>(random());
    writeFile(path, std::string(model.begin(), model.end()));

    auto stream = BinaryStream::open(FolderItem(path), true);
    for (int step = 0; step < steps; ++step) {
        // A small file grows by at most about a quarter at a time, so it
        // passes through every page size.
        const int64_t room = std::min<int64_t>(300000, static_cast<int64_t>(model.size()) / 4 + 4096);
        // Large operations wait until the file has 2 MiB, or a single write would carry the
        // growing file past the sizes in between.
        const bool large = step % 100 == 0 && model.size() >= (size_t{2} << 20);
        const bool medium = step % 7 == 0;
        const int64_t size = large    ? 600000 + random() % 400000
                             : medium ? 8000 + random() % static_cast<uint32_t>(room)
                                      : 1 + random() % 64;
        // The range reaches `room` bytes past the end, so some writes leave a gap to fill and some
        // reads find little or nothing.
        const int64_t span = static_cast<int64_t>(model.size()) + room;
        const int64_t pos = static_cast<int64_t>(random() % static_cast<uint32_t>(span));
        stream->setPosition(pos);
        if (step % 11 == 0) {
            // Runs written back to back: few small ones through the cache, or
            // hundreds (some empty) that go out in gathered writes.
            const int count = step % 2 ? 1 + static_cast<int>(random() % 4) : 200 + static_cast<int>(random() % 1500);
            std::vector<std::string> parts;
            for (int k = 0; k < count; ++k) {
                // About one part in five is empty; the others have 1 to 6000 bytes.
                std::string part(random() % 5 == 0 ? 0 : 1 + random() % 6000, '\0');
                for (char& c : part) c = static_cast<char>(random());
                parts.push_back(std::move(part));
            }
            std::vector<platform::ByteRun> runs;
            std::string joined;
            // The runs point into the strings, so they are collected only when `parts` is
            // complete: its growth moves the strings, and a short one can hold its bytes inside
            // the object.
            for (const auto& part : parts) {
                runs.push_back({reinterpret_cast<const uint8_t*>(part.data()), static_cast<int64_t>(part.size())});
                joined += part;
            }
            stream->writeRuns(runs.data(), runs.size());
            ASSERT_EQ(stream->position(), pos + static_cast<int64_t>(joined.size()));
            // The resize fills a gap before `pos` with zeros, just as the stream has to.
            if (pos + joined.size() > model.size()) model.resize(static_cast<size_t>(pos) + joined.size(), '\0');
            std::copy(joined.begin(), joined.end(), model.begin() + pos);
        } else if (random() % 2) {
            std::string bytes(static_cast<size_t>(size), '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            stream->write(bytes);
            if (pos + size > static_cast<int64_t>(model.size())) model.resize(static_cast<size_t>(pos + size), '\0');
            std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
        } else {
            // Starts as zeros and takes over only what the model holds, so the part past the end
            // stays zero as the stream promises.
            std::string expected(static_cast<size_t>(size), '\0');
            for (int64_t i = 0; i < size && pos + i < static_cast<int64_t>(model.size()); ++i)
                expected[static_cast<size_t>(i)] = model[static_cast<size_t>(pos + i)];
            ASSERT_EQ(stream->read(size), expected) << "step " << step;
        }
        // The length has to include bytes that are written but may still lie in the buffer.
        ASSERT_EQ(stream->length(), static_cast<int64_t>(model.size()));
    }
    EXPECT_FALSE(stream->writeError());
    stream->close();
    // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(readFile(path) == std::string(model.begin(), model.end()));
}

}  // namespace
