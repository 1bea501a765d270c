#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether the line is surely good, as CheckScriptLine would find it, told by the keyword hash
// alone, inlined: blank, a comment, a label, or a statement whose keyword the hash finds and that
// names no dial entry. False leaves the line to CheckScriptLine: a fault, a dial entry, or a
// keyword only the scan finds. `readable`: how many bytes from line.data() may be read; from 32
// past the keyword's start on, the keyword is loaded at once.
bool LineSurelyGood(std::string_view line, std::size_t readable);

// What CountSurelyGoodLines made of the start of a text.
struct SurelyGoodRun {
  std::size_t bytes = 0;  // whole lines, each ended by an LF, that are all surely good
  std::size_t lines = 0;  // how many lines those are
  // The bytes after them that it could not vouch for, which hold a line LineSurelyGood may not
  // find good, a lone CR, a NUL byte, or too little text for a batch: whole lines ending in an
  // LF, or all the rest of the text. 0 only at the end of the text.
  std::size_t unsure = 0;
};

// How many bytes CountSurelyGoodLines tells at a time: with fewer left, the rest is unsure.
inline constexpr std::size_t kSurelyGoodBatch = 4096;

// The lines at the start of `text` that LineSurelyGood finds good, or that are dial entries
// naming one of `dialEntryNames` as CheckScriptLine finds them, before any NUL byte, told in
// batches of a few thousand bytes, 64 bytes at a time: where each line's first byte above 32
// lies is found for all lines of a block at once, and each line is then judged without a branch,
// so that lines of any shape and keyword cost the same; the few lines of a batch not found good
// so are then looked at one by one, in case they are such dial entries. `readable`: how many bytes
// from text.data() may be read. `widest`: with the widest vectors the processor has (else with
// those every processor has, as tests of that path want).
SurelyGoodRun CountSurelyGoodLines(std::string_view text, std::size_t readable, bool widest = true,
                                   const std::vector<std::string>& dialEntryNames = {});

// The vectors CountSurelyGoodLines may work with, widest first; one the processor lacks gives way
// to the widest it has below it, so that tests can hold each path to the same results.
enum class BatchVectors { kAvx512, kAvx2, kPlain };

SurelyGoodRun CountSurelyGoodLines(std::string_view text, std::size_t readable,
                                   BatchVectors vectors,
                                   const std::vector<std::string>& dialEntryNames = {});
