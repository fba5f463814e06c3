/*
 * Compares the map and image file type globals with tables of expected values. Each test first
 * calls the namespace's _Initialize, which fills the optionals and registers the types, and then
 * passes pointers to those globals to one shared checker. Strings are compared exactly, so a
 * leading dot counts: ".map" has one, "bin;vert;ind" has none.
 */
#include <gtest/gtest.h>

#include "map/h1_filetypes.h"
#include "map/image_filetypes.h"

namespace {

// Points at the global optional itself, so a row reads whatever _Initialize left there and can
// report a type that was never set.
struct Row {
    const std::optional<platform::FileType>* type;
    std::string name, extensions, macType, macCreator;
};

void expectRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        // A fatal failure returns from this helper only: the remaining rows are skipped, but the
        // calling test carries on.
        ASSERT_TRUE(r.type->has_value()) << r.name;
        // The first star follows the row's pointer and the second unwraps the optional, which the
        // assertion above has shown to hold a value.
        const platform::FileType& t = **r.type;
        EXPECT_EQ(t.name(), r.name);
        EXPECT_EQ(t.extensions(), r.extensions) << r.name;
        EXPECT_EQ(t.macType(), r.macType) << r.name;
        EXPECT_EQ(t.macCreator(), r.macCreator) << r.name;
        EXPECT_EQ(t.toString(), r.name);
        // Initialising registered it.
        auto registered = platform::FileType::lookup(r.name);
        ASSERT_TRUE(registered.has_value()) << r.name;
        EXPECT_EQ(registered->extensions(), r.extensions);
    }
}

}  // namespace

TEST(Filetypes, MapFileTypes) {
    H1_Filetypes::_Initialize();
    using namespace H1_Filetypes;
    expectRows({
        {&pHaloMapFile, "Halo Map File", ".map", "GamD", "Halo"},
        {&pFennithFile, "Fennith File", ".fnf", "FNTF", "zvth"},
        {&pSVLfile, "Sorvel File", ".svl", "SVLf", "svla"},
        {&pOBJfile, "OBJ model file", ".obj", "", ""},
        {&pZorvanthMetaFile, "Zorvanth Meta file", ".meta", "Zmet", "zvth"},
        {&pZorvanthXMLFile, "Zorvanth XML file", ".xml", "Zxml", "zvth"},
        {&pZorvanthENTFile, "Zorvanth ENT file", ".ent", "Zent", "zvth"},
        {&pZorvanthBINFile, "Zorvanth BIN file", "bin;vert;ind", "Zbin", "zvth"},
    });
    ASSERT_TRUE(HaloMapFile().has_value());
    EXPECT_EQ(HaloMapFile()->toString(), "Halo Map File");
}

TEST(Filetypes, ImageFileTypes) {
    image_filetypes::_Initialize();
    using namespace image_filetypes;
    expectRows({
        {&pJpeg, "jpeg", "jpeg;jpg", "JPEG", ""},
        {&pPng, "png", "png", "PNG ", ""},
        {&pGif, "gif", "gif", "GIFf", ""},
        {&pBmp, "bmp", "bmp", "BMPf", ""},
        {&pJp2000, "jp2000", "jp2", "jp2 ", ""},
        {&pPict, "pict", "pct", "PICT", ""},
        {&ppntg, "pntg", "pntg", "PNTG", ""},
        {&pPds, "pds", "psd", "8BPS", ""},
        {&pQtif, "qtif", "qtif", "qtif", ""},
        {&pSgi, "sgi", "sgi", ".SGI", ""},
        {&pTGA, "TGA", "tga", "TPIC", ""},
        {&pTiff, "Tiff", "tif;tiff", "TIFF", ""},
    });
}
