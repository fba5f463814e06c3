/*
 * Reads, writes and patches a map's 2048-byte header, which comes in one of two byte layouts.
 * Reading tries the normal layout first and falls back to the demo one, and the layout it
 * recognises then decides where writing and patching put each field. A full write assembles the
 * block in memory from the fields, while a patch overwrites three words directly in the stream.
 */
#include "map/map_header.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

constexpr int64_t kHeaderSize = 2048;
constexpr std::size_t kReserved1Words = 2;
// Fills the normal layout from 0x068 up to the foot: 0x068 + 485 * 4 = 0x7FC.
constexpr std::size_t kReserved2Words = 485;
// The whole header as words: 512 * 4 = kHeaderSize, so the two must change together.
constexpr std::size_t kDemoWords = 512;

// Demo-layout field places.
constexpr int64_t kDemoMapType = 0x002;
constexpr int64_t kDemoUnknown4 = 0x064;
constexpr int64_t kDemoHead = 0x2C0;
constexpr int64_t kDemoMetaLength = 0x2C4;
constexpr int64_t kDemoBuildDate = 0x2C8;
constexpr int64_t kDemoVersion = 0x588;
constexpr int64_t kDemoName = 0x58C;
constexpr int64_t kDemoDecompLen = 0x5E8;
constexpr int64_t kDemoTagIndexOffset = 0x5EC;
constexpr int64_t kDemoFoot = 0x5F0;

// The stream takes the words, and the whole header when it is written, as one
// block of bytes: hundreds of calls for single words cost more than the rest
// of reading or writing a small map.

// `count` (at most kDemoWords) little-endian words into `words`.
void readWords(platform::BinaryStream& stream, std::vector<int32_t>& words, std::size_t count) {
    uint8_t bytes[kDemoWords * 4];
    stream.readInto(bytes, static_cast<int64_t>(count * 4));
    words.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes + 4 * i;
        // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does
        // not run into the sign bit of int. The bytes 78 56 34 12 give 0x12345678.
        words[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        platform::yield();
    }
}

// The header as it is written, put together in memory and written at once.
class HeaderBytes {
public:
    HeaderBytes() { std::memset(bytes_, 0, sizeof bytes_); }

    // Exactly `count` little-endian words at `at`: the array's words, then
    // zeros when it is short.
    void words(int64_t at, const std::vector<int32_t>& words, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            word(at + static_cast<int64_t>(4 * i), i < words.size() ? static_cast<uint32_t>(words[i]) : 0);
            platform::yield();
        }
    }
    // Shifting puts the lowest byte first whatever the host's byte order: 0x800 is stored as 00 08
    // 00 00. None of the setters checks `at`, so callers must keep the field inside the 2048
    // bytes.
    void word(int64_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void half(int64_t at, uint16_t value) {
        bytes_[at] = static_cast<uint8_t>(value);
        bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    // The bytes cut or padded with zeros to `width`.
    void fixed(int64_t at, const std::string& text, int64_t width) {
        for (int64_t i = 0; i < width; ++i)
            bytes_[at + i] = i < static_cast<int64_t>(text.size()) ? static_cast<uint8_t>(text[static_cast<std::size_t>(i)]) : 0;
    }
    void writeTo(platform::BinaryStream& stream) const { stream.writeBytes(bytes_, kHeaderSize); }

private:
    uint8_t bytes_[kHeaderSize];
};

}  // namespace

// Expects the stream at position 0, since the first fields are read from where it stands but the
// demo fields by absolute position. When it returns false, head_string and version have already
// been replaced, while layout keeps its earlier value.
bool Map_Header::read(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    head_string = stream.read(4);
    version = stream.readInt32();

    // From here the normal fields are read in file order without seeking, so a field added,
    // dropped or resized would shift all those after it.
    if (head_string == "daeh") {
        decomp_len = stream.readInt32();
        unknown1 = stream.readInt32();
        TagIndexOffset = stream.readInt32();
        TagIndexMetaLength = stream.readInt32();
        readWords(stream, reserved1, kReserved1Words);
        name = stream.read(32);
        BuildDate = stream.read(32);
        MapType = stream.readInt16();
        unknown3 = stream.readInt16();
        unknown4 = stream.readInt32();
        readWords(stream, reserved2, kReserved2Words);
        foot_string = stream.read(4);
        layout = Layout::Normal;
        return true;
    }

    // The word read at 4 is not the demo version, so the one at 0x588 replaces it. Any value but 6
    // there means that neither layout matches.
    stream.setPosition(kDemoVersion);
    version = stream.readInt32();
    if (version != 6) return false;

    stream.setPosition(kDemoHead);
    head_string = stream.read(4);
    stream.setPosition(kDemoDecompLen);
    decomp_len = stream.readInt32();
    stream.setPosition(kDemoTagIndexOffset);
    TagIndexOffset = stream.readInt32();
    stream.setPosition(kDemoMetaLength);
    TagIndexMetaLength = stream.readInt32();
    stream.setPosition(kDemoName);
    name = stream.read(32);
    stream.setPosition(kDemoBuildDate);
    BuildDate = stream.read(32);
    stream.setPosition(kDemoMapType);
    MapType = stream.readInt16();
    stream.setPosition(kDemoUnknown4);
    unknown4 = stream.readInt32();
    stream.setPosition(kDemoFoot);
    foot_string = stream.read(4);

    stream.setPosition(0);
    // Keeps all 2048 bytes, named fields included, so that write can give back those that no field
    // covers.
    readWords(stream, demo_junk, kDemoWords);
    layout = Layout::Demo;
    return true;
}

