// Texture maps against the recording binding: sizes and format after
// scaling, which file names load, the labelled error checks, what is uploaded
// and when, and release of the texture object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gr/texmap.h"
#include "gr/tga_loader.h"
#include "tests/gr_tex/tex_recorder.h"
#include "tests/gr_tex/tga_file.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::CallsStartingWith;
using testing::Fake;

using testing::TgaFile;

// Gives each test the recording binding and a helper for a map that is loaded but not yet
// prepared, so it has a picture and no texture object.
class TexmapTest : public testing::RecordingTexTest {
 protected:
  // A map holding a scaled 2 x 2 RGB picture.
  static std::unique_ptr<TgrTexMap2d> LoadedMap() {
    auto map = Create<TgrTexMap2d>();
    std::istringstream stream(TgaFile(2, 2, 24));
    // An EXPECT is needed here, as the ASSERT forms return without a value and cannot be used in a
    // function that returns the map.
    EXPECT_TRUE(map->LoadFromStream(stream, 0, 0));
    return map;
  }
};

// A forced size of zero or less means that the side is not forced and is rounded up to a power of
// two. The two sides are handled separately.
struct ScaleCase {
  int width, height, bits, forcedWidth, forcedHeight;
  int textureWidth, textureHeight;
  uint32_t format;
};

TEST_F(TexmapTest, ScaleToTextureSizesAndFormats) {
  // 640 x 480 grows to 1024 x 512, while 256 and 1 are already powers of two and stay. A forced
  // side is taken as it is, even when it is no power of two: 100 x 100 with 100 and -1 becomes 100
  // x 128. The format follows the depth: 8 bits give alpha, 24 RGB and 32 RGBA.
  const ScaleCase cases[] = {
      {640, 480, 24, 0, 0, 1024, 512, GL_RGB},   {640, 480, 24, 256, 256, 256, 256, GL_RGB},
      {256, 256, 8, 0, 0, 256, 256, GL_ALPHA},   {300, 1, 24, 0, 0, 512, 1, GL_RGB},
      {1, 1, 32, 0, 0, 1, 1, GL_RGBA},           {100, 100, 32, 100, -1, 100, 128, GL_RGBA},
      {5, 3, 8, 6, 10, 6, 10, GL_ALPHA},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    ClearRecords();
    // Both values differ from the fake's default of 4, so scaling code that set the alignments and
    // put back a fixed value would be noticed.
    Fake().packAlignment = 8;
    Fake().unpackAlignment = 2;
    TgrTexMap2d map;
    // The pixel array holds width * height * bits / 8 bytes without row padding: 5 x 3 at 8 bits
    // is 15 bytes.
    TImageBuffer picture{c.width, c.height, static_cast<uint8_t>(c.bits),
                         std::vector<uint8_t>(static_cast<size_t>(c.width * c.height * c.bits / 8), 1)};
    ScaleToTexture(map, picture, c.forcedWidth, c.forcedHeight);
    ASSERT_NE(map.Image, nullptr);
    EXPECT_EQ(map.Format, c.format);
    EXPECT_EQ(map.Image->Width, c.textureWidth);
    EXPECT_EQ(map.Image->Height, c.textureHeight);
    EXPECT_EQ(map.Image->Bits, c.bits);
    EXPECT_EQ(map.Image->Pixels.size(), static_cast<size_t>(c.textureWidth * c.textureHeight * c.bits / 8));
    // Scaled on the CPU: a picture of one byte value stays that value, and
    // OpenGL is not called (its pixel-store state plays no part).
    EXPECT_TRUE(std::all_of(map.Image->Pixels.begin(), map.Image->Pixels.end(), [](uint8_t b) { return b == 1; }));
    EXPECT_TRUE(CallsStartingWith("").empty());
    EXPECT_EQ(Fake().packAlignment, 8);
    EXPECT_EQ(Fake().unpackAlignment, 2);
  }
}

