// Texture state nodes against the recording binding: the fixed order of unit,
// environment, coordinate generation and map; unit reselection in Restore;
// tags of sub-nodes; environment and generation modes; release of sub-nodes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gr/texture.h"
#include "tests/gr_tex/tex_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::CallsStartingWith;
using testing::Fake;
using Lines = std::vector<std::string>;

// Each test builds nodes, runs Action or Restore on them and compares the recorded GL calls, kept
// as text lines in call order, with an expected list. Most tests clear the records after set-up,
// so only the step under test is compared. FullNode supplies a node with every part filled in; the
// other tests build bare nodes, where a sub-node comes into being only when its accessor is first
// called. The GL entry table is shared state, which one test changes while it runs.
class TextureNodeTest : public testing::RecordingTexTest {
 protected:
  // A node with all three sub-nodes: unit 1, modulate, sphere map on S and T, a prepared map.
  static std::unique_ptr<TgrTexture> FullNode() {
    auto node = Create<TgrTexture>();
    node->SetTextureUnit(1);
    node->TexEnv()->asSimple()->SetEnvMode(teModulate);
    node->AutoCoord()->SetGenEnabled(0, true);
    node->AutoCoord()->SetGenEnabled(1, true);
    node->AutoCoord()->SetGenMode(0, tgSphereMap);
    node->AutoCoord()->SetGenMode(1, tgSphereMap);
    // The prepared map is the texture bound as 7 in the Action test and deleted as 7 in the
    // release test.
    node->TexMap()->Prepare();
    return node;
  }
};

TEST_F(TextureNodeTest, ActionSelectsTheUnitBeforeSettingItsState) {
  auto node = FullNode();
  ClearRecords();
  EXPECT_TRUE(node->Action());
  // OpenGL keeps environment, generation and texturing state per unit, so the selection has to
  // come first or the rest would land on whichever unit was current. R and Q were never enabled,
  // yet they are switched off explicitly, so nothing left by an earlier node can leak in.
  EXPECT_EQ(Calls(), (Lines{
                         "glActiveTextureARB(0x84c1)",
                         "glTexEnvi(0x2300,0x2200,0x2100)",
                         "glEnable(0xc60)",
                         "glTexGeni(0x2000,0x2500,0x2402)",
                         "glEnable(0xc61)",
                         "glTexGeni(0x2001,0x2500,0x2402)",
                         "glDisable(0xc62)",
                         "glDisable(0xc63)",
                         "glEnable(0xde1)",
                         "glBindTexture(0xde1,7)",
                         "glDisable(0xde1)",  // Restore at the end, the unit still selected
                     }));
}

TEST_F(TextureNodeTest, EveryLabelledCheckOfTheNodeAndItsPartsReports) {
  auto node = FullNode();
  ClearRecords();
  // With every check failing, Action returns false but still runs to the end: the captions go on
  // to Action_7 instead of stopping at the first error.
  Fake().alwaysError = true;
  EXPECT_FALSE(node->Action());
  EXPECT_EQ(Captions(), (Lines{
                            "TgrTexture.Action_1",        "TgrTexture.Action_2",        "TgrTexEnvSimple.Action",
                            "TgrTexEnvSimple.Action",     "TgrTexEnvSimple.Action",     "TgrTexture.Action_3",
                            "TgrTextureAutoCoord.Action", "TgrTexture.Action_4",        "TgrTexmap.Action_1",
                            "TgrTexmap.Action_2",         "TgrTexmap.DrawTexture_1",    "TgrTexmap.DrawTexture_4",
                            "TgrTexture.Action_5",        "TgrTexture.Action_6",        "TgrTexture.Action_7",
                        }));
}

