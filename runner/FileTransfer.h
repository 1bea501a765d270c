#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "runner/DeferredRenames.h"
#include "runner/KeptPartials.h"
#include "runner/RemoteSession.h"
#include "runner/TargetLock.h"
#include "runner/TransferMeter.h"
#include "runner/UploadWay.h"

// How one file moves.
struct TransferMode {
  bool ascii = false;
  // Where the temporary file of a download that failed for a transient reason waits for the
  // next attempt; null when no attempt follows.
  KeptPartials* keep = nullptr;
  // Where a complete download of a transfer of many files waits to be flushed and renamed with
  // the others; null to flush and rename each at once.
  DeferredRenames* deferred = nullptr;
  // Where the transfer's progress is shown; null for nowhere.
  ProgressReporter* progress = nullptr;
  // How long a download waits for another run that writes its local file.
  TargetLock::Wait lockWait;
  // How an upload reaches its name; null to go straight to it.
  UploadWay* uploads = nullptr;
};

// Downloads `remote` to a temporary file beside `local`, which is flushed to the disk and renamed
// over `local` when complete, with `local` locked (TargetLock) from the start until it has its
// name: when its size differs from `announcedSize` (when that is known, -1
// otherwise), it throws and the old file stays whole. With `mode.deferred`, the complete file is
// handed there instead of being renamed at once. A kept temporary file is continued where it
// ended (REST), or started over where the server cannot. `mtime` (when not -1) becomes the local
// file's time. Returns the offset it continued at, 0 for a new start.
std::int64_t DownloadFile(RemoteSession& session, const std::string& remote,
                          const std::filesystem::path& local, std::int64_t mtime,
                          std::int64_t announcedSize, const TransferMode& mode);

// Uploads `local` to `remote`, and gives it the local file's time where the server allows it.
// By `mode.uploads`' temporary name, the bytes go to a new file beside `remote` that is renamed
// over it when complete, and removed when the upload fails or is stopped: the old file stays
// whole. Where the server refuses that rename, the upload is made again straight to `remote`,
// and so are those after it (UploadWay::FallBack). A stop throws RunStopped telling how much was
// sent and what became of the remote file.
void UploadFile(RemoteSession& session, const std::filesystem::path& local,
                const std::string& remote, const TransferMode& mode);
