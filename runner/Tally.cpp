#include "runner/Tally.h"

#include "runner/Interpreter.h"

namespace {

std::string Files(int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

Outcome Summary(const std::string& done, int failed) {
  if (failed == 0) return Outcome::Ok(done);
  return Outcome::Fail(done + "; " + Files(failed) + " failed (listed above)");
}

}  // namespace

Outcome Tally::Result(const std::string& verbAndPlace) const {
  return Summary(Files(m_done) + " " + verbAndPlace, m_failed);
}

Outcome Tally::Result(const std::string& verb, std::size_t matched) const {
  return Summary(Files(m_done) + " of " + std::to_string(matched) + " " + verb, m_failed);
}
