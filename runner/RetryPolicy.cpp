#include "runner/RetryPolicy.h"

#include <algorithm>
#include <chrono>

#include "runner/RemoteSession.h"
#include "runner/RunLog.h"
#include "runner/StopSignal.h"

int RetryPolicy::Wait(int attempt) { return std::min(60, 1 << std::min(attempt - 1, 6)); }

std::string RetryPolicy::AttemptNote(const std::string& where, int attempt, const std::string& why,
                                     int wait) const {
  return LocalTimeText("%H:%M:%S") + "  " + where + "  attempt " + std::to_string(attempt) +
         " of " + std::to_string(m_retries + 1) + " failed: " + why + "; trying again in " +
         std::to_string(wait) + " s";
}

void RetryPolicy::Run(const std::string& what, const std::function<void()>& work,
                      const std::function<void(const std::string&)>& note) const {
  for (int attempt = 1;; ++attempt) {
    try {
      work();
      return;
    } catch (const RemoteError& e) {
      if (!e.Transient() || attempt > m_retries) throw;
      const int wait = Wait(attempt);
      note(AttemptNote(what, attempt, e.what(), wait));
      SleepUnlessStopped(std::chrono::seconds(wait));
    }
  }
}
