#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The scan of WriteMarkerSlot, fed the bytes of a file in order, a block at a time.
class MarkerScanner {
 public:
  MarkerScanner(std::string_view marker, std::function<void()> advance = {})
      : m_marker(marker), m_advance(std::move(advance)) {}
  // Scans `block`, the bytes from `offset` on; the offset where the marker begins once it has
  // matched whole (then the scan is over), else npos.
  std::size_t Feed(std::string_view block, std::size_t offset);

 private:
  std::string m_marker;
  std::function<void()> m_advance;
  std::size_t m_matched = 0;  // marker bytes matched so far; 0 while scanning
  std::size_t m_found = 0;    // where the marker under way begins
};

bool WriteMarkerSlot(const std::string& path, std::string_view marker, std::size_t start,
                     std::string_view value, std::size_t room,
                     const std::function<void()>& advance = {});

// A slot to fill: its marker and the value written over it.
struct SlotValue {
  std::string_view marker;
  std::string_view value;
};

// Fills several slots of `bytes` at once, each as FillMarkerSlot does. Every marker is looked up
// in the bytes as they were before any value was written, so a marker's text inside a value
// (a script path holding "ZRPath") is never taken for a later slot. Returns the offsets behind
// the values, in the order of `values`; throws std::runtime_error like FillMarkerSlot, and when a
// marker is missing (naming it), writing nothing then.
std::vector<std::size_t> FillMarkerSlots(std::span<char> bytes, std::span<const SlotValue> values,
                                         std::size_t start, std::size_t room,
                                         const std::string& name,
                                         const std::function<void()>& advance = {});

// The same, on a file's bytes in memory: returns the offset just behind the written value, or
// npos when no marker is found. Throws std::runtime_error like WriteMarkerSlot, naming `name`.
std::size_t FillMarkerSlot(std::span<char> bytes, std::string_view marker, std::size_t start,
                           std::string_view value, std::size_t room, const std::string& name,
                           const std::function<void()>& advance = {});
