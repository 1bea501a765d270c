#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/AviFile.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(std::string(VX_PROGRAM_FOLDER) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t Find(const std::string& bytes, const char* id) {
  const std::size_t at = bytes.find(id);
  EXPECT_NE(at, std::string::npos) << id;
  return at;
}

void PutU32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string ErrorOf(std::string bytes) {
  try {
    ParseAvi(std::move(bytes));
  } catch (const AviError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(AviFile, ReadsTheGeneratedAnimations) {
  struct Case {
    const char* file;
    int width, height, bitCount, frames;
    std::uint32_t microSecPerFrame;
  };
  for (const Case& c : {Case{"Vxbusy.avi", 58, 58, 24, 12, 80000},
                        Case{"lightng2.Avi", 176, 161, 32, 12, 100000}}) {
    SCOPED_TRACE(c.file);
    const AviMovie movie = ReadAviFile(std::string(VX_PROGRAM_FOLDER) + "/" + c.file);
    EXPECT_EQ(movie.width, c.width);
    EXPECT_EQ(movie.height, c.height);
    EXPECT_EQ(movie.bitCount, c.bitCount);
    EXPECT_EQ(movie.FrameCount(), c.frames);
    EXPECT_EQ(movie.microSecPerFrame, c.microSecPerFrame);
    EXPECT_FALSE(movie.topDown);
    EXPECT_EQ(movie.DecodeFrame(c.frames - 1).size(), std::size_t(c.width) * c.height);
  }
}

TEST(AviFile, DecodesRowsFromTheBottomUpAndPaddedRows) {
  // The spinner's rows (58 pixels of 3 bytes) are padded to 176 bytes; its corners show the
  // background, and the lead dot of frame 0 sits at the top centre.
  const AviMovie spinner = ReadAviFile(std::string(VX_PROGRAM_FOLDER) + "/Vxbusy.avi");
  EXPECT_EQ(spinner.Stride(), 176u);
  const std::vector<std::uint32_t> frame = spinner.DecodeFrame(0);
  EXPECT_EQ(frame[0], 0xFFF2F3F7u);
  EXPECT_EQ(frame.back(), 0xFFF2F3F7u);
  EXPECT_EQ(frame[9 * 58 + 29], 0xFF1F4E9Au);   // the lead dot, near the top
  EXPECT_NE(frame[49 * 58 + 29], 0xFF1F4E9Au);  // the faded dot opposite it

  // The lightning's sky is dark blue at the top; the hills at the bottom are nearly black.
  const AviMovie sky = ReadAviFile(std::string(VX_PROGRAM_FOLDER) + "/lightng2.Avi");
  const std::vector<std::uint32_t> first = sky.DecodeFrame(0);
  const std::uint32_t top = first[2];
  const std::uint32_t bottom = first[first.size() - 2];
  EXPECT_GT(top & 0xFF, 0x20u);
  EXPECT_LT(bottom & 0xFF, 0x10u);
}

TEST(AviFile, ANegativeHeightMeansRowsFromTheTop) {
  std::string bytes = ReadFile("lightng2.Avi");
  const std::size_t strf = Find(bytes, "strf");
  PutU32(bytes, strf + 8 + 8, static_cast<std::uint32_t>(-161));
  const AviMovie flipped = ParseAvi(bytes);
  const AviMovie normal = ParseAvi(ReadFile("lightng2.Avi"));
  EXPECT_TRUE(flipped.topDown);
  const auto a = flipped.DecodeFrame(3);
  const auto b = normal.DecodeFrame(3);
  for (int x = 0; x < 176; ++x) EXPECT_EQ(a[x], b[160 * 176 + x]) << x;
}

TEST(AviFile, RejectsBrokenFilesWithAReason) {
  const std::string good = ReadFile("Vxbusy.avi");
  ASSERT_FALSE(good.empty());
  const std::size_t avih = Find(good, "avih");
  const std::size_t strf = Find(good, "strf");
  const std::size_t frame = Find(good, "00db");

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "not a RIFF file"});
  cases.push_back({"text", "hello, this is not a film at all", "not a RIFF file"});
  std::string wave = good;
  std::memcpy(wave.data() + 8, "WAVE", 4);
  cases.push_back({"another RIFF form", wave, "not an AVI file"});
  cases.push_back({"truncated in a frame", good.substr(0, frame + 500), "truncated"});
  cases.push_back({"truncated in the header", good.substr(0, avih + 20), "truncated"});
  // Truncated, with the RIFF size mended to match, so that the inner chunks overrun.
  std::string cut = good.substr(0, frame + 500);
  PutU32(cut, 4, static_cast<std::uint32_t>(cut.size() - 8));
  cases.push_back({"a list longer than the file", cut, "more than its list holds"});
  std::string hugeHeader = good;
  PutU32(hugeHeader, avih + 4, 0x7FFFFFF0u);
  cases.push_back({"a header chunk size past the end", hugeHeader, "more than its list holds"});
  std::string shortFormat = good;
  PutU32(shortFormat, strf + 4, 10);
  cases.push_back({"a format chunk too short", shortFormat, "too short"});
  std::string shortFrame = good;
  PutU32(shortFrame, frame + 4, 100);
  cases.push_back({"a frame chunk too short", shortFrame, "frame 0 holds 100 bytes"});
  std::string compressed = good;
  std::memcpy(compressed.data() + strf + 8 + 16, "MJPG", 4);
  cases.push_back({"compressed frames", compressed, "compressed"});
  std::string sixteen = good;
  sixteen[strf + 8 + 14] = 16;
  cases.push_back({"16-bit frames", sixteen, "16 bits per pixel"});
  std::string zeroWidth = good;
  PutU32(zeroWidth, strf + 8 + 4, 0);
  cases.push_back({"no width", zeroWidth, "frame size 0 x 58"});
  std::string noVideo = good;
  std::memcpy(noVideo.data() + Find(good, "vids"), "auds", 4);
  cases.push_back({"no video stream", noVideo, "no video stream"});
  std::string noFrames = good;
  for (std::size_t at = frame; (at = noFrames.find("00db", at)) != std::string::npos; at += 4) {
    std::memcpy(noFrames.data() + at, "01wb", 4);
  }
  cases.push_back({"no frames", noFrames, "no frames"});

  // The frames inside 100,000 nested "rec " lists: refused, not followed down the stack.
  const std::size_t movi = Find(good, "movi");
  const std::string frames = good.substr(movi + 4);
  constexpr std::size_t kDepth = 100000;
  std::string nested;
  for (std::size_t i = 0; i < kDepth; ++i) {  // from the outermost list in
    std::string header = "LIST....rec ";
    PutU32(header, 4, static_cast<std::uint32_t>(4 + 12 * (kDepth - 1 - i) + frames.size()));
    nested += header;
  }
  nested += frames;
  std::string deep = good.substr(0, movi + 4) + nested;
  PutU32(deep, movi - 4, static_cast<std::uint32_t>(nested.size() + 4));
  PutU32(deep, 4, static_cast<std::uint32_t>(deep.size() - 8));
  cases.push_back({"frame lists nested 100,000 deep", deep, "nested more than 8 deep"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = ErrorOf(c.bytes);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(AviFile, AnyDamagedHeaderByteIsRejectedOrReadSafely) {
  // Every byte of the headers and the first frame chunk's header is set to every value of a
  // small set; parsing either fails with AviError or yields frames that lie inside the file.
  for (const char* file : {"Vxbusy.avi", "lightng2.Avi"}) {
    SCOPED_TRACE(file);
    const std::string good = ReadFile(file);
    const std::size_t end = Find(good, "00db") + 8;
    for (std::size_t at = 0; at < end; ++at) {
      for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(value);
        try {
          const AviMovie movie = ParseAvi(std::move(bytes));
          for (const AviMovie::Span& span : movie.frames) {
            ASSERT_LE(span.offset + span.size, movie.bytes.size()) << at;
          }
          ASSERT_LE(movie.Stride() * movie.height, movie.frames.front().size) << at;
          movie.DecodeFrame(movie.FrameCount() - 1);
        } catch (const AviError&) {
        }
      }
    }
  }
}

TEST(AviFile, AMissingFileIsAnError) {
  EXPECT_THROW(ReadAviFile(std::string(VX_PROGRAM_FOLDER) + "/no-such.avi"), AviError);
}
