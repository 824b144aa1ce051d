// BuildPartTable with synthetic data files (and with the real data when built).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/content_table.h"
#include "gr/opengl.h"
#include "parts/boll.h"
#include "parts/dots.h"
#include "parts/fade_effects.h"
#include "parts/logo_rot.h"
#include "parts/still_image.h"
#include "platform/error.h"
#include "runtime/part_table.h"
#include "tests/support/effect_fixture.h"

namespace moxa::app {
namespace {

using parts::TStillImage;
using runtime::TDemoPart;
using runtime::TPartTable;
using parts::TVerticalDA;

// The first four names are the files that the still-image entries 0, 1, 5 and 9 report as their
// own, in that order; CHROMIC.tga belongs to none of those four. WriteData makes one small picture
// for each name, so a picture added to the table needs its name here too.
const std::vector<std::string> kPictures = {"BLOM_BG.tga", "kretslopp_bak24.tga", "BLOM_FG.tga", "bg1.tga",
                                            "CHROMIC.tga"};

// Runs each test in a temporary folder, since the parts open their files by bare name from the
// current folder. A test first calls WriteData, then BuildPartTable with the fixture's
// DemoContext, and then inspects or renders the entries; the real-data test moves to the data
// folder instead.
class ContentTableTest : public testing::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the set-up would carry on after a failure.
    if (HasFatalFailure()) return;
    EnterTempFolder();
  }

  // Small stand-ins for every file the parts read.
  void WriteData() {
    for (const std::string& name : kPictures) {
      testing::WriteTgaFile(TempPath(name), 8, 8, 32, testing::SolidPixels(8, 8, {200, 100, 50, 255}));
    }
    // The mask has 8 bits per pixel and so one value for each, where the pictures have 32 bits and
    // four.
    testing::WriteTgaFile(TempPath("moln_fade.tga"), 8, 8, 8, testing::SolidPixels(8, 8, {128}));
    // One face over three corners is enough for both models to load.
    const std::vector<std::array<float, 3>> triangle = {{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}};
    testing::WriteTextFile(TempPath("torusknot.ase"), testing::AseObject("torus", triangle, {{0, 1, 2}}));
    testing::WriteTextFile(TempPath("Creds.ase"), testing::AseObject("Frobb", triangle, {{0, 1, 2}}));
  }
};

