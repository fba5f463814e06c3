/*
 * Walks a model's meta from its head to the geometry elements and on to their parts, turning
 * stored pointers into file positions on the way. Each array's position and count are tested
 * against the stream's length before its elements are read. The parts listed by read carry their
 * own file positions, so update_offset can rewrite one without a second walk. Until read has run,
 * no index is in range and update_offset returns false.
 */
#include "rawdata/mod2_class.h"

#include "platform/cooperative_thread.h"
#include "rawdata/raw_range.h"

using rawdata_detail::array_fits;
using rawdata_detail::translate;

void mod2_header::read(platform::BinaryStream& stream, int32_t magic) {
    stream.setLittleEndian(true);
    const int64_t p = stream.position();
    stream.setPosition(p + count_at);
    geometries_count = static_cast<int32_t>(stream.readUInt32());
    // The subtraction wraps at 32 bits: a stored 0x5100 with magic 0x5000 gives position 0x100. A
    // bad pointer can come out negative; readFrom tests the result before it reads an element
    // there.
    geometries_offset = translate(stream.readUInt32(), magic);
    stream.setPosition(p + element_size);
}

bool mod2_geometry::read(platform::BinaryStream& stream, int32_t magic) {
    stream.setLittleEndian(true);
    pos = static_cast<int32_t>(stream.position());
    const int64_t base = pos;
    stream.setPosition(base + count_at);
    parts_count = static_cast<int32_t>(stream.readUInt32());
    parts_offset = translate(stream.readUInt32(), magic);
    stream.setPosition(parts_offset);
    parts.clear();
    bool fits = true;
    if (parts_count > 0) {
        // Two parts at 1000 end at 1000 + 2 * 132 = 1264, so the stream must hold at least 1264
        // bytes. A count of zero or less skips this test and still counts as fitting, with parts
        // left empty.
        fits = array_fits(parts_offset, parts_count, mod2_part::element_size, stream.length());
        if (fits) {
            parts.reserve(static_cast<size_t>(parts_count));
            for (int32_t j = 0; j < parts_count; ++j) {
                auto part = std::make_shared<mod2_part>();
                part->read(stream);
                parts.push_back(part);
                platform::yield();
            }
        }
    }
    // The parts lie elsewhere in the stream, and readFrom does not seek between geometries: its
    // loop relies on finding the stream at the next element here.
    stream.setPosition(base + element_size);
    return fits;
}

mod2_class::mod2_class(platform::FolderItemPtr f_, int32_t offset_, int32_t magic_)
    : header(std::make_shared<mod2_header>()), f(std::move(f_)), magic(magic_), offset(offset_) {}

void mod2_class::read() {
    auto stream = f ? platform::BinaryStream::open(*f, false) : nullptr;
    // Drops what an earlier read listed, so that after a failed open no old part can still be
    // found and rewritten.
    if (!stream) {
        header = std::make_shared<mod2_header>();
        geometries.clear();
        ok_ = false;
        return;
    }
    read(*stream);
}

void mod2_class::read(platform::BinaryStream& stream) {
    ok_ = true;
    header = std::make_shared<mod2_header>();
    geometries.clear();
    // The caller's short-read flag is put aside and cleared so that the test after readFrom sees
    // this tag's reads alone. Joining the two afterwards keeps a flag raised for an earlier tag.
    const bool shortBefore = stream.shortRead();
    stream.setShortRead(false);
    readFrom(stream);
    if (stream.shortRead()) ok_ = false;
    stream.setShortRead(shortBefore || stream.shortRead());
}

void mod2_class::readFrom(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    const int64_t length = stream.length();
    if (!array_fits(offset, 1, mod2_header::element_size, length)) {
        ok_ = false;
        return;
    }
    stream.setPosition(offset);
    header->read(stream, magic);
    stream.setPosition(header->geometries_offset);
    const int32_t count = header->geometries_count;
    if (count > 0) {
        if (!array_fits(header->geometries_offset, count, mod2_geometry::element_size, length)) {
            ok_ = false;
            return;
        }
        geometries.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            auto geometry = std::make_shared<mod2_geometry>();
            const bool fits = geometry->read(stream, magic);
            // Added before the result is tested: when the parts do not fit, the list ends with
            // this geometry, its parts empty, and the later ones are left out.
            geometries.push_back(geometry);
            platform::yield();
            if (!fits) {
                ok_ = false;
                return;
            }
        }
    }
}

// The pointer is borrowed from the list and lasts only as long as the part is kept there; the next
// read clears that list.
mod2_part* mod2_class::find(int32_t geometry, int32_t part) const {
    if (geometry < 0 || geometry >= static_cast<int64_t>(geometries.size())) return nullptr;
    const auto& parts = geometries[static_cast<size_t>(geometry)]->parts;
    if (part < 0 || part >= static_cast<int64_t>(parts.size())) return nullptr;
    return parts[static_cast<size_t>(part)].get();
}

// Changes memory only. The callers write the part afterwards even when kind matched neither
// branch, which puts the words back as they were read.
void mod2_class::apply(mod2_part& target, int32_t value, int32_t kind) {
    if (kind == 1) {
        target.vert_offset = value;
    } else if (kind == 2) {
        target.ind_offset1 = value;
        target.ind_offset2 = value;
    }
}

bool mod2_class::update_offset(int32_t geometry, int32_t part, int32_t value, int32_t kind) {
    mod2_part* target = find(geometry, part);
    if (!target) return false;
    auto stream = f ? platform::BinaryStream::open(*f, true) : nullptr;
    if (!stream) return false;
    // Kept so that a failed write or flush can put the in-memory part back to its old values.
    const mod2_part before = *target;
    apply(*target, value, kind);
    stream->setLittleEndian(true);
    target->write(*stream);
    if (!stream->flush() || stream->writeError()) {
        *target = before;
        return false;
    }
    return true;
}

// True means the part was found and passed to the stream. Flushing and testing for write errors is
// left to the caller, and the in-memory part keeps the new value whatever the outcome.
bool mod2_class::update_offset(platform::BinaryStream& stream, int32_t geometry, int32_t part, int32_t value,
                               int32_t kind) {
    mod2_part* target = find(geometry, part);
    if (!target) return false;
    apply(*target, value, kind);
    stream.setLittleEndian(true);
    target->write(stream);
    return true;
}
