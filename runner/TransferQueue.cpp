#include "runner/TransferQueue.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "runner/RunLog.h"
#include "runner/StopSignal.h"

namespace fs = std::filesystem;

namespace {

constexpr char kGone[] = "not tried: the server cannot be reached any more";

// The files kept under way at once on one shared connection, and how many wait for a batch.
constexpr std::size_t kWindow = 32;
constexpr std::size_t kBatch = 256;

}  // namespace

TransferQueue::TransferQueue(RemoteSession& session, int connections, SessionOpener open,
                             const RetryPolicy& retry, RunLog& log, Tally& tally)
    : m_session(&session),
      m_connections(connections),
      m_open(std::move(open)),
      m_retry(retry),
      m_log(log),
      m_tally(tally) {}

void TransferQueue::NotTried(const std::string& what) { m_tally.Failed(m_log, what, kGone); }

void TransferQueue::RunJob(const Job& job, RemoteSession*& session,
                           std::unique_ptr<RemoteSession>& fresh, const SessionOpener& open,
                           const std::function<void(const std::string&)>& note) {
  for (int attempt = 1;; ++attempt) {
    try {
      job.work(*session);
      return;
    } catch (const RemoteError& e) {
      if (!e.Transient() || m_gone) throw;
      // Whether the server answers at all, before the file is tried again or the next one is.
      try {
        fresh = open(e.TimedOut());
        session = fresh.get();
      } catch (const RemoteError&) {
        m_gone = true;
        throw e;
      }
      if (attempt > m_retry.Retries()) throw;
      const int wait = RetryPolicy::Wait(attempt);
      note(m_retry.AttemptNote(job.what, attempt, e.what(), wait));
      SleepUnlessStopped(std::chrono::seconds(wait));
    } catch (const RunStopped& stop) {
      // The file under way is named beside what the stop left of it.
      if (stop.detail.empty() || stop.detail.starts_with(job.what + ": ")) throw;
      throw RunStopped(stop.signal, job.what + ": " + stop.detail);
    }
  }
}

void TransferQueue::Add(std::string what, std::function<void(RemoteSession&)> work) {
  if (m_gone) {
    NotTried(what);
    return;
  }
  Job job{std::move(what), std::move(work)};
  if (m_connections > 1) {
    m_jobs.push_back(std::move(job));
    const std::size_t wanted = std::min(static_cast<std::size_t>(m_connections), m_jobs.size()) - 1;
    if (m_logins.size() < wanted) {
      // Sized once: the threads write their own slots while more are added.
      if (m_sessions.empty()) m_sessions.resize(static_cast<std::size_t>(m_connections) - 1);
      m_logins.emplace_back([this, &session = m_sessions[m_logins.size()]] {
        try {
          session = m_open(false);
        } catch (const RunStopped& stop) {
          m_loginStopped = stop.signal;
        } catch (const std::exception&) {
          // The work is left to the connections that came.
        }
      });
    }
    return;
  }
  if (Overlaps()) {
    m_jobs.push_back(std::move(job));
    if (m_jobs.size() >= kBatch) {
      Drain(kWindow, true);
      if (m_renames.Full()) CommitRenames();
    }
    return;
  }
  m_tally.Try(m_log, job.what, [&] {
    RunJob(job, m_session, m_fresh, m_open, [this](const std::string& note) { m_log.Write(note); });
  });
  if (m_renames.Full()) {
    // The batch takes its names beside the files that follow: its wait for the disk overlaps
    // their transfers. The batch before it has ended by then.
    ReportRenames(TakeBackgroundCommit());
    const auto taken = std::make_shared<std::promise<void>>();
    std::future<void> batchTaken = taken->get_future();
    try {
      m_background = std::async(std::launch::async, [this, taken] {
        return m_renames.Commit([&taken] { taken->set_value(); });
      });
    } catch (const std::system_error&) {
      CommitRenames();  // no thread for it: at once
      return;
    }
    batchTaken.wait();  // the next files make a batch of their own
  }
}

std::vector<DeferredRenames::Failure> TransferQueue::TakeBackgroundCommit() {
  return m_background.valid() ? m_background.get() : std::vector<DeferredRenames::Failure>();
}

void TransferQueue::CommitRenames() {
  ReportRenames(TakeBackgroundCommit());
  ReportRenames(m_renames.Commit());
}

void TransferQueue::ReportRenames(const std::vector<DeferredRenames::Failure>& failures) {
  for (const DeferredRenames::Failure& failure : failures) {
    m_tally.Revoked();
    m_tally.Failed(m_log, failure.what, failure.why);
  }
}

bool TransferQueue::Overlaps() {
  if (!m_overlaps) m_overlaps = m_connections == 1 && m_session->Companion() != nullptr;
  return *m_overlaps;
}

void TransferQueue::Settle() {
  if (m_connections > 1) return;
  if (!m_jobs.empty()) Drain(std::min(kWindow, m_jobs.size()), true);
  // A download that cannot take its name fails as it is renamed: before what follows it too.
  CommitRenames();
}

void TransferQueue::Finish() {
  if (m_jobs.empty()) {
    CommitRenames();
    return;
  }
  if (m_connections > 1) {
    Drain(std::min<std::size_t>(static_cast<std::size_t>(m_connections), m_jobs.size()), false);
  } else {
    Drain(std::min(kWindow, m_jobs.size()), true);
  }
  CommitRenames();
}

