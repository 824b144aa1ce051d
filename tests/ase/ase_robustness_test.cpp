// The reader takes outside input: whatever the bytes, it must not crash, read
// or write outside its arrays, or allocate without bound. These tests feed it
// every prefix of a complete file and many randomly damaged copies; the
// sanitizer build turns any stray access into a failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "gr/primitive.h"
#include "platform/error.h"
#include "tests/ase/ase_fixture.h"
#include "tests/ase/ase_test_support.h"

namespace moxa::ase {
namespace {

using testing::DebugCapture;
using testing::kSceneFixture;
using testing::ReadAse;

// The declared counts and the arrays agree, and every mesh converts in both
// forms into primitives whose indices name existing vertices.
void ExpectConsistent(const TASE_Tokenizer& reader) {
  for (const auto& object : reader.Objects()) {
    for (const auto& mesh : object->Meshes) {
      EXPECT_EQ(static_cast<std::size_t>(mesh->NumVertex), mesh->VertexCount());
      EXPECT_EQ(static_cast<std::size_t>(mesh->NumFaces), mesh->FaceCount());
      EXPECT_EQ(3 * static_cast<int32_t>(mesh->FaceCount()), MeshToPrimitive(*mesh)->VertexCount);
      auto indexed = MeshToIndexedPrimitive(*mesh);
      for (int32_t index : indexed->Indices) {
        EXPECT_TRUE(index >= 0 && index < indexed->VertexCount);
      }
    }
  }
}

// Reads the text; an over-long word may end reading with the tokenizer's range error.
void ReadAndCheck(const std::string& text) {
  try {
    auto reader = ReadAse(text);
    ExpectConsistent(*reader);
  } catch (const platform::Error& e) {
    const std::string message = e.what();
    EXPECT_EQ(0u, message.rfind("test.ase:", 0)) << message;
    EXPECT_NE(std::string::npos, message.find(": Range check error")) << message;
  }
}

TEST(AseRobustness, FixtureReadsCompletely) {
  DebugCapture debug;
  auto reader = ReadAse(kSceneFixture);
  ASSERT_EQ(2u, reader->Objects().size());
  EXPECT_EQ("Square", reader->Objects()[0]->Name);
  EXPECT_EQ("Blob", reader->Objects()[1]->Name);
  EXPECT_EQ(2u, reader->Objects()[1]->Meshes.size());
  ASSERT_EQ(2u, reader->Materials().size());
  EXPECT_EQ("Sub", reader->Materials()[1]->Name);
  EXPECT_TRUE(debug.lines.empty());
}

TEST(AseRobustness, EveryPrefixOfAFileReadsSafely) {
  DebugCapture debug;
  const std::string text = kSceneFixture;
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    ReadAndCheck(text.substr(0, length));
    if (HasFailure()) return;
  }
}

TEST(AseRobustness, RandomlyDamagedFilesReadSafely) {
  DebugCapture debug;
  const std::string original = kSceneFixture;
  // Bytes that change the structure: braces, signs, digits, line ends, quotes,
  // keyword characters and bytes outside ASCII.
  const std::string alphabet = "{}{}*-.0123456789 \t\r\n\":_AZaz\xff\x80";
  std::mt19937 random(20240611u);
  for (int copy = 0; copy < 400; ++copy) {
    std::string text = original;
    const int edits = 1 + static_cast<int>(random() % 12);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 4) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        case 2: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, text.substr(random() % text.size(), random() % 64)); break;
      }
    }
    SCOPED_TRACE(copy);
    ReadAndCheck(text);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace moxa::ase
