// The statements that add to a file on the other side: RESUME-GET and RESUME-SEND complete a
// file that was cut short; APPEND-GET and APPEND-SEND add a whole file to the end of another.
//
// An append that fails part way is tried again (--retry) only where it can go on from what the
// target really holds: in binary mode, where the target's size before the first attempt and its
// size now tell how many bytes arrived, and only those that did not arrive are sent. In ASCII
// mode the line ends change the sizes, so after any byte moved an append is not tried again; nor
// where the server tells no size. Every binary append checks that its target ends as the size
// it had before plus the size of what was added.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "runner/FileTimes.h"
#include "runner/Interpreter.h"
#include "runner/LocalFile.h"
#include "runner/RemotePath.h"
#include "runner/TargetLock.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::int64_t n) { return std::to_string(n) + " bytes"; }

// A complete transfer's target that does not hold `expected` bytes: fewer is a transfer that
// ended early, which another attempt may mend.
void RequireSize(const std::string& shown, std::int64_t now, std::int64_t expected,
                 const std::string& sum) {
  if (now == expected) return;
  throw RemoteError(RemoteError::Kind::Other,
                    shown + " holds " + Bytes(now) + " where " + sum + " were expected" +
                        (now < expected ? " (the transfer ended early)" : ""),
                    now < expected);
}

std::string Sum(std::int64_t old, std::int64_t added) {
  return std::to_string(old) + " + " + std::to_string(added) + " = " + Bytes(old + added);
}

// The failure of an append's attempt, as it is to be tried again or not: with `measured` the next
// attempt goes on from what arrived; otherwise only when nothing moved.
RemoteError AppendFailure(const RemoteError& e, bool measured, bool moved, bool ascii) {
  if (!e.Transient() || measured || !moved) return e;
  return RemoteError(e.GetKind(),
                     std::string(e.what()) + "; not tried again, so that nothing is added twice: " +
                         (ascii ? "in ASCII mode the sizes cannot tell how much arrived"
                                : "the server does not tell the file's size"),
                     false);
}

std::string ChangedBetweenAttempts(const std::string& shown, std::int64_t old, std::int64_t now,
                                   std::int64_t added) {
  return shown + " changed between attempts: it held " + Bytes(old) + " before the first and " +
         Bytes(now) + " now, which is not that and a part of the " + Bytes(added) +
         " added; it is left as it is";
}

// The end of an append: the target's size `now` checked, where `checked`, against what it held
// and what was added, and the statement's memory of where it began kept for a
// retry or forgotten. `where` names the target in the outcome.
Outcome EndOfAppend(KeptPartials& kept, const std::string& key, const std::string& shown,
                    const std::string& where, bool ascii, bool checked, std::int64_t now,
                    std::int64_t old, std::int64_t added, bool continued, std::int64_t offset) {
  if (!checked) {
    kept.ForgetAppendStart(key);
    return Outcome::Ok(
        "appended to " + where +
        (ascii ? " (ASCII: the size is not checked)" : " (the server tells no size: not checked)"));
  }
  try {
    RequireSize(shown, now, old + added, Sum(old, added));
  } catch (const RemoteError& e) {
    if (e.Transient()) kept.KeepAppendStart(key, old);
    throw;
  }
  kept.ForgetAppendStart(key);
  return Outcome::Ok("appended " + Bytes(added) + " to " + where + " (" + Sum(old, added) +
                     (continued ? ", continued at byte " + std::to_string(offset) : "") + ")");
}

}  // namespace

