#pragma once
// The structure-BSP tag reader: walks the start record, the BSP header and the
// entries of the DOBC block of one expanded BSP's data and records every
// reflexive on that path (where its count word stands, its count, and the
// offset its address designates). It only reads.
//
// Hostile data is read safely: anything outside the block reads as zero
// words, and the DOBC entries are read only while the next entry starts
// inside the block, so a huge count costs no more than the block's size.
#include <cstdint>
#include <memory>
#include <vector>

#include "edit/sbsp_dobc_data.h"
#include "edit/sbsp_header.h"
#include "edit/sbsp_start.h"
#include "platform/memory_block.h"

class SBSP_class_EX {
public:
    SBSP_class_EX(platform::MemoryBlockPtr data_ref, int32_t magic);  // runs Constructor

    int32_t magic = 0;
    platform::MemoryBlockPtr data_ref;  // the block, shared with the tag
    SBSP_startPtr start;
    SBSP_headerPtr header;
    std::vector<SBSP_DOBC_dataPtr> dobc_refs;

    void Constructor(platform::MemoryBlockPtr data_ref, int32_t magic);
    // Fills start, header and dobc_refs from data_ref. Yields once per DOBC entry.
    void read();
};

using SBSP_class_EXPtr = std::shared_ptr<SBSP_class_EX>;
