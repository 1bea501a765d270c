/*
 * Collects the script files below a folder by recursive descent. One Walk record is passed through
 * the whole recursion, so the visited folders, the entry count and the result list belong to the
 * entire walk and not to a single folder. An error or a passed bound throws, and the scripts
 * gathered until then are dropped.
 */
#include "cli/ScriptWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

struct Walk {
  std::set<std::pair<dev_t, ino_t>> walked;
  std::size_t entries = 0;
  std::vector<std::string> scripts;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " " + path +
                           (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

void WalkFolder(const std::string& folder, std::size_t depth, Walk& walk) {
  struct stat own {};
  if (::stat(folder.c_str(), &own) != 0) Fail("cannot read the folder", folder, errno);
  // Recorded before descending, so a link back to a parent stops here and does not run on to the
  // depth limit.
  if (!walk.walked.emplace(own.st_dev, own.st_ino).second) return;
  if (depth > kWalkDepthLimit) {
    Fail("folders nested deeper than " + std::to_string(kWalkDepthLimit) + " at", folder, 0);
  }
  // Stays open until this call returns, so a deep walk holds one open directory per level.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) Fail("cannot read the folder", folder, errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Counts every name, script or not.
    if (++walk.entries > kWalkEntryLimit) {
      Fail("more than " + std::to_string(kWalkEntryLimit) + " entries below", folder, 0);
    }
    names.push_back(name);
  }
  if (errno != 0) Fail("cannot read the folder", folder, errno);
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    struct stat st {};
    // A link that leads nowhere is checked as a script when its name says it is one, so that it
    // is reported rather than passed over.
    const bool isFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isFolder) {
      WalkFolder(path, depth + 1, walk);
    } else if (IsScriptName(name)) {
      walk.scripts.push_back(path);
    }
  }
}

}  // namespace

// A file called just ".ftp" has four characters and is not taken as a script.
bool IsScriptName(const std::string& name) { return name.size() > 4 && name.ends_with(".ftp"); }

std::vector<std::string> ScriptsBelow(const std::string& folder) {
  Walk walk;
  WalkFolder(folder, 0, walk);
  // A member of a local is not moved implicitly, so without the move the list would be copied.
  return std::move(walk.scripts);
}
