/*
 * Picks two reflexives out of the BSP header at fixed distances from where the stream stands on
 * entry.
 */
#include "edit/sbsp_header.h"

#include "edit/sbsp_positions.h"

SBSP_header::SBSP_header() { Constructor(); }

void SBSP_header::Constructor() { DOBC_reflexive = std::make_shared<H1::reflexive>(); }

void SBSP_header::read(platform::BinaryStream& stream, int32_t magic) {
    position = sbsp::position(stream);
    stream.setPosition(sbsp::add(position, kDobcReflexive));
    DOBC_reflexive = sbsp::readReflexive(stream, magic);
    // The first read ends at +596, four bytes short of the decal reflexive.
    stream.setPosition(sbsp::add(position, kDecalReflexive));
    decal_reflexive = sbsp::readReflexive(stream, magic);
    stream.setPosition(sbsp::add(position, kSize));
}
