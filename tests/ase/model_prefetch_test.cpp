// The start-up prefetch of models: a load that takes a prefetched model gets
// the model a read on the spot gives, a file named twice serves two loads,
// and a file whose reading has something to report is read again on the
// spot, which alone reports it. Untaken() tells which requests were not
// served read ahead, so a prefetch that reads nothing cannot pass.
#include "ase/model_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ase/ase_reader.h"
#include "platform/background_worker.h"
#include "platform/error.h"
#include "tests/ase/ase_fixture.h"
#include "tests/ase/ase_test_support.h"

namespace moxa::ase {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("moxa-model-prefetch-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return (path_ / name).string();
  }

 private:
  fs::path path_;
};

// What a load read: every object's name and its meshes' vertices and faces,
// and the materials' names.
std::string Summary(const TASE_Tokenizer& model) {
  std::string text = model.FileName() + "\n";
  for (const auto& object : model.Objects()) {
    text += "object " + object->Name + "\n";
    for (const auto& mesh : object->Meshes) {
      text += " mesh " + std::to_string(mesh->NumVertex) + " " + std::to_string(mesh->NumFaces) + ":";
      for (const TVector3f& v : mesh->Vertices)
        text += " " + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
      for (const TASE_Face& f : mesh->FaceList) text += " " + std::to_string(f.A) + "/" + std::to_string(f.B) + "/" +
                                                          std::to_string(f.C);
      text += "\n";
    }
  }
  for (const auto& material : model.Materials()) text += "material " + material->Name + "\n";
  return text;
}

std::string Load(const std::string& file) { return Summary(*TASE_Tokenizer::LoadFromFile(file)); }

// False where the build starts no worker thread (there nothing is read ahead).
bool StartsAThread(platform::BackgroundWorker& worker) {
  return worker.Post([] {});
}

TEST(ModelPrefetchTest, TakenModelsEqualReadsOnTheSpotAndATwiceNamedFileServesTwoLoads) {
  const Folder folder;
  const std::string scene = folder.Write("scene.ase", testing::kSceneFixture);
  const std::string box = folder.Write("box.ase", testing::GeomWithMesh("Box01", "*MESH_NUMVERTEX 2\n*MESH_VERTEX_LIST {\n"
                                                                               "*MESH_VERTEX 0 1 2 3\n*MESH_VERTEX 1 4 5 6\n}\n"));
  const std::string expectedScene = Load(scene);
  const std::string expectedBox = Load(box);
  ASSERT_NE(expectedScene.find("object "), std::string::npos);
  platform::BackgroundWorker worker;
  if (!StartsAThread(worker)) GTEST_SKIP() << "this build starts no worker thread";
  const TAseModelPrefetch prefetch(worker, {scene, box, scene});
  EXPECT_EQ(Load(scene), expectedScene);
  EXPECT_EQ(prefetch.Untaken(), (std::vector<std::string>{scene, box}));
  EXPECT_EQ(Load(box), expectedBox);
  EXPECT_EQ(Load(scene), expectedScene);
  EXPECT_TRUE(prefetch.Untaken().empty());
  // Past its requests the file is read on the spot, as without a prefetch.
  EXPECT_EQ(Load(scene), expectedScene);
}

TEST(ModelPrefetchTest, WhatTheWorkerCannotReadQuietlyIsReadAndReportedOnTheSpot) {
  const Folder folder;
  const std::string refused =
      folder.Write("refused.ase", testing::GeomWithMesh("Box01", "*MESH_NUMVERTEX 2000000000\n"));
  const std::string missing = folder.Write("present.ase", testing::kSceneFixture) + ".gone";
  const std::string good = folder.Write("good.ase", testing::kSceneFixture);
  const std::string expected = Load(good);
  testing::DebugCapture debug;
  {
    platform::BackgroundWorker worker;
    if (!StartsAThread(worker)) GTEST_SKIP() << "this build starts no worker thread";
    const TAseModelPrefetch prefetch(worker, {refused, missing, good});
    EXPECT_EQ(Load(refused).find("object Box01"), refused.size() + 1);
    EXPECT_THROW(Load(missing), platform::Error);
    EXPECT_EQ(Load(good), expected);
    EXPECT_EQ(prefetch.Untaken(), (std::vector<std::string>{refused, missing})) << "the good file came read ahead";
  }
  int reports = 0;
  for (const std::string& line : debug.lines) reports += line.find("refused.ase line ") != std::string::npos;
  EXPECT_EQ(reports, 1) << "the read on the spot's line, not the worker's";
}

}  // namespace
}  // namespace moxa::ase