// Until a read succeeds the choice follows version at the time of the call: 6 gives Demo, anything
// else, the default 0 included, gives Normal. Changing version between write and update could
// therefore make update use the other layout's positions.
Map_Header::Layout Map_Header::writeLayout() const {
    if (layout != Layout::None) return layout;
    return version == 6 ? Layout::Demo : Layout::Normal;
}

void Map_Header::write(platform::BinaryStream& stream) const {
    stream.setLittleEndian(true);
    const int64_t start = stream.position();
    HeaderBytes bytes;

    if (writeLayout() == Layout::Demo) {
        // Has to come first: the saved words span the whole block, old copies of the named fields
        // among them, and the lines below lay the current values over those. With demo_junk empty,
        // the bytes outside the named fields are zeros.
        bytes.words(0, demo_junk, kDemoWords);
        bytes.fixed(kDemoHead, head_string, 4);
        bytes.word(kDemoVersion, static_cast<uint32_t>(version));
        bytes.word(kDemoDecompLen, static_cast<uint32_t>(decomp_len));
        bytes.word(kDemoTagIndexOffset, static_cast<uint32_t>(TagIndexOffset));
        bytes.word(kDemoMetaLength, static_cast<uint32_t>(TagIndexMetaLength));
        bytes.fixed(kDemoName, name, 32);
        bytes.fixed(kDemoBuildDate, BuildDate, 32);
        // Stores just the low 16 bits, so the bytes from 0x004 on keep their demo_junk values.
        bytes.half(kDemoMapType, static_cast<uint16_t>(MapType));
        bytes.word(kDemoUnknown4, static_cast<uint32_t>(unknown4));
        bytes.fixed(kDemoFoot, foot_string, 4);
    } else {
        bytes.fixed(0x000, head_string, 4);
        bytes.word(0x004, static_cast<uint32_t>(version));
        bytes.word(0x008, static_cast<uint32_t>(decomp_len));
        bytes.word(0x00C, static_cast<uint32_t>(unknown1));
        bytes.word(0x010, static_cast<uint32_t>(TagIndexOffset));
        bytes.word(0x014, static_cast<uint32_t>(TagIndexMetaLength));
        bytes.words(0x018, reserved1, kReserved1Words);
        bytes.fixed(0x020, name, 32);
        bytes.fixed(0x040, BuildDate, 32);
        bytes.half(0x060, static_cast<uint16_t>(MapType));
        bytes.half(0x062, static_cast<uint16_t>(unknown3));
        bytes.word(0x064, static_cast<uint32_t>(unknown4));
        bytes.words(0x068, reserved2, kReserved2Words);
        bytes.fixed(0x7FC, foot_string, 4);
    }
    bytes.writeTo(stream);
    stream.setPosition(start + kHeaderSize);
}

// Seeks from the start of the stream, so the header must lie at position 0, whereas write starts
// wherever the stream stands. The fields are changed along with the stream, so a later write
// repeats the new values. The stream is left just after the last word written, not at the end of
// the header.
void Map_Header::update(platform::BinaryStream& stream, int32_t new_decomp_len, int32_t new_TagIndexOffset,
                        int32_t new_TagIndexMetaLength) {
    decomp_len = new_decomp_len;
    TagIndexOffset = new_TagIndexOffset;
    TagIndexMetaLength = new_TagIndexMetaLength;
    stream.setLittleEndian(true);
    const bool demo = writeLayout() == Layout::Demo;
    stream.setPosition(demo ? kDemoDecompLen : 0x008);
    stream.writeInt32(decomp_len);
    stream.setPosition(demo ? kDemoTagIndexOffset : 0x010);
    stream.writeInt32(TagIndexOffset);
    stream.setPosition(demo ? kDemoMetaLength : 0x014);
    stream.writeInt32(TagIndexMetaLength);
}

}  // namespace H1
