#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/DeferredRenames.h"
#include "runner/RemoteSession.h"
#include "runner/RetryPolicy.h"
#include "runner/Tally.h"

class RunLog;

// Opens one more session with the run's login, for a parallel connection.
using SessionOpener = std::function<std::unique_ptr<RemoteSession>()>;

// The files of one statement that moves many (a tree, a wildcard). With one connection each file
// moves as it is added; with more, the files wait until Finish, which moves them over up to that
// many sessions at once and logs them in the order they were added, so the log reads the same
// however the work fell. Each file is retried on its own; its outcome goes to the tally.
// Downloads handed to Renames() take their names in batches, and all of them by Finish.
class TransferQueue {
 public:
  TransferQueue(RemoteSession& session, int connections, SessionOpener open,
                const RetryPolicy& retry, RunLog& log, Tally& tally);
  void Add(std::string what, std::function<void(RemoteSession&)> work);
  void Finish();
  DeferredRenames& Renames() { return m_renames; }

 private:
  void CommitRenames();
  struct Job {
    std::string what;
    std::function<void(RemoteSession&)> work;
  };
  RemoteSession& m_session;
  int m_connections;
  SessionOpener m_open;
  const RetryPolicy& m_retry;
  RunLog& m_log;
  Tally& m_tally;
  std::vector<Job> m_jobs;
  DeferredRenames m_renames;
};
