#pragma once

#include <QString>
#include <functional>
#include <string>

// Builds a Send-To launcher: a copy of the launcher stub with the script's and the runner's
// paths, each in double quotes, written into its two slots. The copy is made in a temporary file
// beside `target` and renamed over it once complete and executable, so a failure leaves an
// existing launcher whole and nothing half-built behind. `advance` is called as the slots are
// searched. Throws PlatformError naming the file and the reason: a stub that cannot be read, a
// target folder that cannot be written, a stub without a slot, a path too long for its slot.
// What a stub's path slot holds for a path: the path, without double quotes around it, between
// double quotes, in the file system's bytes.
std::string QuotedSlotValue(const QString& path);

void BuildLauncher(const QString& stub, const QString& target, const QString& scriptPath,
                   const QString& runnerPath, const std::function<void()>& advance = {});
