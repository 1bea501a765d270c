#pragma once

#include <cstddef>

// The slots of the launcher stub, shared by the stub and the editor that fills them. Each marker
// lies behind the start offset; a value is written from the marker's first byte on and may take
// the marker and the room behind it, `kLauncherSlotRoom` bytes in all.
inline constexpr std::size_t kLauncherSlotStart = 100000;
inline constexpr std::size_t kLauncherSlotRoom = 4096;
