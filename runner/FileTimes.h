#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// A local file's modification time in seconds since 1970 (UTC); nothing when it does not exist.
std::optional<std::int64_t> LocalModified(const std::filesystem::path& path);
// Sets it; failures, and times before 1970 or from 2200 on, are ignored: the time is only kept
// for the newer/older commands.
void SetLocalModified(const std::filesystem::path& path, std::int64_t seconds);
