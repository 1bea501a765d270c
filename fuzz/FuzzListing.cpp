// A server's listing, in MLSD and in LIST form, and the check of each name it gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/RemoteListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& listing : {ParseMlsd(text), ParseUnixList(text)}) {
    for (const RemoteEntry& e : listing) {
      // A name that is declared safe is a single component, joinable to a folder.
      if (UnsafeEntryName(e.name).empty() &&
          (e.name.find('/') != std::string::npos || e.name == ".." || e.name.empty())) {
        __builtin_trap();
      }
      if (e.mtime > kLatestFtpTime) __builtin_trap();
      FormatFtpTime(e.mtime);
    }
  }
  ParseSize(text);
  ParseFtpTime(text);
  return 0;
}
