#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Writes `value` over the first occurrence of `marker` in the file behind offset `start` (the
// byte at `start` itself is skipped), as a stub's slot is filled: the value's bytes replace the
// marker and the bytes after it; nothing else of the file changes.
//
// The scan is the stub format's own: a near match (the marker's first bytes, then a byte that
// differs) consumes the byte that differed, so a marker that begins inside a near match is not
// seen. `advance` is called for every scanned offset that is a multiple of 1000.
//
// Returns false, writing nothing, when no marker is found. Throws std::runtime_error naming the
// file when it cannot be read or written, and when the value is longer than `room` (the bytes
// the stub keeps for the slot) or would reach past the file's end: such a value is never written
// over what follows.
bool WriteMarkerSlot(const std::string& path, std::string_view marker, std::size_t start,
                     std::string_view value, std::size_t room,
                     const std::function<void()>& advance = {});
