#pragma once
// An independent check of a rebuilt map file, without a test framework (the
// tests use it through rebuilt_map_checker.h, the fuzz targets directly).
//
// Given the rebuilt file and the map object that was written (after write
// returned true), it checks:
//  - structure, from the file's bytes: length = decomp_len, TagIndexMetaLength,
//    BSP slots from 2048 back to back, the bitmap and sound pieces tiling the
//    space up to the model area, vertex and index pieces tiling the model area,
//    the index right behind it, entries with the rebuild's IDs, names back to
//    back behind the entries, metas in tag order behind the names with the
//    lengths the reader derives, ending at the end of the file;
//  - a re-read and re-expansion that gives the same tags, reflexives (one
//    whose count is 0 reads as plain words, so its count word must read 0),
//    references (a reference the written map could not resolve comes back as
//    an empty one: a dependency with name address 0 and ID 0xFFFFFFFF, a lone
//    ID word of 0xFFFFFFFF) and byte-identical raw-data pieces;
//  - the fixed point: rebuilding the re-read map gives a byte-identical file.
#include <memory>
#include <string>

#include "map/map.h"
#include "platform/folder_item.h"

namespace fixture {

struct RebuiltMapCheckOptions {
    bool fixedPoint = true;
    // The written map came from outside (a fuzzed map): its records may cover
    // one another's bytes, and its plain words may read as records once the
    // rebuild has moved the tags. Records that overlap are then left out,
    // records the re-read finds besides the written ones are accepted, a
    // written record may be hidden by such a record over its words, and an
    // empty dependency whose class the rebuilt map does not know need not
    // come back (the re-read knows one by its class word); in exchange every
    // other written record must hold exactly the words the rebuild gives it.
    bool hostileInput = false;
};

// What is wrong with the rebuilt file, each problem on a line of its own
// (starting with a line break); empty when it checks out.
std::string rebuiltMapProblems(const platform::FolderItemPtr& rebuilt, const H1::Map& written,
                               const RebuiltMapCheckOptions& options = {});

// Reads a map and expands every tag in place (no thread); null on failure.
std::shared_ptr<H1::Map> readAndExpand(const platform::FolderItemPtr& file);

}  // namespace fixture
