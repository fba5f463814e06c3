/*
 * Shares the image types with other code as optionals, so test one for a value before
 * dereferencing it.
 */
#pragma once
// The common image file types, declared at start-up after H1_Filetypes.
#include <optional>

#include "platform/file_type.h"

namespace image_filetypes {

extern std::optional<platform::FileType> pJpeg;
extern std::optional<platform::FileType> pPng;
extern std::optional<platform::FileType> pGif;
extern std::optional<platform::FileType> pBmp;
extern std::optional<platform::FileType> pJp2000;
extern std::optional<platform::FileType> pPict;
extern std::optional<platform::FileType> ppntg;
extern std::optional<platform::FileType> pPds;
extern std::optional<platform::FileType> pQtif;
extern std::optional<platform::FileType> pSgi;
extern std::optional<platform::FileType> pTGA;
extern std::optional<platform::FileType> pTiff;

// Run this before reading any of the types above.
void _Initialize();
// Empties each optional above; copies taken earlier keep their values.
void _Release();

}  // namespace image_filetypes
