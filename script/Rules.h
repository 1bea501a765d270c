#pragma once

#include <span>
#include <string_view>

// The stable ids of what the checks find, for CI tools (SARIF, checkstyle, JSON) and editors
// (a diagnostic's code): VX0.. a faulty line, VXR.. what the runner refuses before a run, VXW..
// what it runs but likely not as meant. An id keeps its meaning; a new rule gets a new id.
struct Rule {
  std::string_view id;
  std::string_view name;     // PascalCase, for SARIF's reportingDescriptor.name
  bool warning;              // reported as a warning rather than an error
  std::string_view summary;  // one sentence
};

namespace rule {
inline constexpr std::string_view kNotAStatement = "VX001";
inline constexpr std::string_view kDialEntryUnknown = "VX002";
inline constexpr std::string_view kNulByte = "VX003";
inline constexpr std::string_view kNotCarriedOut = "VXR001";
inline constexpr std::string_view kStatementForm = "VXR002";
inline constexpr std::string_view kBlockMismatch = "VXR003";
inline constexpr std::string_view kUndeclared = "VXR004";
inline constexpr std::string_view kNoSuchLabel = "VXR005";
inline constexpr std::string_view kLabelTwice = "VXR006";
inline constexpr std::string_view kIncludeUnreadable = "VXR007";
inline constexpr std::string_view kNulCharacter = "VXR008";
inline constexpr std::string_view kBusyLoop = "VXW001";
}  // namespace rule

// Every rule, in the order of their ids.
std::span<const Rule> AllRules();
