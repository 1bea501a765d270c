#pragma once

#include <nlohmann/json.hpp>
#include <string>

// A JSON text parsed into nlohmann::json, the same values as nlohmann::json::parse gives; throws
// std::exception (nlohmann's parse errors among them) when it is no JSON. A large text, the
// message that carries a large document, is parsed in place (RapidJSON's in-situ parsing decodes
// each string where it stands, and `text` is left holding that), so that its document is held
// twice at most on the way, never the three to five times of a parser that gathers the string
// and its raw characters in buffers of their own.
nlohmann::json ParseJson(std::string& text);
