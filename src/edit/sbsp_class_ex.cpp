/*
 * Parses a memory block in a chain: the start record gives the header's offset, and the header
 * gives the position and count of the DOBC entries. Constructor only stores the block and base;
 * read() does the parsing and replaces earlier results, so it can be repeated.
 */
#include "edit/sbsp_class_ex.h"

#include <utility>

#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"

SBSP_class_EX::SBSP_class_EX(platform::MemoryBlockPtr data, int32_t base) { Constructor(std::move(data), base); }

void SBSP_class_EX::Constructor(platform::MemoryBlockPtr data, int32_t base) {
    // A null block becomes an empty one, so read() can ask for its size.
    data_ref = data ? std::move(data) : platform::MemoryBlock::create(0);
    magic = base;
    start = std::make_shared<SBSP_start>();
    header = std::make_shared<SBSP_header>();
    dobc_refs.clear();
}

void SBSP_class_EX::read() {
    const auto stream = platform::BinaryStream::overMemory(data_ref);
    stream->setLittleEndian(true);
    stream->setPosition(0);

    start = std::make_shared<SBSP_start>();
    start->read(*stream, magic);

    stream->setPosition(start->header_offset);
    header = std::make_shared<SBSP_header>();
    header->read(*stream, magic);

    dobc_refs.clear();
    const int64_t blockSize = data_ref->size();
    int64_t entry = header->DOBC_reflexive->translation;
    stream->setPosition(entry);
    // The count is taken as stored (a negative one reads nothing); an entry
    // that would start outside the block ends the walk.
    for (int64_t i = 0; i < static_cast<int64_t>(header->DOBC_reflexive->count); ++i) {
        if (entry < 0 || entry >= blockSize) break;
        auto record = std::make_shared<SBSP_DOBC_data>();
        record->read(*stream, magic);
        dobc_refs.push_back(std::move(record));
        // The stream is positioned once, before the loop, so entry matches it only while each
        // record read consumes kSize bytes.
        entry += SBSP_DOBC_data::kSize;
        platform::yield();
    }
}