Outcome Interpreter::ResumeGet(const Call& c) {
  const std::string source = RemotePath(c.args[0]);
  const std::optional<RemoteEntry> entry = m_session->Stat(source);
  if (!entry || entry->isDir) return Outcome::Fail("the remote file " + source + " does not exist");
  const fs::path local =
      LocalDestination(c.args.size() > 1 ? c.args[1] : "", RemoteBaseName(source));
  // A second run that resumes the same file waits here, and then finds it complete.
  const TargetLock lock = TargetLock::Acquire(local, Mode().lockWait);
  const std::int64_t have = std::max<std::int64_t>(SizeOf(local), 0);
  if (entry->size >= 0 && have > entry->size) {
    return Outcome::Fail("the local file " + local.string() + " (" + Bytes(have) +
                         ") is larger than the remote file " + source + " (" + Bytes(entry->size) +
                         "), so it is not the start of it; it is left as it is");
  }
  if (entry->size >= 0 && have == entry->size) {
    return Outcome::Ok("already complete (" + Bytes(have) + ")");
  }
  File f = OpenFile(local, "ab");
  const auto meter = m_progress.Start(local.string(), source, entry->size);
  FileSink sink(f.get(), local, false, meter.get(), static_cast<std::uint64_t>(have));
  m_session->Download(source, sink, have, false, -1);
  CloseFile(f, local, false);
  const std::int64_t now = SizeOf(local);
  if (entry->size >= 0) {
    RequireSize("the local file " + local.string(), now, entry->size,
                "the remote file's " + Bytes(entry->size));
  }
  if (entry->mtime >= 0) SetLocalModified(local, entry->mtime);
  return Outcome::Ok("resumed at byte " + std::to_string(have) + "; now " + Bytes(now));
}

Outcome Interpreter::ResumeSend(const Call& c) {
  const fs::path source = LocalPath(c.args[0]);
  if (const std::string problem = LocalSourceProblem(source); !problem.empty()) {
    return Outcome::Fail(problem);
  }
  const std::int64_t size = SizeOf(source);
  if (size < 0) return Outcome::Fail("the local file " + source.string() + " does not exist");
  const std::string target =
      RemoteDestination(c.args.size() > 1 ? c.args[1] : "", source.filename().string());
  const std::optional<RemoteEntry> existing = m_session->Stat(target);
  const std::int64_t have = existing && existing->size > 0 ? existing->size : 0;
  if (have > size) {
    return Outcome::Fail("the remote file " + target + " (" + Bytes(have) +
                         ") is larger than the local file " + source.string() + " (" + Bytes(size) +
                         "), so it is not the start of it; it is left as it is");
  }
  if (have == size && existing) return Outcome::Ok("already complete (" + Bytes(have) + ")");
  File f = OpenFile(source, "rb");
  if (::fseeko(f.get(), static_cast<off_t>(have), SEEK_SET) != 0) {
    return Outcome::Fail("cannot seek in " + source.string());
  }
  const auto meter = m_progress.Start(source.string(), target, size);
  FileSource from(f.get(), source, meter.get(), static_cast<std::uint64_t>(have));
  m_session->Upload(target, from, have > 0, false);
  if (const std::optional<RemoteEntry> after = m_session->Stat(target); after && after->size >= 0) {
    RequireSize("the remote file " + target, after->size, size, "the local file's " + Bytes(size));
  }
  return Outcome::Ok("resumed at byte " + std::to_string(have));
}

