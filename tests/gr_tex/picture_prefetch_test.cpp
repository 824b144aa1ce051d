// The start-up prefetch of pictures: a load that takes a prefetched picture
// leaves the map exactly as a normal load does, a picture named twice serves
// two loads, and a picture the worker could not prepare is loaded the normal
// way, which alone reports it. Untaken() tells which requests were not
// served prepared, so a prefetch that prepares nothing cannot pass.
#include "gr/picture_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gr/texmap.h"
#include "platform/background_worker.h"
#include "platform/debug.h"
#include "tests/gr_tex/tex_recorder.h"
#include "tests/gr_tex/tga_file.h"

namespace moxa::gr {
namespace {

namespace fs = std::filesystem;

std::string TgaFile(int width, int height, int bits) {
  return testing::TgaFile(width, height, bits, testing::TPixelBytes::Noise);
}

// A scratch directory that lives as long as the object. The process id keeps test programs running
// side by side apart, but within one process the path is always the same, so a second Folder would
// wipe the files of the first: keep one alive at a time.
class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("moxa-prefetch-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }

 private:
  fs::path path_;
};

struct Loaded {
  bool Result = false;
  uint32_t Format = 0;
  int Width = 0, Height = 0, Bits = 0;
  std::vector<uint8_t> Pixels;
};

// Copies out what a load leaves in the map, so that results can be compared after their maps are
// gone. The image may be absent after a refused load; its fields then keep their zeros.
Loaded Load(const std::string& file, int width, int height) {
  auto map = Create<TgrTexMap2d>();
  Loaded loaded;
  loaded.Result = map->LoadFromFile(file, width, height);
  loaded.Format = map->Format;
  if (map->Image) {
    loaded.Width = map->Image->Width;
    loaded.Height = map->Image->Height;
    loaded.Bits = map->Image->Bits;
    loaded.Pixels = map->Image->Pixels;
  }
  return loaded;
}

void ExpectSame(const Loaded& a, const Loaded& b, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.Result, b.Result);
  EXPECT_EQ(a.Format, b.Format);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.Bits, b.Bits);
  // Compared as a bool so that a mismatch prints one line instead of the bytes of two pictures.
  EXPECT_TRUE(a.Pixels == b.Pixels) << "picture bytes differ";
}

class PicturePrefetchTest : public testing::RecordingTexTest {};

// False where the build starts no worker thread (there nothing is prepared).
bool StartsAThread(platform::BackgroundWorker& worker) {
  return worker.Post([] {});
}

TEST_F(PicturePrefetchTest, TakenPicturesEqualNormalLoadsAndATwiceNamedOneServesTwoLoads) {
  const Folder folder;
  const std::string photo = folder.Write("photo.tga", TgaFile(640, 480, 24));
  const std::string mask = folder.Write("mask.tga", TgaFile(30, 20, 8));
  const std::string alpha = folder.Write("alpha.TGA", TgaFile(100, 60, 32));
  struct Case {
    std::string file;
    int width, height;
  };
  const std::vector<Case> cases = {{photo, 0, 0}, {mask, 0, 0}, {alpha, 256, 256}, {mask, 0, 0}};
  std::vector<Loaded> normal;
  // The reference loads run before the prefetch exists, so they cannot be served by it.
  for (const Case& c : cases) normal.push_back(Load(c.file, c.width, c.height));

  std::vector<TgrPicturePrefetch::TRequest> requests;
  for (const Case& c : cases) requests.push_back({c.file, c.width, c.height});
  platform::BackgroundWorker worker;
  if (!StartsAThread(worker)) GTEST_SKIP() << "this build starts no worker thread";
  // Declared after the worker and so destroyed before it.
  const TgrPicturePrefetch prefetch(worker, requests);
  for (size_t i = 0; i < cases.size(); ++i) {
    ExpectSame(Load(cases[i].file, cases[i].width, cases[i].height), normal[i], cases[i].file);
    // By now the photo and the first mask request are taken, so the second mask request and the
    // alpha picture remain. One mask load must use up only one of its two requests.
    if (i == 1) {
      EXPECT_EQ(prefetch.Untaken().size(), 2u) << "the mask's second load and the alpha picture";
    }
  }
  EXPECT_TRUE(prefetch.Untaken().empty());
  // Past its requests the map loads the file itself, as it would without a prefetch.
  ExpectSame(Load(mask, 0, 0), normal[1], "a third load of the mask");
}

TEST_F(PicturePrefetchTest, WhatTheWorkerCannotPrepareIsLoadedAndReportedTheNormalWay) {
  const Folder folder;
  const std::string refused = folder.Write("short.tga", std::string(10, '\0'));
  // Appending to the path of a real file gives the name of one that was never written.
  const std::string missing = folder.Write("present.tga", TgaFile(4, 4, 24)) + ".gone.tga";
  const std::string good = folder.Write("good.tga", TgaFile(8, 8, 24));
  std::vector<std::string> lines;
  const platform::DebugSink saved =
      platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
  const Loaded expected = Load(good, 16, 16);
  {
    // The inner block ends the worker and the prefetch while the test's sink is still in place, so
    // the lines are counted only after both are gone.
    platform::BackgroundWorker worker;
    if (!StartsAThread(worker)) {
      // The skip returns from the test, so the old sink has to be put back first; the current one
      // refers to the local list of lines.
      platform::SetDebugSink(saved);
      GTEST_SKIP() << "this build starts no worker thread";
    }
    // A request without a size counts as 0 x 0, as the names in Untaken show. The text file is
    // requested but never loaded here, so it stays untaken in any case.
    const TgrPicturePrefetch prefetch(worker, {{refused}, {missing}, {good, 16, 16}, {"notes.txt"}});
    EXPECT_FALSE(Load(refused, 0, 0).Result);
    EXPECT_FALSE(Load(missing, 0, 0).Result);
    ExpectSame(Load(good, 16, 16), expected, "a good picture among bad ones");
    EXPECT_EQ(prefetch.Untaken(), (std::vector<std::string>{refused + " 0x0", missing + " 0x0", "notes.txt 0x0"}))
        << "the good picture came prepared; the others were loaded the normal way, or not at all";
  }
  platform::SetDebugSink(saved);
  int refusals = 0;
  // Adds 1 for each line that contains the text.
  for (const std::string& line : lines) refusals += line.find("short.tga: picture refused") != std::string::npos;
  EXPECT_EQ(refusals, 1) << "the normal load's line, not the worker's";
}

}  // namespace
}  // namespace moxa::gr
