#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A broken or unsupported AVI file; the text says what is wrong with it.
class AviError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An AVI file of uncompressed 24- or 32-bit frames: the RIFF form "AVI " with its "hdrl" header
// list (the main header and one video stream with its bitmap format) and its "movi" list of
// frames. Only the first video stream is read.
struct AviMovie {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // 24 or 32
  bool topDown = false;
  std::uint32_t microSecPerFrame = 0;
  std::string bytes;  // the whole file
  struct Span {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Span> frames;  // each frame's pixel data within `bytes`

  int FrameCount() const { return static_cast<int>(frames.size()); }
  // Bytes of one row of pixels, padded to four bytes as in a device-independent bitmap.
  std::size_t Stride() const;
  // The frame's pixels as 0xFFRRGGBB, row by row from the top.
  std::vector<std::uint32_t> DecodeFrame(int index) const;
};

// Throws AviError.
AviMovie ParseAvi(std::string bytes);
// Throws AviError, also when the file cannot be read.
AviMovie ReadAviFile(const std::string& path);
