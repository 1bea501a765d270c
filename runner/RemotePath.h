#pragma once

#include <string>

// Paths on a server: "/" separated, absolute once normalised.

// `path` with ".", ".." and repeated "/" resolved, from "/" ("a/../b" gives "/b").
std::string NormalRemotePath(const std::string& path);
// The folder that holds `path` ("/" for "/x" and for "/").
std::string RemoteParent(const std::string& path);
// The last part of `path`.
std::string RemoteBaseName(const std::string& path);
// `name` in `dir`.
std::string JoinRemote(const std::string& dir, const std::string& name);
// Where a link in `dir` whose target reads `target` leads, normalised.
std::string ResolveLinkTarget(const std::string& dir, const std::string& target);
// Whether the normalised `path` is `root` or lies below it.
bool IsWithinRemote(const std::string& root, const std::string& path);
