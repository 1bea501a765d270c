#include "runner/FileTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "runner/FileTimes.h"
#include "runner/LocalFile.h"

namespace fs = std::filesystem;

namespace {

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The error of a download whose size is not the announced one. One that ended early lost its
// connection; more bytes than announced is no passing fault.
RemoteError WrongSize(std::int64_t got, std::int64_t announced) {
  return RemoteError(RemoteError::Kind::Other,
                     got < announced
                         ? "the transfer ended early: " + std::to_string(got) + " of " +
                               std::to_string(announced) + " bytes arrived"
                         : std::to_string(got) + " bytes arrived where the server announced " +
                               std::to_string(announced),
                     got < announced);
}

}  // namespace

std::int64_t DownloadFile(RemoteSession& session, const std::string& remote, const fs::path& local,
                          std::int64_t mtime, std::int64_t announcedSize,
                          const TransferMode& mode) {
  // The file gets its name only when complete: a failed download leaves the old file whole and
  // nothing under the temporary name, unless it is kept for the next attempt.
  TargetLock target = TargetLock::Acquire(local, mode.lockWait);
  fs::path partial;
  File f;
  std::int64_t offset = 0;
  if (mode.keep != nullptr) {
    if (std::optional<fs::path> kept = mode.keep->Take(local, remote)) {
      partial = *std::move(kept);
      f = ReopenPartialFile(partial);
      offset = f ? std::max<std::int64_t>(SizeOf(partial), 0) : 0;
      if (!f) RemoveQuietly(partial);
    }
  }
  if (!f) {
    RemoveStalePartials(local);
    f = CreatePartialFile(local, partial);
  }
  const std::unique_ptr<ProgressReporter::Meter> meter =
      mode.progress != nullptr ? mode.progress->Start(local.string(), remote, announcedSize)
                               : nullptr;
  // A binary file of a known size is checked below.
  const bool sizeChecked = !mode.ascii && announcedSize >= 0;
  try {
    FileSink sink(f.get(), local, true, meter.get(), static_cast<std::uint64_t>(offset));
    try {
      session.Download(remote, sink, offset, mode.ascii, sizeChecked);
    } catch (const RemoteError& e) {
      if (offset == 0 || e.GetKind() != RemoteError::Kind::NoResume) throw;
      // The server cannot continue where the last attempt ended: start over.
      if (std::fflush(f.get()) != 0 || ::ftruncate(fileno(f.get()), 0) != 0) {
        throw std::runtime_error("cannot write " + local.string() + ": " + std::strerror(errno));
      }
      offset = 0;
      session.Download(remote, sink, 0, mode.ascii, sizeChecked);
    }
    if (fchmod(fileno(f.get()), static_cast<mode_t>(NewFileMode())) != 0) {
      throw std::runtime_error("cannot set the permissions of " + partial.string() + ": " +
                               std::strerror(errno));
    }
    // In ASCII mode the line ends change the size, so only binary transfers can be measured.
    struct stat st {};
    if (std::fflush(f.get()) != 0 || ::fstat(fileno(f.get()), &st) != 0) {
      throw std::runtime_error("cannot write " + local.string() + ": " + std::strerror(errno));
    }
    const std::int64_t got = static_cast<std::int64_t>(st.st_size);
    if (!mode.ascii && announcedSize >= 0 && got != announcedSize) {
      throw WrongSize(got, announcedSize);
    }
    if (mode.deferred != nullptr) {
      // The lock stays with a second descriptor until the file has its name.
      const int held = ::dup(fileno(f.get()));
      CloseFile(f, local, false);
      mode.deferred->Add(partial, local, mtime, remote, static_cast<std::uintmax_t>(got), held,
                         std::move(target));
      return offset;
    }
    CloseFile(f, local, true);
    fs::rename(partial, local);
  } catch (const RemoteError& e) {
    f.reset();
    // Only a binary file can be continued at a byte offset.
    if (e.Transient() && mode.keep != nullptr && !mode.ascii && SizeOf(partial) > 0) {
      mode.keep->Keep(local, partial, remote);
    } else {
      RemoveQuietly(partial);
    }
    throw;
  } catch (...) {
    f.reset();
    RemoveQuietly(partial);
    throw;
  }
  if (mtime >= 0) SetLocalModified(local, mtime);
  return offset;
}

void UploadFile(RemoteSession& session, const fs::path& local, const std::string& remote,
                const TransferMode& mode) {
  File f = OpenFile(local, "rb");
  const std::unique_ptr<ProgressReporter::Meter> meter =
      mode.progress != nullptr ? mode.progress->Start(local.string(), remote, SizeOf(local))
                               : nullptr;
  FileSource source(f.get(), local, meter.get());
  session.Upload(remote, source, false, mode.ascii);
  if (const std::optional<std::int64_t> time = LocalModified(local)) {
    session.SetModified(remote, *time);
  }
}
