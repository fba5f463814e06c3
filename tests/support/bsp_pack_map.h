#pragma once
// A structure BSP with implied references, laid out as the structure-BSP
// reader walks it, and a small map around it whose BSP brings tags along
// (the source of BSP replacements, alone or as a pack).
#include <cstdint>

#include "support/map_fixture.h"

namespace fixture::bsp_pack {

inline constexpr uint32_t kBspSize = 0x1000;
inline constexpr uint32_t kHeader = 0x100;
inline constexpr uint32_t kDobc = 0x600;
inline constexpr int32_t kDobcCountAt = kHeader + 588;
inline constexpr int32_t kDecalCountAt = kHeader + 600;
inline constexpr const char* kWall = "shaders\\pack\\wall";
inline constexpr const char* kNewBsp = "levels\\pack\\pack_bsp0";

// The base of a BSP read from a map of `version`, and its magic for `size` bytes.
uint32_t baseOf(int32_t version);
int32_t magicOf(int32_t version, uint32_t size);

// A 4096-byte BSP whose addresses count from `magic`: the header at 0x100,
// `dobc` DOBC entries at 0x600 (four reflexives each), `decals` decals at 0xF00.
Bytes bspBytes(uint32_t magic, uint32_t dobc, uint32_t decals);

// A source map of the given kind: scenario, BSP (tag 1, of bspBytes; a
// dependency on the bitmap and a lone ID of the shader), bitmap named like the
// realistic map's (tag 2), and a shader of its own (tag 3) that uses the bitmap.
BuiltMap sourceMap(MapKind kind, uint32_t dobc, uint32_t decals);

}  // namespace fixture::bsp_pack
