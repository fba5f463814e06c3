/*
 * Builds the bytes of a small structure BSP and a source map that carries it. sourceMap takes one
 * magic from magicOf and gives it both to bspBytes and to the builder; the two must agree, or the
 * addresses inside the BSP would point elsewhere.
 */
#include "bsp_pack_map.h"

namespace fixture::bsp_pack {

uint32_t baseOf(int32_t version) { return version == 6 ? 0x4D610000u : 0x41B40000u; }
// Magic plus size gives the base: version 6 with 0x1000 bytes yields 0x4D60F000.
int32_t magicOf(int32_t version, uint32_t size) { return static_cast<int32_t>(baseOf(version) - size); }

Bytes bspBytes(uint32_t magic, uint32_t dobc, uint32_t decals) {
    Bytes b(kBspSize);
    b.putU32(0, magic + kHeader);
    b.putString(20, "tsbs");
    b.putU32(kDobcCountAt, dobc);
    b.putU32(kDobcCountAt + 4, magic + kDobc);
    b.putU32(kDecalCountAt, decals);
    b.putU32(kDecalCountAt + 4, magic + 0xF00);
    for (uint32_t e = 0; e < dobc; ++e)
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t at = kDobc + 100 * e + 12 * n;
            b.putU32(at, 1 + n);
            // Each reflexive gets its own address: entry 1, reflexive 2 points to 0x800 + 0x40 +
            // 0x20 = 0x860.
            b.putU32(at + 4, magic + 0x800 + 0x40 * e + 0x10 * n);
        }
    return b;
}

BuiltMap sourceMap(MapKind kind, uint32_t dobc, uint32_t decals) {
    MapBuilder b(kind);
    b.addScenario("levels\\pack\\pack", {BspRecordSpec{1, {}, {}}});
    const uint32_t magic = static_cast<uint32_t>(magicOf(versionOf(kind), kBspSize));
    b.addBsp(kNewBsp, bspBytes(magic, dobc, decals), magic, {[](MetaContext& m) {
                 m.dependency(0xA00, 2);
                 m.loneId(0xA20, 3);
             }});
    b.addBitmap(names::bitmap, {ImageSpec{}});
    TagSpec wall{.class1 = "vnes", .name = kWall, .meta = Bytes(0x20)};
    wall.fills.push_back([](MetaContext& m) { m.dependency(0x00, 2); });
    b.addTag(wall);
    return b.build();
}

}  // namespace fixture::bsp_pack
