/*
 * Turns the counts of a many-file statement into its outcome line, which is a failure as soon as
 * one file failed.
 */
#include "runner/Tally.h"

#include "runner/Outcome.h"

namespace {

std::string Files(int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

// Done 3, failed 1, skipped 2 gives "3 files received; 2 skipped (listed above); 1 file failed
// (listed above)".
Outcome Summary(std::string done, int failed, int skipped) {
  if (skipped > 0) done += "; " + std::to_string(skipped) + " skipped (listed above)";
  if (failed == 0) return Outcome::Ok(done);
  return Outcome::Fail(done + "; " + Files(failed) + " failed (listed above)");
}

}  // namespace

Outcome Tally::Result(const std::string& verbAndPlace) const {
  return Summary(Files(m_done) + " " + verbAndPlace, m_failed, m_skipped);
}

Outcome Tally::Result(const std::string& verb, std::size_t matched) const {
  return Summary(Files(m_done) + " of " + std::to_string(matched) + " " + verb, m_failed,
                 m_skipped);
}