TEST_F(TextureNodeTest, UnitSelectionNeedsTheEntryPointAndAUnitUpToThree) {
  struct Case {
    const char* name;
    bool entryPoint;
    uint8_t unit;
    Lines selections;
  };
  // The selected value is 0x84c0 plus the unit, so unit 3 gives 0x84c3. Unit 4 is out of range and
  // expects no selection, just as a null entry point does.
  const Case cases[] = {
      {"unit 0", true, 0, {"glActiveTextureARB(0x84c0)"}},
      {"unit 3", true, 3, {"glActiveTextureARB(0x84c3)"}},
      {"unit 4", true, 4, {}},
      {"no entry point", false, 1, {}},
  };
  // Kept because the loop overwrites the table entry; each row sets it again from this copy.
  const auto activeTexture = GL.glActiveTextureARB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    GL.glActiveTextureARB = c.entryPoint ? activeTexture : nullptr;
    TgrTexture node;
    node.SetTextureUnit(c.unit);
    // Requesting only the map leaves the environment and coordinate sub-nodes uncreated, which is
    // why their calls must be absent below.
    node.TexMap();
    node.Action();
    EXPECT_EQ(CallsStartingWith("glActiveTextureARB"), c.selections);
    // The map alone: no environment mode, coordinate generation untouched.
    EXPECT_TRUE(CallsStartingWith("glTexEnvi").empty());
    EXPECT_TRUE(CallsStartingWith("glTexGen").empty());
    // The prefix 0xc6 covers all four generation switches, 0xc60 to 0xc63.
    EXPECT_TRUE(CallsStartingWith("glEnable(0xc6").empty());
    EXPECT_TRUE(CallsStartingWith("glDisable(0xc6").empty());
  }
}

