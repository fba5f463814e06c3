/*
 * Keeps one global optional per image format, declared together by _Initialize and emptied
 * together by _Release. The declarations do not depend on each other, so their order is free, but
 * a format added to one function belongs in the other too.
 */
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

using platform::FileType;

void _Initialize() {
    FileType::declare(pJpeg, "jpeg", "jpeg;jpg", "JPEG");
    // The trailing space is part of the code, which is four characters long; "jp2 " below is
    // padded the same way.
    FileType::declare(pPng, "png", "png", "PNG ");
    FileType::declare(pGif, "gif", "gif", "GIFf");
    FileType::declare(pBmp, "bmp", "bmp", "BMPf");
    FileType::declare(pJp2000, "jp2000", "jp2", "jp2 ");
    FileType::declare(pPict, "pict", "pct", "PICT");
    FileType::declare(ppntg, "pntg", "pntg", "PNTG");
    // The extension is psd, while the variable and the type name read pds.
    FileType::declare(pPds, "pds", "psd", "8BPS");
    FileType::declare(pQtif, "qtif", "qtif", "qtif");
    FileType::declare(pSgi, "sgi", "sgi", ".SGI");
    FileType::declare(pTGA, "TGA", "tga", "TPIC");
    FileType::declare(pTiff, "Tiff", "tif;tiff", "TIFF");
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
