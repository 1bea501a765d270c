#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>

#include "runner/Outcome.h"
#include "runner/RunLog.h"

// The files of one statement that moves or deletes many (a wildcard, a tree): each failure is
// logged as it happens and the others go on; the statement fails when any file did.
class Tally {
 public:
  int Failures() const { return m_failed; }
  // Counts one file done whose work ran elsewhere.
  void Succeeded() { ++m_done; }
  // Takes back one file counted done whose last step failed later.
  void Revoked() { --m_done; }

  // Logs one file that was not moved, and why.
  void Failed(RunLog& log, const std::string& what, const std::string& why) {
    ++m_failed;
    log.Write("    " + what + "  -> FAILED: " + why);
  }

  // Logs one entry that was left alone on purpose (a link that leads out of the tree); the
  // statement does not fail for it.
  void Skipped(RunLog& log, const std::string& what, const std::string& why) {
    ++m_skipped;
    log.Write("    " + what + "  -> skipped: " + why);
  }

  // Runs one file's work (or a folder's, which counts its own files: `counts` false) and counts
  // it done, or logs its failure.
  template <typename Work>
  void Try(RunLog& log, const std::string& what, Work&& work, bool counts = true) {
    try {
      work();
      if (counts) ++m_done;
    } catch (const std::filesystem::filesystem_error& e) {
      Failed(log, what, e.code().message() + ": " + e.path1().string());
    } catch (const std::exception& e) {
      Failed(log, what, e.what());
    }
  }

  // "3 files received into /x", or its failure with the count of failed files.
  Outcome Result(const std::string& verbAndPlace) const;
  // "3 files of 5 received".
  Outcome Result(const std::string& verb, std::size_t matched) const;

 private:
  int m_done = 0;
  int m_failed = 0;
  int m_skipped = 0;
};
