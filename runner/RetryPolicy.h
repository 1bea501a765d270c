#pragma once

#include <functional>
#include <string>

// How often work that failed for a transient reason is tried again, waiting 1, 2, 4... seconds
// (at most 60) before each try.
class RetryPolicy {
 public:
  explicit RetryPolicy(int retries = 0) : m_retries(retries) {}
  int Retries() const { return m_retries; }
  // The wait before the attempt after `attempt` (from 1).
  static int Wait(int attempt);
  // The log line of a failed attempt of `where` that is tried again.
  std::string AttemptNote(const std::string& where, int attempt, const std::string& why,
                          int wait) const;
  // Runs `work`, and again after a transient RemoteError while the retries last; each failed
  // attempt that is tried again is passed to `note`. The last failure is thrown.
  void Run(const std::string& what, const std::function<void()>& work,
           const std::function<void(const std::string&)>& note) const;

 private:
  int m_retries;
};
