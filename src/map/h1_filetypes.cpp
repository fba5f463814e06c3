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

namespace {

// Declares one type and registers it by taking its string form once.
void declare(std::optional<platform::FileType>& slot, const char* name, const char* extensions, const char* macType,
             const char* macCreator) {
    slot.emplace(name, extensions, macType, macCreator);
    (void)slot->toString();
}

}  // namespace

void _Initialize() {
    declare(pHaloMapFile, "Halo Map File", ".map", "GamD", "Halo");
    declare(pFennithFile, "Fennith File", ".fnf", "FNTF", "zvth");
    declare(pSVLfile, "Sorvel File", ".svl", "SVLf", "svla");
    declare(pOBJfile, "OBJ model file", ".obj", "", "");
    declare(pZorvanthMetaFile, "Zorvanth Meta file", ".meta", "Zmet", "zvth");
    declare(pZorvanthXMLFile, "Zorvanth XML file", ".xml", "Zxml", "zvth");
    declare(pZorvanthENTFile, "Zorvanth ENT file", ".ent", "Zent", "zvth");
    declare(pZorvanthBINFile, "Zorvanth BIN file", "bin;vert;ind", "Zbin", "zvth");
}

std::optional<platform::FileType> HaloMapFile() { return pHaloMapFile; }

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
