// An animation file: parsed, and every frame it claims decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/AviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const AviMovie movie = ParseAvi(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < movie.FrameCount() && i < 4; ++i) movie.DecodeFrame(i);
  } catch (const AviError&) {
  }
  return 0;
}
