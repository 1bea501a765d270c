#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "runner/RemoteSession.h"
#include "runner/TransferMeter.h"

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file to send ("rb") or to write at its end ("ab"); throws naming the file and the
// system's reason.
File OpenFile(const std::filesystem::path& path, const char* mode);

// A new, empty temporary file beside `local`, created exclusively (it never follows a link or
// reuses a name), named ".<name>.vxpart-XXXXXX", or ".vxpart-XXXXXX" where that would be longer
// than a file name may be. It is locked (flock) while it is open, so that it is known to be in
// use.
File CreatePartialFile(const std::filesystem::path& local, std::filesystem::path& partial);

// Opens a kept temporary file to go on writing at its end, locked as a new one is; null when it
// cannot be opened.
File ReopenPartialFile(const std::filesystem::path& partial);

// Removes the temporary files that downloads left in the folder of `local` and that no process
// holds any longer (a run that was killed, a power cut), once a run for each folder. Those held,
// and those too new to tell, stay.
void RemoveStalePartials(const std::filesystem::path& local);

// Flushes and closes `f`; with `sync`, its bytes reach the disk first (fdatasync). Throws "cannot
// write <shown>: <the system's reason>".
void CloseFile(File& f, const std::filesystem::path& shown, bool sync);

// The size of a file; -1 when there is none.
std::int64_t SizeOf(const std::filesystem::path& path);

// Why a local path cannot be sent as one file: a folder is named as one, with the statement that
// sends folders, and anything else that is no file as missing; empty for a file.
std::string LocalSourceProblem(const std::filesystem::path& path);

// The permissions a newly created file gets: 0666 less the process's umask.
unsigned NewFileMode();

// A download's bytes into a file; a failed write throws "cannot write <shown>: <reason>". With
// `writeBehind`, the system starts writing each part of a large file to the disk while the rest
// arrives, so the flush at its end finds little left to do.
class FileSink : public DataSink {
 public:
  // `meter` (when given) hears of every block, counted from `base` (where a resumed file goes on).
  FileSink(std::FILE* file, std::filesystem::path shown, bool writeBehind = false,
           ProgressReporter::Meter* meter = nullptr, std::uint64_t base = 0)
      : m_file(file),
        m_shown(std::move(shown)),
        m_writeBehind(writeBehind),
        m_meter(meter),
        m_base(base) {}
  void Write(const char* data, std::size_t size) override;
  // The bytes the file holds so far, from its start.
  std::uint64_t Written() const { return m_base + m_written; }

 private:
  void WriteBehind();
  std::FILE* m_file;
  std::filesystem::path m_shown;
  bool m_writeBehind;
  ProgressReporter::Meter* m_meter;
  std::uint64_t m_base;
  std::uint64_t m_written = 0;  // bytes handed to the file
  std::uint64_t m_started = 0;  // bytes whose writing to the disk has begun
  std::uint64_t m_before = 0;   // where the part before the last one began
};

// An upload's bytes from a file; a failed read throws "cannot read <path>: <reason>".
class FileSource : public DataSource {
 public:
  FileSource(std::FILE* file, std::filesystem::path shown, ProgressReporter::Meter* meter = nullptr,
             std::uint64_t base = 0)
      : m_file(file),
        m_shown(std::move(shown)),
        m_meter(meter),
        m_base(base),
        m_read(base),
        m_start(::ftello(file)) {}
  std::size_t Read(char* data, std::size_t room) override;
  bool Rewind() override;
  // Whether any bytes were read since the start (or since the last rewind).
  bool Moved() const { return m_read != m_base; }
  // The bytes handed over so far, from the file's start.
  std::uint64_t Sent() const { return m_read; }

 private:
  std::FILE* m_file;
  std::filesystem::path m_shown;
  ProgressReporter::Meter* m_meter;
  std::uint64_t m_base;
  std::uint64_t m_read;
  off_t m_start;  // where in the file the bytes begin
};
