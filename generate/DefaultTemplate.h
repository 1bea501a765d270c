#pragma once

#include <array>
#include <string_view>

// The starter script of the Default command: the connection settings with their usual values, the
// frame of dial, connect, disconnect and hang-up, and a commented-out example sequence. The last
// of its lines is empty.
const std::array<std::string_view, 46>& DefaultTemplateLines();