TEST_F(TexmapTest, AReloadReusesTheImageAndAFailedLoadKeepsIt) {
  auto map = Create<TgrTexMap2d>();
  std::istringstream first(TgaFile(4, 4, 32));
  ASSERT_TRUE(map->LoadFromStream(first, 0, 0));
  // Kept as a bare address for comparison, to show that the second load fills the existing image
  // object instead of allocating another. Code holding this pointer sees the new picture after a
  // reload.
  const TImageBuffer* image = map->Image.get();
  std::istringstream second(TgaFile(2, 1, 8));
  ASSERT_TRUE(map->LoadFromStream(second, 0, 0));
  EXPECT_EQ(map->Image.get(), image);
  EXPECT_EQ(map->Format, static_cast<uint32_t>(GL_ALPHA));
  EXPECT_EQ(map->Image->Width, 2);

  // Ten bytes are fewer than the 18 of a TGA header, so the load fails before there is a picture
  // to take over, and the format and size of the previous one remain.
  std::istringstream refused(std::string(10, '\0'));
  EXPECT_FALSE(map->LoadFromStream(refused, 0, 0));
  EXPECT_EQ(map->Format, static_cast<uint32_t>(GL_ALPHA));
  EXPECT_EQ(map->Image->Width, 2);
}

TEST_F(TexmapTest, ImageLoadedRunsAfterEveryLoad) {
  // The hook is counted for one good and one empty stream, and both count. An override therefore
  // cannot take the call as a sign that the load succeeded, and may run while the map has no
  // image.
  struct CountingMap : TgrTexMap2d {
    void ImageLoaded() override { ++loads; }
    int loads = 0;
  } map;
  std::istringstream good(TgaFile(1, 1, 24));
  std::istringstream bad("");
  map.LoadFromStream(good, 0, 0);
  map.LoadFromStream(bad, 0, 0);
  EXPECT_EQ(map.loads, 2);
}

TEST_F(TexmapTest, LoadFromFileTakesOnlyTgaNames) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "moxa_texmap_names";
  // Clears what an interrupted earlier run may have left, so the files found are those written
  // below.
  std::filesystem::remove_all(dir);
  // A directory with a matching ending shows that the extension is taken from the last part of the
  // path: "pictures.tga/f" has none and is refused.
  std::filesystem::create_directories(dir / "pictures.tga");
  const std::pair<const char*, bool> cases[] = {
      {"a.tga", true},      {"b.TGA", true},     {"c.Tga", true},         {"d.bmp", false},
      {"e.tga.bak", false}, {"noext", false},    {"pictures.tga/f", false}, {".tgax", false},
  };
  for (const auto& [name, loads] : cases) {
    // The files hold the same valid picture, so the name alone decides the outcome. The temporary
    // stream closes at the end of the statement, which puts the bytes on disk before the load
    // opens the file.
    std::ofstream(dir / name, std::ios::binary) << TgaFile(2, 2, 24);
    TgrTexMap2d map;
    map.Format = GL_RGB;
    EXPECT_EQ(map.LoadFromFile((dir / name).string()), loads) << name;
    EXPECT_EQ(map.Image != nullptr, loads) << name;
  }
  TgrTexMap2d missing;
  EXPECT_FALSE(missing.LoadFromFile((dir / "missing.tga").string(), 256, 256));
  EXPECT_EQ(missing.Image, nullptr);
  // Neither a refused name nor a missing file shows a message; the caller learns of it from the
  // result.
  EXPECT_TRUE(Captions().empty());
  std::filesystem::remove_all(dir);
}

// One operation with the captions it shows, in order, when each error query reports an error. The
// prepared flag says whether the map already has its texture object when the operation runs.
struct LabelCase {
  const char* name;
  bool prepared;
  bool (*operation)(TgrTexMap2d&);
  std::vector<std::string> labels;
};

TEST_F(TexmapTest, EveryLabelledCheckReportsAndFailsTheResult) {
  // An unprepared map goes through the upload checks, and a prepared one through a shorter path
  // that starts with DrawTexture_1. Prepare and Action run DrawTexture as part of their work, so
  // its labels appear among theirs. The complete lists also show that a failed check does not stop
  // the steps after it.
  const LabelCase cases[] = {
      {"DrawTexture", false, [](TgrTexMap2d& m) { return m.DrawTexture(); },
       {"TgrTexmap.DrawTexture_2", "TgrTexmap.DrawTexture_3", "hej", "TgrTexmap.DrawTexture_4"}},
      {"Prepare", false, [](TgrTexMap2d& m) { return m.Prepare(); },
       {"TgrTexmap.DrawTexture_2", "TgrTexmap.DrawTexture_3", "hej", "TgrTexmap.DrawTexture_4",
        "TgrTexmap.Prepare"}},
      {"DrawTexturePrepared", true, [](TgrTexMap2d& m) { return m.DrawTexture(); },
       {"TgrTexmap.DrawTexture_1", "TgrTexmap.DrawTexture_4"}},
      {"ActionPrepared", true, [](TgrTexMap2d& m) { return m.Action(); },
       {"TgrTexmap.Action_1", "TgrTexmap.Action_2", "TgrTexmap.DrawTexture_1", "TgrTexmap.DrawTexture_4"}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool errors : {true, false}) {
      auto map = LoadedMap();
      // Runs while errors are still off, and the records are cleared next, so the captions
      // compared below come from the operation alone.
      if (c.prepared) map->Prepare();
      ClearRecords();
      Fake().alwaysError = errors;
      EXPECT_EQ(c.operation(*map), !errors);
      EXPECT_EQ(Captions(), errors ? c.labels : std::vector<std::string>{});
      // Switched off before the map is destroyed at the end of this pass and before the next one
      // loads and prepares its own.
      Fake().alwaysError = false;
    }
  }
}

