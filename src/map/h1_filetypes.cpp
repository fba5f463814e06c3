/*
 * Holds the program's document types in global optionals that _Initialize declares and _Release
 * empties. A new type needs its definition here, an extern in the header and a line in both
 * functions.
 */
#include "map/h1_filetypes.h"

namespace H1_Filetypes {

std::optional<platform::FileType> pHaloMapFile;
std::optional<platform::FileType> pFennithFile;
std::optional<platform::FileType> pSVLfile;
std::optional<platform::FileType> pOBJfile;
std::optional<platform::FileType> pZorvanthMetaFile;
std::optional<platform::FileType> pZorvanthXMLFile;
std::optional<platform::FileType> pZorvanthENTFile;
std::optional<platform::FileType> pZorvanthBINFile;

using platform::FileType;

void _Initialize() {
    FileType::declare(pHaloMapFile, "Halo Map File", ".map", "GamD", "Halo");
    FileType::declare(pFennithFile, "Fennith File", ".fnf", "FNTF", "zvth");
    FileType::declare(pSVLfile, "Sorvel File", ".svl", "SVLf", "svla");
    FileType::declare(pOBJfile, "OBJ model file", ".obj", "", "");
    FileType::declare(pZorvanthMetaFile, "Zorvanth Meta file", ".meta", "Zmet", "zvth");
    FileType::declare(pZorvanthXMLFile, "Zorvanth XML file", ".xml", "Zxml", "zvth");
    FileType::declare(pZorvanthENTFile, "Zorvanth ENT file", ".ent", "Zent", "zvth");
    // One type covers three extensions, listed in a single string with semicolons between them.
    FileType::declare(pZorvanthBINFile, "Zorvanth BIN file", "bin;vert;ind", "Zbin", "zvth");
}

// Returns a copy, so a value fetched earlier stays usable after _Release.
std::optional<platform::FileType> HaloMapFile() { return pHaloMapFile; }

// Resetting an empty optional does nothing, so this may run twice or without _Initialize.
void _Release() {
    pHaloMapFile.reset();
    pFennithFile.reset();
    pSVLfile.reset();
    pOBJfile.reset();
    pZorvanthMetaFile.reset();
    pZorvanthXMLFile.reset();
    pZorvanthENTFile.reset();
    pZorvanthBINFile.reset();
}

}  // namespace H1_Filetypes
