#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "integration/MarkerSlot.h"

namespace {

// A stub file of the running test's own (ctest runs the tests of this file side by side).
std::string Stub(const std::string& bytes) {
  const std::string path = ::testing::TempDir() + "/stub-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(MarkerSlot, WritesOverTheFirstMarkerBehindTheStart) {
  const struct {
    const char* what;
    std::string stub;
    std::size_t start;
    bool found;
    std::string after;
  } cases[] = {
      {"right behind the start", "xZXPath......tail", 0, true, "x\"/a b\"......tail"},
      {"at the start itself: skipped", "ZXPath......", 0, false, "ZXPath......"},
      {"after a near match", "_ZXPxZXPath....", 0, true, "_ZXPx\"/a b\"...."},
      // A near match consumes the byte that differed: a marker beginning there is not seen.
      {"inside a near match", "_ZZXPath....", 0, false, "_ZZXPath...."},
      {"inside a longer near match", "_ZXPaZXPath..", 0, false, "_ZXPaZXPath.."},
      {"at the file's end, just fitting", "__ZXPath", 0, true, "__\"/a b\""},
      {"before the start", "ZXPath__ZXPath....", 2, true, "ZXPath__\"/a b\"...."},
      {"none at all", "__ZXPat", 0, false, "__ZXPat"},
  };
  for (const auto& c : cases) {
    const std::string path = Stub(c.stub);
    EXPECT_EQ(WriteMarkerSlot(path, "ZXPath", c.start, "\"/a b\"", 64), c.found) << c.what;
    EXPECT_EQ(Bytes(path), c.after) << c.what;
  }
}

TEST(MarkerSlot, AValueThatDoesNotFitIsRefusedAndNothingIsWritten) {
  std::string path = Stub("_ZXPath....tail");
  EXPECT_THROW(WriteMarkerSlot(path, "ZXPath", 0, std::string(11, 'v'), 10), std::runtime_error);
  EXPECT_EQ(Bytes(path), "_ZXPath....tail");
  path = Stub("_ZXPath");  // room is claimed, but the file ends behind the marker
  EXPECT_THROW(WriteMarkerSlot(path, "ZXPath", 0, std::string(8, 'v'), 100), std::runtime_error);
  EXPECT_EQ(Bytes(path), "_ZXPath");
  EXPECT_THROW(WriteMarkerSlot(::testing::TempDir() + "/missing.bin", "ZXPath", 0, "v", 10),
               std::runtime_error);
}

TEST(MarkerSlot, TheProgressStepsEveryThousandScannedBytes) {
  const std::string path = Stub(std::string(5000, '.') + std::string(200000, '-') + "ZXPath");
  int steps = 0;
  EXPECT_TRUE(WriteMarkerSlot(path, "ZXPath", 0, "v", 6, [&steps] { ++steps; }));
  EXPECT_EQ(steps, 205);  // offsets 1000 to 205000, the blocks read in between included
}
