#pragma once

#include <string>
#include <string_view>
#include <vector>

// A script file's bytes as lines: CR LF, a lone CR and a lone LF each end a line, a final line
// end yields no extra empty line, and a NUL byte ends the text.
std::vector<std::string_view> SplitScriptLines(std::string_view bytes);
std::vector<std::string> SplitScriptBytes(std::string_view bytes);

// Every line followed by CR LF, the last included.
std::string JoinScriptLines(const std::vector<std::string>& lines);

// The whole file as bytes; throws std::runtime_error naming the file and the system's reason.
std::string ReadFileBytes(const std::string& path);