TEST_F(TextureNodeTest, RestoreReselectsTheUnitOnlyForAnOwnerCallWithMultitexture) {
  struct Case {
    bool offered;
    bool autoRestore;
    Lines calls;
  };
  // With AutoRestore off the owner may call Restore after another unit was selected, so unit 2 is
  // selected again as 0x84c2. With it on, Restore counts as the tail of Action and relies on the
  // current unit.
  const Case cases[] = {
      {true, false, {"glActiveTextureARB(0x84c2)", "glDisable(0xde1)"}},
      {false, false, {"glDisable(0xde1)"}},
      {true, true, {"glDisable(0xde1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("offered ") + (c.offered ? "yes" : "no") + ", AutoRestore " +
                 (c.autoRestore ? "on" : "off"));
    OfferExtensions(c.offered ? "GL_EXT_bgra GL_ARB_multitexture" : "GL_EXT_bgra");
    TgrTexture node;
    node.SetTextureUnit(2);
    node.SetAutoRestore(c.autoRestore);
    ClearRecords();
    // Action never ran and there are no sub-nodes, yet Restore still succeeds and switches
    // texturing off.
    EXPECT_TRUE(node.Restore());
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(TextureNodeTest, WithoutAutoRestoreTexturingStaysOnUntilRestore) {
  auto node = FullNode();
  node->SetAutoRestore(false);
  ClearRecords();
  node->Action();
  // With AutoRestore off, whoever called Action has to call Restore, or texturing stays enabled
  // for later drawing.
  EXPECT_TRUE(CallsStartingWith("glDisable(0xde1)").empty());
  node->Restore();
  EXPECT_EQ(CallsStartingWith("glDisable(0xde1)").size(), 1u);
}

TEST_F(TextureNodeTest, SubNodesTakeTheTagOnTheirFirstRequestOnly) {
  TgrTexture node;
  node.SetTag(5);
  TgrTexMap2d* map = node.TexMap();
  TgrTexEnvSimple* env = node.TexEnv();
  // The tag is copied when a sub-node is created: map and environment keep 5, and only the
  // coordinate node, requested after this change, gets 9.
  node.SetTag(9);
  TgrTextureAutoCoord* coord = node.AutoCoord();
  EXPECT_EQ(map->Tag, 5);
  EXPECT_EQ(env->Tag, 5);
  EXPECT_EQ(coord->Tag, 9);
  EXPECT_EQ(node.TexMap(), map);
  EXPECT_EQ(node.TexEnv(), env);
  EXPECT_EQ(env->asSimple(), env);
  // The base environment answers null, so code holding one of unknown kind has to test the result
  // before using it.
  EXPECT_EQ(TgrTexEnv().asSimple(), nullptr);
}

TEST_F(TextureNodeTest, SubNodesAreReleasedWithTheNode) {
  auto node = FullNode();
  ClearRecords();
  node.reset();
  // Comparing the whole list also catches a second delete of the same texture.
  EXPECT_EQ(CallsStartingWith("glDeleteTextures"), Lines{"glDeleteTextures(7)"});
}

TEST_F(TextureNodeTest, EnvironmentModes) {
  // A mode of -1 means SetEnvMode is not called, which shows the default. A null call means no GL
  // call is expected: mode 5 is unknown, and Action still returns true.
  const std::pair<int, const char*> cases[] = {
      {-1, "glTexEnvi(0x2300,0x2200,0x2101)"},  // a new node: GL_DECAL
      {teReplace, "glTexEnvi(0x2300,0x2200,0x1e01)"}, {teDecal, "glTexEnvi(0x2300,0x2200,0x2101)"},
      {teModulate, "glTexEnvi(0x2300,0x2200,0x2100)"}, {teBlend, "glTexEnvi(0x2300,0x2200,0xbe2)"},
      {teAdd, "glTexEnvi(0x2300,0x2200,0x104)"},       {5, nullptr},
  };
  for (const auto& [mode, call] : cases) {
    SCOPED_TRACE(mode);
    ClearRecords();
    TgrTexEnvSimple env;
    if (mode >= 0) env.SetEnvMode(static_cast<uint8_t>(mode));
    EXPECT_TRUE(env.Action());
    EXPECT_EQ(Calls(), call ? Lines{call} : Lines{});
  }
}

TEST_F(TextureNodeTest, GenerationModesAndPlanes) {
  TgrTextureAutoCoord coord;
  // Only the two linear modes send their plane, object linear under 0x2501 and eye linear under
  // 0x2502; reflection mapping sends none.
  coord.GenPlanes[0] = {1, 2, 3, 4};
  coord.GenPlanes[1] = {5, 6, 7, 8};
  coord.SetGenEnabled(0, true);
  coord.SetGenMode(0, tgObjectLinear);
  coord.SetGenEnabled(1, true);
  coord.SetGenMode(1, tgEyeLinear);
  coord.SetGenEnabled(2, true);
  coord.SetGenMode(2, tgReflectionMap);
  coord.SetGenEnabled(3, true);
  coord.SetGenMode(3, 7);  // no such mode: enabled, no mode set
  coord.SetGenEnabled(4, true);  // no such coordinate: ignored
  // A negative index has to be dropped too; the expected lines hold no call for it.
  coord.SetGenMode(-1, tgNormalMap);
  EXPECT_TRUE(coord.Action());
  // Nothing was cleared beforehand, so this also shows that the setters make no GL calls. Each
  // coordinate is finished before the next: enable, mode, then plane.
  EXPECT_EQ(Calls(), (Lines{
                         "glEnable(0xc60)",
                         "glTexGeni(0x2000,0x2500,0x2401)",
                         "glTexGenfv(0x2000,0x2501,1,2,3,4)",
                         "glEnable(0xc61)",
                         "glTexGeni(0x2001,0x2500,0x2400)",
                         "glTexGenfv(0x2001,0x2502,5,6,7,8)",
                         "glEnable(0xc62)",
                         "glTexGeni(0x2002,0x2500,0x8512)",
                         "glEnable(0xc63)",
                     }));

  ClearRecords();
  TgrTextureAutoCoord none;
  none.Action();
  EXPECT_EQ(Calls(), (Lines{"glDisable(0xc60)", "glDisable(0xc61)", "glDisable(0xc62)", "glDisable(0xc63)"}));
}

}  // namespace
}  // namespace moxa::gr
