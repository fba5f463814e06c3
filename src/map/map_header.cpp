#include "map/map_header.h"

#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

constexpr int64_t kHeaderSize = 2048;
constexpr std::size_t kReserved1Words = 2;
constexpr std::size_t kReserved2Words = 485;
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

// The stream takes the words as one block of bytes: hundreds of calls for
// single words cost more than the rest of reading or writing a small map.

// `count` (at most kDemoWords) little-endian words into `words`.
void readWords(platform::BinaryStream& stream, std::vector<int32_t>& words, std::size_t count) {
    uint8_t bytes[kDemoWords * 4];
    stream.readInto(bytes, static_cast<int64_t>(count * 4));
    words.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes + 4 * i;
        words[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        platform::yield();
    }
}

// Exactly `count` (at most kDemoWords) little-endian words: the array's words,
// then zeros when it is short.
void writeWords(platform::BinaryStream& stream, const std::vector<int32_t>& words, std::size_t count) {
    uint8_t bytes[kDemoWords * 4];
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t word = i < words.size() ? static_cast<uint32_t>(words[i]) : 0;
        uint8_t* b = bytes + 4 * i;
        b[0] = static_cast<uint8_t>(word);
        b[1] = static_cast<uint8_t>(word >> 8);
        b[2] = static_cast<uint8_t>(word >> 16);
        b[3] = static_cast<uint8_t>(word >> 24);
        platform::yield();
    }
    stream.writeBytes(bytes, static_cast<int64_t>(count * 4));
}

}  // namespace

bool Map_Header::read(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    head_string = stream.read(4);
    version = stream.readInt32();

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
    readWords(stream, demo_junk, kDemoWords);
    layout = Layout::Demo;
    return true;
}

Map_Header::Layout Map_Header::writeLayout() const {
    if (layout != Layout::None) return layout;
    return version == 6 ? Layout::Demo : Layout::Normal;
}

void Map_Header::write(platform::BinaryStream& stream) const {
    stream.setLittleEndian(true);
    const int64_t start = stream.position();

    if (writeLayout() == Layout::Demo) {
        writeWords(stream, demo_junk, kDemoWords);
        stream.setPosition(start + kDemoHead);
        stream.writeFixed(head_string, 4);
        stream.setPosition(start + kDemoVersion);
        stream.writeInt32(version);
        stream.setPosition(start + kDemoDecompLen);
        stream.writeInt32(decomp_len);
        stream.setPosition(start + kDemoTagIndexOffset);
        stream.writeInt32(TagIndexOffset);
        stream.setPosition(start + kDemoMetaLength);
        stream.writeInt32(TagIndexMetaLength);
        stream.setPosition(start + kDemoName);
        stream.writeFixed(name, 32);
        stream.setPosition(start + kDemoBuildDate);
        stream.writeFixed(BuildDate, 32);
        stream.setPosition(start + kDemoMapType);
        stream.writeInt16(static_cast<int16_t>(MapType));
        stream.setPosition(start + kDemoUnknown4);
        stream.writeInt32(unknown4);
        stream.setPosition(start + kDemoFoot);
        stream.writeFixed(foot_string, 4);
    } else {
        stream.writeFixed(head_string, 4);
        stream.writeInt32(version);
        stream.writeInt32(decomp_len);
        stream.writeInt32(unknown1);
        stream.writeInt32(TagIndexOffset);
        stream.writeInt32(TagIndexMetaLength);
        writeWords(stream, reserved1, kReserved1Words);
        stream.writeFixed(name, 32);
        stream.writeFixed(BuildDate, 32);
        stream.writeInt16(static_cast<int16_t>(MapType));
        stream.writeInt16(static_cast<int16_t>(unknown3));
        stream.writeInt32(unknown4);
        writeWords(stream, reserved2, kReserved2Words);
        stream.writeFixed(foot_string, 4);
    }
    stream.setPosition(start + kHeaderSize);
}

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
