// Build step of the standalone stub: appends the slot block and its footer to the linked program
// (see std/StubSlots.h). Usage: AppendSoloSlots PROGRAM OUTPUT.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "std/StubSlots.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  // The block begins on a page of its own, behind the start offset.
  std::size_t offset = (bytes.size() + 4095) / 4096 * 4096;
  if (offset < kSoloSlotStart + 1) offset = kSoloSlotStart + 1;
  bytes.resize(offset, '\0');
  std::string block(kSoloBlockSize, '\0');
  block.replace(0, 6, "ZXPath");
  block.replace(kSoloPathRoom, 6, "ZRPath");
  for (std::size_t i = 0; i < kSoloLineSlots; ++i) {
    block.replace(2 * kSoloPathRoom + i * kSoloLineRoom, 4, std::string("ZST\1", 4));
  }
  bytes += block;
  bytes.append(kSoloFooterMagic, sizeof kSoloFooterMagic);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((offset >> (8 * i)) & 0xff);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out || ::chmod(argv[2], 0755) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