Outcome Interpreter::AppendGet(const Call& c) {
  const std::string source = RemotePath(c.args[0]);
  const std::optional<RemoteEntry> entry = m_session->Stat(source);
  if (!entry || entry->isDir) return Outcome::Fail("the remote file " + source + " does not exist");
  const fs::path local =
      LocalDestination(c.args.size() > 1 ? c.args[1] : "", RemoteBaseName(source));
  const TargetLock lock = TargetLock::Acquire(local, Mode().lockWait);
  const std::string key = "APPEND-GET " + source + '\n' + local.string();
  const std::string shown = "the local file " + local.string();
  const std::int64_t added = entry->size;  // -1 where the server does not tell
  const std::int64_t have = std::max<std::int64_t>(SizeOf(local), 0);
  const std::optional<std::int64_t> start = m_keptPartials.AppendStart(key);
  const std::int64_t old = start ? *start : have;
  const bool measured = !m_ascii && added >= 0;
  std::int64_t offset = 0;
  if (start) {
    if (!measured || have < old || have - old > added) {
      m_keptPartials.ForgetAppendStart(key);
      return Outcome::Fail(ChangedBetweenAttempts(shown, old, have, added));
    }
    offset = have - old;
  }
  if (!start || offset < added) {  // a retry may find that every byte arrived
    File f = OpenFile(local, "ab");
    const auto meter = m_progress.Start(local.string(), source, added);
    try {
      FileSink sink(f.get(), local, false, meter.get(), static_cast<std::uint64_t>(offset));
      try {
        m_session->Download(source, sink, offset, m_ascii, -1);
      } catch (const RemoteError& e) {
        if (offset == 0 || e.GetKind() != RemoteError::Kind::NoResume) throw;
        // The server cannot go on where the last attempt ended: the file goes back to what it
        // held before the first, and the whole remote file comes again.
        if (std::fflush(f.get()) != 0 || ::ftruncate(fileno(f.get()), old) != 0) {
          throw std::runtime_error("cannot write " + local.string() + ": " + std::strerror(errno));
        }
        offset = 0;
        FileSink again(f.get(), local, false, meter.get());
        m_session->Download(source, again, 0, m_ascii, -1);
      }
      CloseFile(f, local, false);
    } catch (const RemoteError& e) {
      f.reset();  // what arrived stays, for the next attempt to go on from
      if (measured && e.Transient()) m_keptPartials.KeepAppendStart(key, old);
      throw AppendFailure(e, measured, SizeOf(local) != have, m_ascii);
    }
  }
  return EndOfAppend(m_keptPartials, key, shown, local.string(), m_ascii, measured,
                     measured ? SizeOf(local) : -1, old, added, start.has_value(), offset);
}

Outcome Interpreter::AppendSend(const Call& c) {
  const fs::path source = LocalPath(c.args[0]);
  if (const std::string problem = LocalSourceProblem(source); !problem.empty()) {
    return Outcome::Fail(problem);
  }
  const std::int64_t added = SizeOf(source);
  if (added < 0) return Outcome::Fail("the local file " + source.string() + " does not exist");
  const std::string target =
      RemoteDestination(c.args.size() > 1 ? c.args[1] : "", source.filename().string());
  const std::string key = "APPEND-SEND " + source.string() + '\n' + target;
  const std::string shown = "the remote file " + target;
  const std::optional<RemoteEntry> entry = m_session->Stat(target);
  if (entry && entry->isDir) return Outcome::Fail(target + " is a folder");
  const std::int64_t have = entry ? entry->size : 0;  // -1 where the server does not tell
  const std::optional<std::int64_t> start = m_keptPartials.AppendStart(key);
  const std::int64_t old = start ? *start : have;
  const bool measured = !m_ascii && old >= 0;
  std::int64_t offset = 0;
  if (start) {
    if (!measured || have < old || have - old > added) {
      m_keptPartials.ForgetAppendStart(key);
      return Outcome::Fail(ChangedBetweenAttempts(shown, old, have, added));
    }
    offset = have - old;
  }
  if (!start || offset < added) {  // a retry may find that every byte arrived
    File f = OpenFile(source, "rb");
    if (::fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
      return Outcome::Fail("cannot seek in " + source.string());
    }
    const auto meter = m_progress.Start(source.string(), target, added);
    FileSource from(f.get(), source, meter.get(), static_cast<std::uint64_t>(offset));
    try {
      m_session->Upload(target, from, true, m_ascii);
    } catch (const RemoteError& e) {
      if (measured && e.Transient()) m_keptPartials.KeepAppendStart(key, old);
      throw AppendFailure(e, measured, from.Moved(), m_ascii);
    }
  }
  std::int64_t now = -1;
  if (measured) {
    const std::optional<RemoteEntry> after = m_session->Stat(target);
    now = after ? after->size : -1;
  }
  return EndOfAppend(m_keptPartials, key, shown, target, m_ascii, now >= 0, now, old, added,
                     start.has_value(), offset);
}
