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
#include "runner/StopSignal.h"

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

// How much of a transfer moved, for the line of a stopped statement: "80.0 MB of 300.0 MB sent".
std::string Moved(std::uint64_t bytes, std::int64_t total, const char* verb) {
  std::string text = ByteCount(static_cast<double>(bytes));
  if (total >= 0) text += " of " + ByteCount(static_cast<double>(total));
  return text + " " + verb;
}

// How long a stopped upload may take to remove its temporary file from the server.
constexpr std::chrono::seconds kStopCleanup(10);

// Removes an upload's temporary file; false when it cannot be removed now. One the server refuses
// to remove (a drop box that takes uploads alone) is told of in the log, where it exists.
bool RemoveTemporary(RemoteSession& session, const std::string& temporary, UploadWay& way) {
  try {
    session.Remove(temporary);
    return true;
  } catch (const RemoteError& e) {
    if (e.Transient()) return false;
    try {
      if (session.Stat(temporary))
        way.Note("the temporary file " + temporary + " is left on the server: " + e.what());
    } catch (const RemoteError&) {
      return false;
    }
    return true;
  } catch (const RunStopped&) {
    return false;  // a further stop, or the time for it is over
  }
}

// After a failed or stopped upload to `temporary`: removed at once, or left for a later upload
// to remove where the server stopped answering (one more round trip would wait as long).
void DropTemporary(RemoteSession& session, const std::string& temporary, UploadWay& way,
                   bool answering) {
  if (!answering || !RemoveTemporary(session, temporary, way)) way.Leave(temporary);
}

// Uploads to a temporary name and renames it over `remote`; false when the server refused the
// rename and nothing is left of the attempt, for a direct upload to follow.
bool UploadByTemporaryName(RemoteSession& session, FileSource& source, const std::string& remote,
                           std::int64_t size, std::optional<std::int64_t> time,
                           const TransferMode& mode) {
  UploadWay& way = *mode.uploads;
  const std::string temporary = TemporaryUploadName(remote);
  bool timed = false;  // the time came with the bytes
  try {
    if (time) {
      timed = session.UploadWithTime(temporary, source, mode.ascii, *time);
    } else {
      session.Upload(temporary, source, false, mode.ascii);
    }
  } catch (const RemoteError& e) {
    DropTemporary(session, temporary, way, !e.TimedOut());
    throw;
  } catch (const RunStopped& stop) {
    {
      const StopGrace grace(kStopCleanup);
      DropTemporary(session, temporary, way, true);
    }
    throw RunStopped(stop.signal,
                     Moved(source.Sent(), size, "sent") + "; the remote file is left as it was");
  } catch (...) {
    DropTemporary(session, temporary, way, true);
    throw;
  }
  try {
    session.PlaceUpload(temporary, remote, timed ? std::nullopt : time);
    return true;
  } catch (const RemoteError& e) {
    if (e.Transient()) {
      DropTemporary(session, temporary, way, !e.TimedOut());
      throw;
    }
    // Refused: a server that renames no file over another (an SFTP server without
    // posix-rename@openssh.com), or none to this name. The file goes straight to its name.
    if (!RemoveTemporary(session, temporary, way)) way.Leave(temporary);
    if (!source.Rewind()) throw;
    way.FallBack(e.what());
    return false;
  } catch (const RunStopped& stop) {
    // The rename may or may not have been made: either way the remote file is whole.
    {
      const StopGrace grace(kStopCleanup);
      DropTemporary(session, temporary, way, true);
    }
    throw RunStopped(stop.signal,
                     Moved(source.Sent(), size, "sent") +
                         "; the remote file is either as it was or the new one, whole");
  }
}

}  // namespace

std::int64_t DownloadFile(RemoteSession& session, const std::string& remote, const fs::path& local,
                          std::int64_t mtime, std::int64_t announcedSize,
                          const TransferMode& mode) {
  // The file gets its name only when complete: a failed download leaves the old file whole and
  // nothing under the temporary name, unless it is kept for the next attempt.
  TargetLock::Wait lockWait = mode.lockWait;
  if (mode.deferred != nullptr) {
    // The downloads of this run that wait for their names hold their targets' locks: while this
    // one waits for another run, they take their names, so that the other run is not left
    // waiting for them in turn.
    lockWait.whileWaiting = [deferred = mode.deferred] { deferred->CommitAside(); };
  }
  TargetLock target = TargetLock::Acquire(local, lockWait);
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
  const std::int64_t checkedSize = !mode.ascii && announcedSize >= 0 ? announcedSize : -1;
  try {
    FileSink sink(f.get(), local, true, meter.get(), static_cast<std::uint64_t>(offset));
    try {
      session.Download(remote, sink, offset, mode.ascii, checkedSize);
    } catch (const RemoteError& e) {
      if (offset == 0 || e.GetKind() != RemoteError::Kind::NoResume) throw;
      // The server cannot continue where the last attempt ended: start over.
      if (std::fflush(f.get()) != 0 || ::ftruncate(fileno(f.get()), 0) != 0) {
        throw std::runtime_error("cannot write " + local.string() + ": " + std::strerror(errno));
      }
      offset = 0;
      session.Download(remote, sink, 0, mode.ascii, checkedSize);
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
  } catch (const RunStopped& stop) {
    f.reset();
    const std::int64_t got = std::max<std::int64_t>(SizeOf(partial), 0);
    RemoveQuietly(partial);
    throw RunStopped(stop.signal,
                     Moved(static_cast<std::uint64_t>(got), announcedSize, "received") +
                         "; the local file is left as it was");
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
  const std::int64_t size = SizeOf(local);
  const std::unique_ptr<ProgressReporter::Meter> meter =
      mode.progress != nullptr ? mode.progress->Start(local.string(), remote, size) : nullptr;
  FileSource source(f.get(), local, meter.get());
  const std::optional<std::int64_t> time = LocalModified(local);
  if (mode.uploads != nullptr) mode.uploads->Sweep(session);
  // An upload by a temporary name gets its time as it is put in place.
  if (mode.uploads != nullptr && mode.uploads->ByTemporaryName() &&
      UploadByTemporaryName(session, source, remote, size, time, mode)) {
    return;
  }
  try {
    session.Upload(remote, source, false, mode.ascii);
  } catch (const RunStopped& stop) {
    throw RunStopped(stop.signal, Moved(source.Sent(), size, "sent") +
                                      "; the remote file holds only what was sent (a direct "
                                      "upload)");
  }
  if (time) session.SetModified(remote, *time);
}
