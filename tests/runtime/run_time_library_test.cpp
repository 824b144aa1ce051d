/*
 * Checks run-time loading of the sound and font libraries from both sides: the real tables must
 * open with the sampled entry points filled in, and LoadRunTimeLibrary must return null with a
 * reason naming what failed.
 */
#include "platform/linux/run_time_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/mixer_library.h"
#include "platform/linux/ttf_library.h"

namespace moxa::platform {
namespace {

TEST(RunTimeLibraryTest, TheSoundAndFontLibrariesOpenWithEveryEntryPoint) {
  const MixerFunctions* mixer = MixerLibrary();
  ASSERT_NE(mixer, nullptr) << MixerLibraryError();
  EXPECT_NE(mixer->Mix_OpenAudio, nullptr);
  EXPECT_EQ(MixerLibrary(), mixer) << "opened once";
  const TtfFunctions* ttf = TtfLibrary();
  ASSERT_NE(ttf, nullptr) << TtfLibraryError();
  EXPECT_NE(ttf->TTF_RenderUTF8_Blended, nullptr);
}

TEST(RunTimeLibraryTest, AMissingLibraryOrEntryPointGivesNoTableAndSaysWhy) {
  struct Case {
    const char* file;
    const char* symbol;
    const char* why;  // part of the reason
  };
  // The first case fails at opening the file, so its symbol plays no part; the second needs the
  // real mixer library installed, since only an opened library can lack a symbol.
  const std::vector<Case> cases = {
      {"libmoxa-no-such-library.so.0", "Mix_OpenAudio", "libmoxa-no-such-library.so.0"},
      {"libSDL2_mixer-2.0.so.0", "Mix_NoSuchFunction", "libSDL2_mixer-2.0.so.0 has no Mix_NoSuchFunction"},
  };
  for (const Case& c : cases) {
    void* address = reinterpret_cast<void*>(1);
    std::string why;
    EXPECT_EQ(LoadRunTimeLibrary(c.file, {{c.symbol, &address}}, &why), nullptr) << c.file;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace moxa::platform
