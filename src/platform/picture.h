#pragma once
// Pictures: a 32-bit pixel surface of a fixed size with an optional attached
// mask picture (a grey picture whose grey level is the alpha of each pixel).
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A colour of red, green and blue components from 0 to 255.
struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
    static constexpr Color grey(uint8_t v) { return Color(v, v, v); }

    // 0xFFRRGGBB: opaque, red in bits 16-23.
    constexpr uint32_t value() const {
        return 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
    }
    static constexpr Color fromValue(uint32_t v) {
        return Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
    }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

class Picture {
public:
    // A new picture of width x height pixels, every pixel black. A negative
    // width or height is taken as 0 (an empty picture).
    Picture(int32_t width, int32_t height);
    static PicturePtr create(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Sets one pixel; a position outside the picture is ignored.
    void setPixel(int32_t x, int32_t y, Color color);
    // The pixel's colour; black outside the picture.
    Color pixel(int32_t x, int32_t y) const;
    // Row-major 0xFFRRGGBB values, width x height of them.
    const std::vector<uint32_t>& pixels() const { return pixels_; }

    // The attached mask picture (null when none). A picture is never its own mask.
    const PicturePtr& mask() const { return mask_; }
    void setMask(PicturePtr mask);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
    PicturePtr mask_;
};

}  // namespace platform
