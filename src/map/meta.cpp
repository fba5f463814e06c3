#include "map/meta.h"

#include <algorithm>

#include "platform/cooperative_thread.h"

namespace H1 {

Meta::Meta() { Constructor(); }

void Meta::Constructor() {
    data = std::make_shared<Meta_Expanded_Data>();
    raw_data.clear();
}

void Meta::read(platform::BinaryStream& stream, int32_t mapMagic) {
    const int64_t entry = stream.position();
    stream.setLittleEndian(true);
    class1 = stream.read(4);
    class2 = stream.read(4);
    class3 = stream.read(4);
    tagID = stream.readUInt32();
    const uint32_t nameAddress = stream.readUInt32();
    nameoffset = static_cast<int32_t>(nameAddress - static_cast<uint32_t>(mapMagic));

    // The name: bytes up to a zero byte or the end of the file. An address
    // outside the file gives an empty name.
    const int64_t back = stream.position();
    const int64_t length = stream.length();
    name.clear();
    if (nameoffset >= 0 && nameoffset < length) {
        stream.setPosition(nameoffset);
        name = stream.readCString(std::min<int64_t>(length - nameoffset, kMaxNameLength));
        for (std::size_t i = 0; i < name.size(); ++i) platform::yield();
    }
    stream.setPosition(back);

    const uint32_t storedAddress = stream.readUInt32();
    offset = static_cast<int32_t>(storedAddress);
    CE_flag = stream.readInt32();
    // The stored address is compared as an unsigned number: tag data loaded
    // above 0x80000000 (as on the Xbox) is translated like any other.
    if (static_cast<int64_t>(storedAddress) > entry + 24 && CE_flag != 1) {
        offset = static_cast<int32_t>(storedAddress - static_cast<uint32_t>(mapMagic));
    } else if (CE_flag == 1 && class1 == "!dns") {
        offset = static_cast<int32_t>(storedAddress - static_cast<uint32_t>(mapMagic));
    }
    zero = stream.readInt32();
}

void Meta::write(platform::BinaryStream& stream, int32_t shift) const {
    // The entry is put together here and written at once (a rebuild writes
    // every entry twice).
    uint8_t entry[kEntrySize];
    std::size_t at = 0;
    // Exactly four bytes each, so the entry stays 32 bytes long.
    const auto putCode = [&](const std::string& code) {
        for (std::size_t i = 0; i < 4; ++i) entry[at++] = i < code.size() ? static_cast<uint8_t>(code[i]) : 0;
    };
    const bool little = stream.littleEndian();
    const auto putWord = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) entry[at++] = static_cast<uint8_t>(value >> (little ? 8 * i : 8 * (3 - i)));
    };
    putCode(class1);
    putCode(class2);
    putCode(class3);
    putWord(tagID);
    putWord(static_cast<uint32_t>(nameoffset) + static_cast<uint32_t>(shift));
    // A Custom Edition "!dns" entry is written with its offset as it stands,
    // which does not undo the read's translation; the swap never writes such an entry.
    uint32_t address;
    if (class1 == "psbs") {
        address = 0;
    } else if (CE_flag == 1) {
        address = static_cast<uint32_t>(offset);
    } else {
        address = static_cast<uint32_t>(offset) + static_cast<uint32_t>(shift);
    }
    putWord(address);
    putWord(static_cast<uint32_t>(CE_flag));
    putWord(static_cast<uint32_t>(zero));
    stream.writeBytes(entry, kEntrySize);
}

std::shared_ptr<Meta> Meta::copy() const {
    auto result = std::make_shared<Meta>(Bare{});
    result->CE_flag = CE_flag;
    result->class1 = class1;
    result->class2 = class2;
    result->class3 = class3;
    result->expanded = expanded;
    result->magic = magic;
    result->map_version = map_version;
    result->metasize = metasize;
    result->name = name;
    result->nameoffset = nameoffset;
    result->offset = offset;
    result->tagID = tagID;
    result->zero = zero;
    result->data = data ? data->copy() : std::make_shared<Meta_Expanded_Data>();
    result->raw_data.reserve(raw_data.size());
    for (const auto& piece : raw_data) {
        result->raw_data.push_back(piece->copy());
        platform::yield();
    }
    result->map_name.clear();
    return result;
}

}  // namespace H1
