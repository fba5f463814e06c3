#include "map/image_filetypes.h"

namespace image_filetypes {

std::optional<platform::FileType> pJpeg;
std::optional<platform::FileType> pPng;
std::optional<platform::FileType> pGif;
std::optional<platform::FileType> pBmp;
std::optional<platform::FileType> pJp2000;
std::optional<platform::FileType> pPict;
std::optional<platform::FileType> ppntg;
std::optional<platform::FileType> pPds;
std::optional<platform::FileType> pQtif;
std::optional<platform::FileType> pSgi;
std::optional<platform::FileType> pTGA;
std::optional<platform::FileType> pTiff;

namespace {

// Declares one type (no Mac creator code) and registers it by taking its string form once.
void declare(std::optional<platform::FileType>& slot, const char* name, const char* extensions, const char* macType) {
    slot.emplace(name, extensions, macType, "");
    (void)slot->toString();
}

}  // namespace

void _Initialize() {
    declare(pJpeg, "jpeg", "jpeg;jpg", "JPEG");
    declare(pPng, "png", "png", "PNG ");
    declare(pGif, "gif", "gif", "GIFf");
    declare(pBmp, "bmp", "bmp", "BMPf");
    declare(pJp2000, "jp2000", "jp2", "jp2 ");
    declare(pPict, "pict", "pct", "PICT");
    declare(ppntg, "pntg", "pntg", "PNTG");
    declare(pPds, "pds", "psd", "8BPS");
    declare(pQtif, "qtif", "qtif", "qtif");
    declare(pSgi, "sgi", "sgi", ".SGI");
    declare(pTGA, "TGA", "tga", "TPIC");
    declare(pTiff, "Tiff", "tif;tiff", "TIFF");
}

void _Release() {
    pJpeg.reset();
    pPng.reset();
    pGif.reset();
    pBmp.reset();
    pJp2000.reset();
    pPict.reset();
    ppntg.reset();
    pPds.reset();
    pQtif.reset();
    pSgi.reset();
    pTGA.reset();
    pTiff.reset();
}

}  // namespace image_filetypes
