#pragma once

#include <cstddef>
#include <string_view>

// Whether the line is surely good, as CheckScriptLine would find it, told by the keyword hash
// alone, inlined: blank, a comment, a label, or a statement whose keyword the hash finds and that
// names no dial entry. False leaves the line to CheckScriptLine: a fault, a dial entry, or a
// keyword only the scan finds. `readable`: how many bytes from line.data() may be read; from 32
// past the keyword's start on, the keyword is loaded at once.
bool LineSurelyGood(std::string_view line, std::size_t readable);
