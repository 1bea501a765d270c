#pragma once

#include <string_view>

// The file name of a path: the text after its last "\", ":" or "/", or the whole text when it has
// none. "/" separates too, because the paths are this machine's as well as Windows paths.
std::string_view FileNamePart(std::string_view path);
