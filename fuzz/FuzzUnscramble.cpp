// The load transform on any lines, and the stored form of a password value both ways.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScrambleText.h"
#include "script/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = SplitScriptBytes(bytes);
  UnscrambleMarkedLines(lines);
  // Every value comes back from its stored form, byte for byte.
  if (DecodeStoredValue(EncodeStoredValue(bytes)) != bytes) __builtin_trap();
  std::vector<std::string> saved = {"Password=" + bytes};
  ScramblePasswordLines(saved);
  UnscrambleMarkedLines(saved);
  return 0;
}