TEST_F(TexmapTest, PrepareSetsParametersThenUploadsWithMipmaps) {
  auto map = LoadedMap();
  // Both settings are made before Prepare, which turns them into the filter and wrap parameters
  // recorded below.
  map->SetLinear(true);
  map->SetTiled(true);
  ClearRecords();
  EXPECT_TRUE(map->Prepare());
  // The object is bound before its parameters are set, because they apply to the bound texture.
  // The unpack alignment becomes 1 before the upload: a row of two RGB pixels is 6 bytes, and with
  // an alignment of 4 OpenGL would expect 8 and read the second row from the wrong place.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "glGenTextures(1)",
                         "glBindTexture(0xde1,7)",
                         "glTexParameteri(0xde1,0x2802,0x2901)",
                         "glTexParameteri(0xde1,0x2803,0x2901)",
                         "glTexParameteri(0xde1,0x2800,0x2601)",
                         "glTexParameteri(0xde1,0x2801,0x2703)",
                         "glPixelStorei(0xcf5,1)",
                         "gluBuild2DMipmaps(0x1907,2,2,0x1907)",
                     }));
  EXPECT_EQ(map->TexName, 7u);
  EXPECT_TRUE(map->Mipmapped);
}

// The upload depends on the picture matching the format, not just on its presence. A 2 x 2 picture
// of 24 bits has 12 bytes, but uploading it as RGBA would read 16, past the end of the pixels.
TEST_F(TexmapTest, AMapWithoutAFittingPictureUploadsNothing) {
  struct Case {
    const char* name;
    void (*arrange)(TgrTexMap2d&);
  };
  const Case cases[] = {
      {"never loaded", [](TgrTexMap2d&) {}},
      {"failed load",
       [](TgrTexMap2d& m) {
         std::istringstream bad("short");
         m.LoadFromStream(bad, 0, 0);
       }},
      {"format wider than picture",
       [](TgrTexMap2d& m) {
         std::istringstream good(TgaFile(2, 2, 24));
         m.LoadFromStream(good, 0, 0);
         m.Format = GL_RGBA;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TgrTexMap2d map;
    c.arrange(map);
    ClearRecords();
    map.DrawTexture();
    map.Prepare();
    EXPECT_TRUE(CallsStartingWith("glTexImage2D").empty());
    EXPECT_TRUE(CallsStartingWith("gluBuild2DMipmaps").empty());
    // Four parameters for each of the two calls, so the texture object is set up even when there
    // is no picture to put in it.
    EXPECT_EQ(CallsStartingWith("glTexParameteri").size(), 8u);  // DrawTexture and Prepare
  }
}

// The map owns its texture object: preparing again deletes the old name, and destroying the map
// deletes the current one. Each name is deleted once.
TEST_F(TexmapTest, TheMapReleasesItsTextureObject) {
  auto map = LoadedMap();
  map->Prepare();
  map->Prepare();  // replaces texture 7 by texture 8
  EXPECT_EQ(CallsStartingWith("glDeleteTextures"), std::vector<std::string>{"glDeleteTextures(7)"});
  ClearRecords();
  map.reset();
  EXPECT_EQ(CallsStartingWith("glDeleteTextures"), std::vector<std::string>{"glDeleteTextures(8)"});

  ClearRecords();
  LoadedMap().reset();  // never prepared: no texture object to delete
  EXPECT_TRUE(CallsStartingWith("glDeleteTextures").empty());
}

}  // namespace
}  // namespace moxa::gr
