#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runner/DeferredRenames.h"
#include "runner/RemoteSession.h"
#include "runner/RetryPolicy.h"
#include "runner/Tally.h"

class RunLog;

// Opens one more session with the run's login, for a parallel connection; `quick` with a shorter
// timeout, to learn whether a server that stopped answering answers again.
using SessionOpener = std::function<std::unique_ptr<RemoteSession>(bool quick)>;

// The files of one statement that moves many (a tree, a wildcard). With one connection each file
// moves as it is added; with more, the files wait until Finish, which moves them over up to that
// many sessions at once and logs them in the order they were added, so the log reads the same
// however the work fell. One connection whose session has companions (SFTP) keeps a window of
// files under way on it: the files wait in batches, each moved over the session and its
// companions at once and logged in the order added; Settle moves those waiting at once, before
// the caller logs anything of its own. Each file is retried on its own; its outcome goes to the
// tally. Downloads handed to Renames() take their names in batches, and all of them by Finish.
//
// A file that fails for a passing reason (a lost connection, a timeout) has the server tried once
// more with a new session before it is tried again: when that fails too, the server is gone,
// and the file and every one after it fail at once rather than each waiting out its own
// timeout. After a timeout the new session gets half of TIMEOUT, so that a server that froze
// ends the statement within two timeouts. A stop ends the statement, telling what it left of
// the file under way.
class TransferQueue {
 public:
  TransferQueue(RemoteSession& session, int connections, SessionOpener open,
                const RetryPolicy& retry, RunLog& log, Tally& tally);
  void Add(std::string what, std::function<void(RemoteSession&)> work);
  // Moves and logs the files waiting in a batch, and gives the downloads waiting their names, so
  // that what is logged next follows them.
  void Settle();
  void Finish();
  DeferredRenames& Renames() { return m_renames; }
  // Whether the server could not be reached again after a file failed.
  bool ServerGone() const { return m_gone; }
  // Logs `what` as not tried, because the server is gone.
  void NotTried(const std::string& what);

 private:
  struct Job {
    std::string what;
    std::function<void(RemoteSession&)> work;
  };
  // Puts every waiting download in place, the batch under way in the background first.
  void CommitRenames();
  // The failures of the batch committed in the background, once it has ended; none when none is.
  std::vector<DeferredRenames::Failure> TakeBackgroundCommit();
  // Logs each download that could not take its name as failed, after it was counted a success.
  void ReportRenames(const std::vector<DeferredRenames::Failure>& failures);
  // Whether files wait in batches to share the one connection.
  bool Overlaps();
  // Moves the files waiting over `workers` sessions at once (the run's own, then new ones or
  // `companions` of it) and logs them in the order added. On a stop, the files done, failed and
  // cut short are logged before the stop goes on.
  void Drain(std::size_t workers, bool companions);
  // Runs one job on `session` with its retries; after a passing failure, tries the server with a
  // new session from `open`, which replaces `fresh` for the files that follow. Throws the job's
  // failure.
  void RunJob(const Job& job, RemoteSession*& session, std::unique_ptr<RemoteSession>& fresh,
              const SessionOpener& open, const std::function<void(const std::string&)>& note);

  RemoteSession* m_session;
  std::unique_ptr<RemoteSession> m_fresh;  // the session that replaced a lost one
  int m_connections;
  SessionOpener m_open;
  const RetryPolicy& m_retry;
  RunLog& m_log;
  Tally& m_tally;
  std::vector<Job> m_jobs;
  std::optional<bool> m_overlaps;  // learnt at the first file
  DeferredRenames m_renames;
  // One connection's batch of downloads taking their names while the next files move; it ends
  // before the renames go.
  std::future<std::vector<DeferredRenames::Failure>> m_background;
  std::atomic<bool> m_gone{false};
  // The further connections, logged in as the files are added (one more for each file after the
  // first, up to the connections), so that their logins overlap the walk that finds the files.
  // A login that failed leaves its session null. The threads end before the sessions go.
  std::vector<std::unique_ptr<RemoteSession>> m_sessions;
  std::atomic<int> m_loginStopped{0};  // the signal of a stop that came during a login
  std::vector<std::jthread> m_logins;
};
