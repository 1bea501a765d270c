#pragma once

#include <cstddef>

// The slots of the launcher stub, shared by the stub and the editor that fills them. Each marker
// lies behind the start offset; a value is written from the marker's first byte on and may take
// the marker and the room behind it, `kLauncherSlotRoom` bytes in all.
inline constexpr std::size_t kLauncherSlotStart = 100000;
inline constexpr std::size_t kLauncherSlotRoom = 4096;

// The slots of the standalone stub: the script's and the runner's paths, then a run of line
// slots, the first for a header line and each later one for a line of the script, all behind
// the start offset. An unfilled line slot holds its marker "ZST" and a byte 1, then zeros; a filled
// one holds its text followed by zeros (at least up to 7 bytes).
inline constexpr std::size_t kSoloSlotStart = 700000;
inline constexpr std::size_t kSoloLineSlots = 5001;
inline constexpr std::size_t kSoloLineRoom = 256;
inline constexpr std::size_t kSoloPathRoom = 4096;

// The standalone stub's slots are not part of its program image: they lie in a block appended
// behind it when it is built (so that no part of them is ever mapped into memory), at an offset
// of at least kSoloSlotStart + 1: the script's path slot, the runner's, then the line slots. The
// file ends in a footer: the 8 bytes of kSoloFooterMagic, then the block's offset as 8 bytes,
// least significant first. A program whose footer is missing or names another size was cut
// short, and refuses to run with kSoloDamagedExit.
inline constexpr char kSoloFooterMagic[8] = {'V', 'X', 'S', 'O', 'L', 'O', '0', '1'};
inline constexpr std::size_t kSoloFooterSize = 16;
inline constexpr std::size_t kSoloBlockSize = 2 * kSoloPathRoom + kSoloLineSlots * kSoloLineRoom;
inline constexpr int kSoloDamagedExit = 6;