TEST_F(ContentTableTest, EntersTheTenPartsInOrderWithTheirSettings) {
  WriteData();
  TPartTable table;
  BuildPartTable(table, DemoContext);

  struct Entry {
    std::string name;
    // A type_info cannot be copied, so the entry holds a reference; what typeid refers to lives
    // until the program ends.
    const std::type_info& type;
  };
  const std::vector<Entry> expected = {
      {"FUZZY", typeid(TStillImage)},       {"CLEAN", typeid(TStillImage)},    {"FADEBG1", typeid(TVerticalDA)},
      {"FADEBG2", typeid(TVerticalDA)},     {"DOTS", typeid(parts::Tdots)},    {"BLOM_FG", typeid(TStillImage)},
      {"CREDS1", typeid(parts::TLogoRot)},  {"BOLL", typeid(parts::TBoll)},    {"FADE", typeid(parts::TFadeClear)},
      {"NICEBG1", typeid(TStillImage)},     {"FADEFG", typeid(TVerticalDA)},
  };
  // Fatal on purpose: the loop below indexes expected by the table's count, and a longer table
  // would read past its end.
  ASSERT_EQ(table.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < table.Count(); ++i) {
    EXPECT_EQ(table.NameAt(i), expected[static_cast<size_t>(i)].name);
    // typeid on a reference to a polymorphic object gives the type of the object itself, not
    // TDemoPart.
    const TDemoPart& part = *table.At(i);
    EXPECT_EQ(typeid(part), expected[static_cast<size_t>(i)].type) << table.NameAt(i);
    EXPECT_EQ(part.Context.Device, DemoContext.Device) << table.NameAt(i) << " was set up";
  }

  struct Picture {
    int entry;
    std::string file;
    bool blend;
  };
  for (const Picture& p : std::vector<Picture>{
           {0, "BLOM_BG.tga", false}, {1, "kretslopp_bak24.tga", false}, {5, "BLOM_FG.tga", true}, {9, "bg1.tga", false}}) {
    // A cast to the wrong reference type throws, which fails the test rather than going on with a
    // null pointer.
    const auto& image = dynamic_cast<const TStillImage&>(*table.At(p.entry));
    EXPECT_EQ(image.FileName(), p.file);
    EXPECT_EQ(image.Blend(), p.blend) << p.file;
    EXPECT_TRUE(image.PictureLoaded()) << p.file;
  }

  // The wipes hold pointers to entries of this same table, so addresses are compared: entry 2 goes
  // from nothing to entry 0, and entry 3 from entry 0 to entry 1.
  const auto& fadeIn = dynamic_cast<const TVerticalDA&>(*table.At(2));
  const auto& fadeOver = dynamic_cast<const TVerticalDA&>(*table.At(3));
  EXPECT_EQ(fadeIn.FromPart, nullptr);
  EXPECT_EQ(fadeIn.ToPart, table.At(0));
  EXPECT_EQ(fadeOver.FromPart, table.At(0));
  EXPECT_EQ(fadeOver.ToPart, table.At(1));
  for (const TVerticalDA* wipe : {&fadeIn, &fadeOver}) {
    EXPECT_EQ(wipe->MaskFileName(), "moln_fade.tga");
    EXPECT_TRUE(wipe->MaskLoaded());
  }
  EXPECT_TRUE(dynamic_cast<const parts::TBoll&>(*table.At(7)).ChromeLoaded());
  EXPECT_EQ(gr::GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ContentTableTest, ScriptNamesFindTheirPartsWithoutRegardToCase) {
  WriteData();
  TPartTable table;
  BuildPartTable(table, DemoContext);
  struct Lookup {
    std::string name;
    int entry;  // -1: not found
  };
  // Boll2 and Fad show that the whole name must match: neither a longer name nor the start of FADE
  // finds an entry.
  const std::vector<Lookup> lookups = {{"fuzzy", 0},  {"Fuzzy", 0}, {"FUZZY", 0}, {"Fade", 8},
                                       {"fadebg2", 3}, {"Boll", 7},  {"Boll2", -1}, {"Fad", -1}};
  for (const Lookup& l : lookups) {
    EXPECT_EQ(table.Find(l.name), l.entry < 0 ? nullptr : table.At(l.entry)) << l.name;
  }
}

// The script may show FadeBG2 without ever naming Fuzzy or Clean: the wipe
// draws both through its own passes, so both start their local time.
TEST_F(ContentTableTest, AWipeDrawsTheStillImagesItTookByPosition) {
  WriteData();
  TPartTable table;
  BuildPartTable(table, DemoContext);
  table.Find("FadeBG2")->Render(0x4100, 1.0f, 1234.0);
  EXPECT_EQ(table.Find("Fuzzy")->FirstRenderTime, 1234.0);
  EXPECT_EQ(table.Find("Clean")->FirstRenderTime, 1234.0);
  // A part that has not been drawn keeps 0.0, which shows that the wipe started only the pictures
  // it uses.
  EXPECT_EQ(table.Find("niceBG1")->FirstRenderTime, 0.0);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// FadeFG wipes to the second picture over what the frame already holds: it
// draws the second picture only.
TEST_F(ContentTableTest, TheOverlayWipeDrawsOnlyTheSecondPicture) {
  WriteData();
  TPartTable table;
  BuildPartTable(table, DemoContext);
  table.Find("FadeFG")->Render(0, 1.0f, 1234.0);
  EXPECT_EQ(table.Find("Fuzzy")->FirstRenderTime, 0.0);
  EXPECT_EQ(table.Find("Clean")->FirstRenderTime, 1234.0);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// A missing model ends start-up with the file-open message; a missing picture does not.
TEST_F(ContentTableTest, OnlyMissingModelsEndTheBuild) {
  struct Case {
    std::string removed;
    std::string error;  // empty: the build completes
  };
  const std::vector<Case> cases = {
      {"BLOM_BG.tga", ""},
      {"moln_fade.tga", ""},
      {"Creds.ase", "Cannot open file Creds.ase"},
      {"torusknot.ase", "Cannot open file torusknot.ase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    // Writes the full set again in each round, which brings back the file removed in the round
    // before.
    WriteData();
    std::filesystem::remove(TempPath(c.removed));
    TPartTable table;
    if (c.error.empty()) {
      EXPECT_NO_THROW(BuildPartTable(table, DemoContext));
      // The part whose picture is missing still takes its place, so the positions of the later
      // entries do not shift.
      EXPECT_EQ(table.Count(), 11);
    } else {
      try {
        BuildPartTable(table, DemoContext);
        // Reached only if the build did not throw; the catch below compares the exact text, which
        // EXPECT_THROW would not.
        ADD_FAILURE() << "no error";
      } catch (const platform::Error& error) {
        EXPECT_EQ(std::string(error.what()), c.error);
      }
    }
  }
}

// The demo's own data, when the build has made it.
TEST_F(ContentTableTest, BuildsFromTheRealDataWithoutOpenGLErrors) {
  const std::filesystem::path data = MOXA_DATA_DIR;
  for (const char* name : {"BLOM_BG.tga", "moln_fade.tga", "torusknot.ase", "Creds.ase", "CHROMIC.tga", "bg1.tga"}) {
    if (!std::filesystem::exists(data / name)) GTEST_SKIP() << "no " << name << " in " << data;
  }
  // Replaces the temporary folder chosen in SetUp, so that the bare file names now lead to the
  // real data.
  std::filesystem::current_path(data);
  TPartTable table;
  BuildPartTable(table, DemoContext);
  ASSERT_EQ(table.Count(), 11);
  for (int entry : {0, 1, 5, 9}) {
    EXPECT_TRUE(dynamic_cast<const TStillImage&>(*table.At(entry)).PictureLoaded()) << table.NameAt(entry);
  }
  EXPECT_TRUE(dynamic_cast<const TVerticalDA&>(*table.At(2)).MaskLoaded());
  EXPECT_TRUE(dynamic_cast<const parts::TBoll&>(*table.At(7)).ChromeLoaded());
  double time = 100.0;
  // Time rises before each call, so entry 0 is drawn at 101 and entry 10 at 111; only entry 0 gets
  // non-zero flags.
  for (int i = 0; i < table.Count(); ++i) table.At(i)->Render(i == 0 ? 0x4100 : 0, 1.0f, time += 1.0);
  EXPECT_EQ(DrainGLErrors(), 0u);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace moxa::app
