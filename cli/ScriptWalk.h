#pragma once

#include <string>
#include <vector>

// Bounds of a folder walk, so that a link farm or a deep tree cannot keep Vxcheck busy forever.
inline constexpr std::size_t kWalkDepthLimit = 64;
inline constexpr std::size_t kWalkEntryLimit = 1'000'000;

// The `*.ftp` names at any depth below `folder`, each folder's entries in byte order of their
// names, depth first. Links are followed, to folders too, but a folder already walked (the same
// device and inode) is not walked again, so a link back up ends there. Throws std::runtime_error
// naming the place when a folder cannot be read or a bound is passed.
std::vector<std::string> ScriptsBelow(const std::string& folder);

// Whether the name ends in ".ftp".
bool IsScriptName(const std::string& name);
