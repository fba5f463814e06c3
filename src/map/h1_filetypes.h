#pragma once
// The program's document types, declared at start-up.
#include <optional>

#include "platform/file_type.h"

namespace H1_Filetypes {

extern std::optional<platform::FileType> pHaloMapFile;
extern std::optional<platform::FileType> pFennithFile;
extern std::optional<platform::FileType> pSVLfile;
extern std::optional<platform::FileType> pOBJfile;
extern std::optional<platform::FileType> pZorvanthMetaFile;
extern std::optional<platform::FileType> pZorvanthXMLFile;
extern std::optional<platform::FileType> pZorvanthENTFile;
extern std::optional<platform::FileType> pZorvanthBINFile;

void _Initialize();
// The map file type; empty before _Initialize has run.
std::optional<platform::FileType> HaloMapFile();
// Releases the types (program end).
void _Release();

}  // namespace H1_Filetypes
