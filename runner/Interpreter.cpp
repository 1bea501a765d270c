#include "runner/Interpreter.h"

#include <chrono>

#include "runner/HostAddress.h"
#include "runner/RunLog.h"
#include "runner/StopSignal.h"
#include "script/ExitCodes.h"
#include "script/ScriptArgs.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

std::string WithThousands(std::uintmax_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string Where(const Instruction& in) {
  return fs::path(in.file).filename().string() + ":" + std::to_string(in.line);
}

}  // namespace

Interpreter::Interpreter(const Program& program, std::vector<std::string> parameters, RunLog& log,
                         std::FILE* input, SessionFactory openSession, RunEvents* events,
                         bool terminal)
    : m_program(program),
      m_log(log),
      m_noEvents(log),
      m_events(events != nullptr ? *events : m_noEvents),
      m_progress(m_events, terminal),
      m_input(input),
      m_openSession(openSession ? std::move(openSession) : SessionFactory(&OpenSession)),
      m_variables(std::move(parameters), program.secretNames, log) {
  std::error_code ec;
  m_localDir = fs::current_path(ec);
  // The password settings written out in the script (its includes too) are masked from the
  // first line on, before they have run.
  for (const Instruction& in : m_program.code) {
    const Statement* row = in.command >= 0 ? StatementFor(in.command) : nullptr;
    if (row != nullptr && row->secret) m_log.AddSecret(UnquoteValue(in.arguments));
  }
}

int Interpreter::Run() {
  try {
    RunStatements();
  } catch (const RunStopped& stop) {
    // Whatever the statement held is gone by now: its temporary files removed, its old files
    // whole. The connection and a dial-up link go as at a normal end.
    m_log.Write(LocalTimeText("%H:%M:%S") + "  stopped by " + SignalName(stop.signal));
    m_stopped = true;
  }
  if (m_dialUp.Active()) {
    m_dialUp.HangUp();
    m_log.Write("The dial-up link that DIAL started was ended at the end of the script.");
  }
  m_session.reset();
  if (m_stopped) return kExitStopped;
  return m_connectFailed ? kExitConnectFailed : m_anyFailed ? kExitCommandFailed : kExitOk;
}

void Interpreter::RunStatements() {
  std::size_t pc = 0;
  while (pc < m_program.code.size()) {
    ThrowIfStopped();
    const Instruction& in = m_program.code[pc];
    std::size_t next = pc + 1;
    if (in.command < 0) {  // a label
      pc = next;
      continue;
    }
    const Statement& row = *StatementFor(in.command);
    const std::string statement = ShownStatement(in);
    m_events.StatementStarted(in.file, in.line, statement);
    const auto start = std::chrono::steady_clock::now();
    auto took = [&start] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)
          .count();
    };
    Outcome outcome;
    try {
      outcome = ExecuteCaught(in, next);
      for (int attempt = 1; !outcome.ok && outcome.transient && attempt <= m_retry.Retries();
           ++attempt) {
        const int wait = RetryPolicy::Wait(attempt);
        m_log.Write(m_retry.AttemptNote(Where(in), attempt, outcome.detail, wait));
        SleepUnlessStopped(std::chrono::seconds(wait));
        m_connectFailed = false;
        next = pc + 1;
        outcome = ExecuteCaught(in, next);
      }
    } catch (const RunStopped& stop) {
      m_keptPartials.DropAll();
      ReportStopped(in, statement, stop, took());
      throw;
    }
    m_keptPartials.DropAll();  // no attempt follows that could continue them
    // A jump leaves "success" as the last command left it; a failure of any kind is reported.
    if (!row.steersFlow) m_lastSuccess = outcome.ok;
    if (!outcome.ok) m_anyFailed = true;
    Report(in, statement, outcome, m_rehearsal && !row.rehearsal.empty(), took());
    pc = next;
  }
}

std::string Interpreter::ShownStatement(const Instruction& in) const {
  const Statement& row = *StatementFor(in.command);
  const Statement* repeated = row.id == StatementId::AllParams && in.innerCommand >= 0
                                  ? StatementFor(in.innerCommand)
                                  : nullptr;
  if (row.secret) return MaskedStatement(in.text);
  if (repeated != nullptr && repeated->secret) {
    return in.text.substr(0, row.keyword.size()) + std::string(repeated->keyword) + "********";
  }
  if (row.id == StatementId::Let) {
    // A LET that gives a secret variable its value shows no value, however short.
    const std::size_t eq = in.arguments.find('=');
    if (eq != std::string::npos && m_variables.IsSecret(AsciiUpperCopy(TrimControl(
                                       std::string_view(in.arguments).substr(0, eq))))) {
      return in.text.substr(0, in.text.find('=') + 1) + "********";
    }
  }
  return in.text;
}

void Interpreter::Report(const Instruction& in, const std::string& statement,
                         const Outcome& outcome, bool rehearsed, std::int64_t durationMs) {
  std::string line = LocalTimeText("%H:%M:%S") + "  " + Where(in) + "  " + statement + "  -> ";
  line += outcome.ok ? "OK" : "FAILED";
  if (!outcome.detail.empty()) line += ": " + outcome.detail;
  m_log.WriteRecord(line);
  WriteNotes();
  m_events.StatementEnded(in.file, in.line, statement,
                          !outcome.ok ? "failed"
                          : rehearsed ? "skipped"
                                      : "ok",
                          outcome.detail, durationMs);
}