void TransferQueue::Drain(std::size_t workers, bool companions) {
  std::vector<std::string> failures(m_jobs.size());
  std::vector<std::vector<std::string>> notes(m_jobs.size());  // failed attempts tried again
  std::vector<char> done(m_jobs.size(), 0);  // not vector<bool>: threads write it side by side
  std::atomic<std::size_t> next{0};
  std::atomic<int> stoppedBy{0};
  std::mutex stopLock;
  // Of downloads put in place while the workers ran, those that could not be.
  std::vector<DeferredRenames::Failure> renameFailures;
  std::string stopDetail;                       // of the first file a stop cut short
  std::vector<std::string> cut(m_jobs.size());  // what a stop left of each file under way
  // Workers on companions that find their connection lost share one new session, which the
  // first of them opens: a connection lost under many files costs one login, not one a file.
  std::mutex reopenLock;
  std::vector<std::unique_ptr<RemoteSession>> reopened;  // the last is the one to share
  auto worker = [&](RemoteSession* session) {
    std::unique_ptr<RemoteSession> fresh;
    std::size_t seen = 0;  // of `reopened`, those opened before this worker's session
    const SessionOpener shared = [&](bool quick) {
      const std::lock_guard guard(reopenLock);
      if (m_gone) throw RemoteError(RemoteError::Kind::Connect, kGone, true);
      if (reopened.size() == seen) reopened.push_back(m_open(quick));
      seen = reopened.size();
      std::unique_ptr<RemoteSession> companion = reopened.back()->Companion();
      return companion != nullptr ? std::move(companion) : m_open(quick);
    };
    for (std::size_t i; stoppedBy == 0 && !m_gone && (i = next.fetch_add(1)) < m_jobs.size();) {
      try {
        RunJob(m_jobs[i], session, fresh, companions ? shared : m_open,
               [&notes, i](const std::string& note) { notes[i].push_back(note); });
      } catch (const fs::filesystem_error& e) {
        failures[i] = e.code().message() + ": " + e.path1().string();
      } catch (const std::exception& e) {
        failures[i] = e.what();
      } catch (const RunStopped& stop) {
        const std::lock_guard guard(stopLock);
        if (stopDetail.empty()) stopDetail = stop.detail;
        cut[i] = stop.detail;
        stoppedBy = stop.signal;  // every worker stops at its next file
        continue;
      }
      done[i] = 1;
      // A complete download holds a descriptor until it has its name: as on one connection,
      // enough of them take their names on the way, while the other workers go on.
      if (m_renames.Full()) {
        std::vector<DeferredRenames::Failure> failed = m_renames.Commit();
        const std::lock_guard guard(stopLock);
        renameFailures.insert(renameFailures.end(), failed.begin(), failed.end());
      }
    }
  };
  // Each further worker works on a session of its own, whose login began as the files were
  // added (Add), all at once: over a slow link a login takes several round trips, which one
  // after another would leave the first workers alone for a while. The run's own session starts
  // at once, each other one as its login ends; a login that failed leaves the work to the
  // connections that came. Companions need no login, and let go of the connection only when all
  // are done.
  std::vector<std::unique_ptr<RemoteSession>> sessions(companions && workers > 0 ? workers - 1 : 0);
  for (std::unique_ptr<RemoteSession>& each : sessions) each = m_session->Companion();
  {
    std::vector<std::jthread> threads;
    for (std::unique_ptr<RemoteSession>& each : sessions) {
      threads.emplace_back([&, &session = each] {
        if (session != nullptr) worker(session.get());
      });
    }
    for (std::size_t k = 0; !companions && k < m_logins.size(); ++k) {
      threads.emplace_back([&, k] {
        m_logins[k].join();
        if (m_loginStopped != 0) stoppedBy = m_loginStopped.load();
        if (m_sessions[k] == nullptr) return;
        worker(m_sessions[k].get());
        m_sessions[k].reset();  // its logout overlaps the others' too
      });
    }
    worker(m_session);
  }
  sessions.clear();
  if (!companions) {
    m_logins.clear();
    m_sessions.clear();
  }
  const bool stopped = stoppedBy != 0;
  std::vector<Job> jobs = std::move(m_jobs);
  m_jobs.clear();
  // The statement's own line names the first file in the tree's order that a stop cut short;
  // each other one under way at the stop has a line of its own, among the files done and failed.
  const auto first =
      std::find_if(cut.begin(), cut.end(), [](const std::string& c) { return !c.empty(); });
  if (first != cut.end()) stopDetail = *first;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (const std::string& note : notes[i]) m_log.Write(note);
    if (!failures[i].empty()) {
      m_tally.Failed(m_log, jobs[i].what, failures[i]);
    } else if (done[i]) {
      m_tally.Succeeded();
    } else if (!cut[i].empty() && cut.begin() + static_cast<std::ptrdiff_t>(i) != first) {
      const std::string prefix = jobs[i].what + ": ";
      const std::string rest = cut[i].starts_with(prefix) ? cut[i].substr(prefix.size()) : cut[i];
      m_log.Write("    " + jobs[i].what + "  -> STOPPED: " + rest);
    } else if (!stopped) {
      NotTried(jobs[i].what);
    }
  }
  ReportRenames(renameFailures);
  if (stopped) throw RunStopped(stoppedBy, stopDetail);
}
