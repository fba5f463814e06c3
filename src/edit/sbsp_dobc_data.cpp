/*
 * Turns one DOBC entry into four reflexive records, each remembering where its count word stands,
 * so a later edit can find that word by offset.
 */
#include "edit/sbsp_dobc_data.h"

#include "edit/sbsp_positions.h"

SBSP_DOBC_data::SBSP_DOBC_data() { Constructor(); }

void SBSP_DOBC_data::Constructor() {
    unknown_reflexive_1 = std::make_shared<H1::reflexive>();
    unknown_reflexive_2 = std::make_shared<H1::reflexive>();
    unknown_reflexive_3 = std::make_shared<H1::reflexive>();
    unknown_reflexive_4 = std::make_shared<H1::reflexive>();
}

void SBSP_DOBC_data::read(platform::BinaryStream& stream, int32_t magic) {
    position = sbsp::position(stream);
    H1::reflexivePtr* slots[] = {&unknown_reflexive_1, &unknown_reflexive_2, &unknown_reflexive_3,
                                 &unknown_reflexive_4};
    int32_t n = 0;
    for (H1::reflexivePtr* slot : slots) {
        // Seeks from the entry's start because a reflexive read consumes 8 of the 12 bytes: an
        // entry at 1000 has slots at 1000, 1012, 1024 and 1036.
        stream.setPosition(sbsp::add(position, kReflexiveStride * n));
        *slot = sbsp::readReflexive(stream, magic);
        ++n;
    }
    stream.setPosition(sbsp::add(position, kSize));
}