void Interpreter::ReportStopped(const Instruction& in, const std::string& statement,
                                const RunStopped& stop, std::int64_t durationMs) {
  // The event's message reads on from "STOPPED", as the line does.
  const std::string message =
      "by " + SignalName(stop.signal) + (stop.detail.empty() ? "" : ": " + stop.detail);
  m_log.WriteRecord(LocalTimeText("%H:%M:%S") + "  " + Where(in) + "  " + statement +
                    "  -> STOPPED " + message);
  WriteNotes();
  m_events.StatementEnded(in.file, in.line, statement, "stopped", message, durationMs);
}

void Interpreter::WriteNotes() {
  if (m_session) {
    if (const std::string note = m_session->TakeNote(); !note.empty()) m_log.Write("    " + note);
  }
  if (const std::string note = m_uploads->TakeNote(); !note.empty()) m_log.Write(note);
}

Outcome Interpreter::ExecuteCaught(const Instruction& in, std::size_t& next) {
  try {
    return Execute(in, next);
  } catch (const RemoteError& e) {
    return Outcome::Fail(e.what(), e.Transient());
  } catch (const fs::filesystem_error& e) {
    return Outcome::Fail(e.code().message() + ": " + e.path1().string());
  } catch (const std::exception& e) {
    return Outcome::Fail(e.what());
  }
}

Outcome Interpreter::Execute(const Instruction& in, std::size_t& next) {
  const Statement* row = StatementFor(in.command);
  const Handler run = row == nullptr ? nullptr : HandlerOf(row->id);
  if (run == nullptr) return Outcome::Fail("not supported by this runner");
  std::vector<std::string> args;
  if (row->takesWords) {
    args = SplitArguments(in.arguments);
    for (std::string& arg : args) arg = m_variables.Expand(arg);
  }
  if (args.size() < row->minArguments) return Outcome::Fail(std::string(row->missing));
  if (m_rehearsal && !row->rehearsal.empty()) return Rehearse(*row, args);
  if (row->needsConnection && !m_session) return Outcome::Fail("not connected (CONNECT first)");
  return run(*this, Call{in, in.arguments, args, next});
}

Outcome Interpreter::Rehearse(const Statement& row, const std::vector<std::string>& args) {
  std::string text = "would " + std::string(row.rehearsal);
  for (std::size_t i = 0; i < args.size(); ++i) {
    text += (i == 1 && row.shows != ShownSize::None ? " to " : " ") + args[i];
    if (i != 0) continue;
    // The size of what would move, where it can be told without changing anything.
    std::int64_t size = -1;
    if (row.shows == ShownSize::LocalFirst) {
      std::error_code ec;
      const std::uintmax_t local = fs::file_size(LocalPath(args[0]), ec);
      if (!ec) size = static_cast<std::int64_t>(local);
    } else if (row.shows == ShownSize::RemoteFirst && m_session) {
      try {
        if (const std::optional<RemoteEntry> entry = m_session->Stat(RemotePath(args[0]))) {
          size = entry->size;
        }
      } catch (const RemoteError&) {
      }
    }
    if (size >= 0) text += " (" + WithThousands(static_cast<std::uintmax_t>(size)) + " bytes)";
  }
  return Outcome::Ok(text);
}

Outcome Interpreter::If(const Call& c) {
  // A condition that cannot be evaluated does not hold: the THEN branch is skipped.
  const std::size_t thenBranch = c.next;
  c.next = static_cast<std::size_t>(c.in.jump);
  std::string note;
  bool holds = false;
  try {
    holds = Test(c.in.condition, note);
  } catch (const std::exception& e) {
    return Outcome::Fail(std::string("the condition cannot be evaluated: ") + e.what());
  }
  if (holds) c.next = thenBranch;
  return Outcome::Ok(std::string(holds ? "true" : "false") +
                     (note.empty() ? "" : " (" + note + ")"));
}

bool Interpreter::Test(const Condition& c, std::string& note) {
  bool holds = false;
  switch (c.kind) {
    case Condition::Kind::Success:
      holds = m_lastSuccess;
      break;
    case Condition::Kind::Equal:
    case Condition::Kind::NotEqual:
      holds = (m_variables.Expand(c.left) == m_variables.Expand(c.right)) ==
              (c.kind == Condition::Kind::Equal);
      break;
    case Condition::Kind::LocalExists: {
      std::error_code ec;
      holds = fs::exists(LocalPath(m_variables.Expand(c.left)), ec);
      break;
    }
    case Condition::Kind::RemoteExists:
      if (!m_session) {
        note = "not connected, so the remote file is taken as missing";
      } else {
        // A server that cannot answer leaves the condition unevaluated (the IF fails).
        holds = m_session->Stat(RemotePath(m_variables.Expand(c.left))).has_value();
      }
      break;
  }
  return holds != c.negate;
}

Outcome Interpreter::AllParams(const Call& c) {
  const std::vector<std::string>& parameters = m_variables.Parameters();
  if (parameters.empty()) return Outcome::Ok("no parameters were given");
  Instruction inner = c.in;
  inner.command = c.in.innerCommand;
  inner.arguments = c.in.innerArguments;
  int failed = 0;
  std::string firstFailure;
  for (const std::string& parameter : parameters) {
    std::error_code ec;
    const std::string full = fs::absolute(parameter, ec).string();
    m_variables.SetCurrentParameter(&full);
    Outcome o;
    try {
      std::size_t next = 0;  // a repeated statement never jumps
      o = Execute(inner, next);
    } catch (const std::exception& e) {
      o = Outcome::Fail(e.what());
    }
    if (!o.ok && failed++ == 0) firstFailure = m_variables.CurrentName() + ": " + o.detail;
  }
  m_variables.SetCurrentParameter(nullptr);
  const std::string count = std::to_string(parameters.size());
  if (failed > 0) {
    return Outcome::Fail(std::to_string(failed) + " of " + count + " failed; " + firstFailure);
  }
  return Outcome::Ok("done for " + count + " parameter(s)");
}
