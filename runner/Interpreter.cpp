#include "runner/Interpreter.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "runner/Expression.h"
#include "runner/RunLog.h"
#include "runner/ScriptArgs.h"
#include "runner/StatementTable.h"
#include "script/ExitCodes.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

std::string FormatNumber(double value, bool whole) {
  char buffer[64];
  if (whole) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
  }
  return buffer;
}

}  // namespace

Interpreter::Interpreter(const Program& program, std::vector<std::string> parameters, RunLog& log,
                         std::FILE* input)
    : m_program(program), m_parameters(std::move(parameters)), m_log(log), m_input(input) {
  std::error_code ec;
  m_localDir = fs::current_path(ec);
  const bool allSecret = IsSecret("ALLPAR") || IsSecret("NAMEPAR");
  for (std::size_t i = 0; i < m_parameters.size(); ++i) {
    if (allSecret || IsSecret("PARAM" + std::to_string(i + 1))) m_log.AddSecret(m_parameters[i]);
  }
}

bool Interpreter::IsSecret(std::string_view upperName) const {
  return m_program.secretNames.contains(std::string(upperName));
}

int Interpreter::Run() {
  std::size_t pc = 0;
  while (pc < m_program.code.size()) {
    const Instruction& in = m_program.code[pc];
    std::size_t next = pc + 1;
    if (in.command < 0) {  // a label
      pc = next;
      continue;
    }
    Outcome outcome = ExecuteCaught(in, next);
    for (int attempt = 1; !outcome.ok && outcome.transient && attempt <= m_retries; ++attempt) {
      const int wait = RetryWait(attempt);
      m_log.Write(AttemptNote(fs::path(in.file).filename().string() + ":" + std::to_string(in.line),
                              attempt, outcome.detail, wait));
      std::this_thread::sleep_for(std::chrono::seconds(wait));
      m_connectFailed = false;
      next = pc + 1;
      outcome = ExecuteCaught(in, next);
    }
    DropKeptPartials();  // no attempt follows that could continue them
    // A jump leaves "success" as the last command left it; a failure of any kind is reported.
    if (!StatementFor(in.command)->steersFlow) m_lastSuccess = outcome.ok;
    if (!outcome.ok) m_anyFailed = true;
    Report(in, outcome);
    pc = next;
  }
  if (m_dialUp.Active()) {
    m_dialUp.HangUp();
    m_log.Write("The dial-up link that DIAL started was ended at the end of the script.");
  }
  m_connection.Close();
  return m_connectFailed ? kExitConnectFailed : m_anyFailed ? kExitCommandFailed : kExitOk;
}

int Interpreter::RetryWait(int attempt) { return std::min(60, 1 << std::min(attempt - 1, 6)); }

std::string Interpreter::AttemptNote(const std::string& where, int attempt, const std::string& why,
                                     int wait) const {
  return LocalTimeText("%H:%M:%S") + "  " + where + "  attempt " + std::to_string(attempt) +
         " of " + std::to_string(m_retries + 1) + " failed: " + why + "; trying again in " +
         std::to_string(wait) + " s";
}

void Interpreter::WithRetries(const std::string& what, const std::function<void()>& work,
                              const std::function<void(const std::string&)>& note) const {
  for (int attempt = 1;; ++attempt) {
    try {
      work();
      return;
    } catch (const FtpError& e) {
      if (!e.Transient() || attempt > m_retries) throw;
      const int wait = RetryWait(attempt);
      note(AttemptNote(what, attempt, e.what(), wait));
      std::this_thread::sleep_for(std::chrono::seconds(wait));
    }
  }
}

void Interpreter::Report(const Instruction& in, const Outcome& outcome) {
  std::string statement = MaskedStatement(in.text);
  // A LET that gives a secret variable its value shows no value, however short.
  if (in.command >= 0 && Keyword(in.command) == "LET ") {
    const std::size_t eq = in.arguments.find('=');
    if (eq != std::string::npos &&
        IsSecret(AsciiUpperCopy(TrimControl(std::string_view(in.arguments).substr(0, eq))))) {
      statement = in.text.substr(0, in.text.find('=') + 1) + "********";
    }
  }
  std::string line = LocalTimeText("%H:%M:%S") + "  " + fs::path(in.file).filename().string() +
                     ":" + std::to_string(in.line) + "  " + statement + "  -> ";
  line += outcome.ok ? "OK" : "FAILED";
  if (!outcome.detail.empty()) line += ": " + outcome.detail;
  m_log.Write(line);
}

Outcome Interpreter::ExecuteCaught(const Instruction& in, std::size_t& next) {
  try {
    return Execute(in, next);
  } catch (const FtpError& e) {
    return Outcome::Fail(e.what(), e.Transient());
  } catch (const fs::filesystem_error& e) {
    return Outcome::Fail(e.code().message() + ": " + e.path1().string());
  } catch (const std::exception& e) {
    return Outcome::Fail(e.what());
  }
}

Outcome Interpreter::Execute(const Instruction& in, std::size_t& next) {
  if (m_rehearsal) {
    if (std::optional<Outcome> planned = Rehearse(in)) return *std::move(planned);
  }
  const Statement* statement = StatementFor(in.command);
  if (statement == nullptr || statement->run == nullptr) {
    return Outcome::Fail("not supported by this runner");
  }
  return statement->run(*this, in, next);
}

Outcome Interpreter::If(const Instruction& in, std::size_t& next) {
  // A condition that cannot be evaluated does not hold: the THEN branch is skipped.
  const std::size_t thenBranch = next;
  next = static_cast<std::size_t>(in.jump);
  std::string note;
  bool holds = false;
  try {
    holds = Test(in.condition, note);
  } catch (const std::exception& e) {
    return Outcome::Fail(std::string("the condition cannot be evaluated: ") + e.what());
  }
  if (holds) next = thenBranch;
  return Outcome::Ok(std::string(holds ? "true" : "false") +
                     (note.empty() ? "" : " (" + note + ")"));
}

Outcome Interpreter::SetAscii(bool ascii) {
  m_ascii = ascii;
  return Outcome::Ok(m_ascii ? "transfers in ASCII mode" : "transfers in binary mode");
}

Outcome Interpreter::SetForceLower(bool on) {
  m_forceLower = on;
  if (on) m_forceUpper = false;
  return Outcome::Ok();
}

Outcome Interpreter::SetForceUpper(bool on) {
  m_forceUpper = on;
  if (on) m_forceLower = false;
  return Outcome::Ok();
}

Outcome Interpreter::DoCommand(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("DOCOMMAND needs the command to send");
  return Outcome::Ok(m_connection.Command(args.front()));
}

Outcome Interpreter::Message(const std::string& a) {
  std::string text;
  for (const std::string& part : Arguments(a)) text += (text.empty() ? "" : " ") + part;
  return Outcome::Ok(text);
}

Outcome Interpreter::ConsoleOnly(std::string_view k, const std::string& a) {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  if (k == "SILENT" || k == "HIDEAPP") {
    return Outcome::Ok("a console program has no window to hide; the log goes on");
  }
  if (k == "RESTORE" || k == "SHOWAPP") return Outcome::Ok("a console program has no window");
  if (k == "NODIALOGS" || k == "SHOWDIALOGS") {
    m_dialogs = k == "SHOWDIALOGS";
    return Outcome::Ok(m_dialogs ? "INPUT asks on the console again"
                                 : "INPUT fails from here on instead of asking");
  }
  if (k == "SHOWTRANSFERDIALOGS" || k == "NOTRANSFERDIALOGS") {
    return Outcome::Ok("transfers are reported in the log, one line each");
  }
  if (k == "PINGON" || k == "PINGOFF") {
    return Outcome::Ok("the connection is always kept alive with TCP keep-alive");
  }
  if (k == "BEEP") {
    if (terminal) std::fputc('\a', stdout);
    return Outcome::Ok(terminal ? "" : "no terminal to beep on");
  }
  if (k == "TITLE") {
    const std::string title = UnquoteValue(Expand(a));
    if (terminal) std::printf("\033]0;%s\007", title.c_str());
    return Outcome::Ok("the terminal's title is \"" + title + "\"");
  }
  if (k == "SKIPLOGGING") {
    m_log.Write("SKIPLOGGING: the statements that follow go to the console only.");
    m_log.SetFileLogging(false);
    return Outcome::Ok();
  }
  return Outcome::Fail("not supported by this runner");
}

std::optional<std::string> Interpreter::Lookup(std::string_view name) const {
  const std::string upper = AsciiUpperCopy(name);
  if (const auto it = m_variables.find(upper); it != m_variables.end()) {
    const Variable& v = it->second;
    if (v.type == VarType::Text) return v.text;
    return FormatNumber(v.number, v.type == VarType::Whole);
  }
  if (upper.rfind("PARAM", 0) == 0 && upper.size() > 5 &&
      upper.find_first_not_of("0123456789", 5) == std::string::npos) {
    if (upper.size() > 5 + 9) {
      throw std::runtime_error("%%" + std::string(name) + "%% names no parameter: the number is " +
                               "out of range");
    }
    const std::size_t n = std::stoul(upper.substr(5));
    return n >= 1 && n <= m_parameters.size() ? m_parameters[n - 1] : std::string();
  }
  if (upper == "ALLPAR" && m_allPar) return *m_allPar;
  if (upper == "NAMEPAR" && m_namePar) return *m_namePar;
  return std::nullopt;
}

std::string Interpreter::Expand(std::string_view text) const {
  return Substitute(text, [this](std::string_view name) { return Lookup(name); });
}

std::vector<std::string> Interpreter::Arguments(const std::string& text) const {
  std::vector<std::string> args = SplitArguments(text);
  for (std::string& arg : args) arg = Expand(arg);
  return args;
}

std::string Interpreter::SettingValue(const std::string& arguments) const {
  return UnquoteValue(Expand(arguments));
}

Outcome Interpreter::Setting(std::string_view k, const std::string& a) {
  const std::string value = SettingValue(a);
  auto number = [&value](long& out) {
    try {
      std::size_t used = 0;
      const long n = std::stol(value, &used);
      if (used != value.size() || n < 0) return false;
      out = n;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  if (k == "HOST=") m_ftp.host = value;
  if (k == "USER=") m_ftp.user = value;
  if (k == "PASSWORD=") m_ftp.password = value;
  if (k == "PROXY=") m_ftp.proxy = value;
  if (k == "PROXYUSER=") m_ftp.proxyUser = value;
  if (k == "PROXYPASSWORD=") m_ftp.proxyPassword = value;
  if (k == "SERVERTYPE=") m_serverType = value;
  if (k == "DIALENTRY=") m_dialEntry = value;
  if (k == "DIALLOGINUSER=") m_dialUser = value;
  if (k == "DIALLOGINPASSWORD=") m_dialPassword = value;
  if (k == "PASSWORD=" || k == "PROXYPASSWORD=" || k == "DIALLOGINPASSWORD=") {
    m_log.AddSecret(value);
  }
  if (k == "PORT=" || k == "PROXYPORT=" || k == "TIMEOUT=") {
    const bool timeout = k == "TIMEOUT=";
    const long limit = timeout ? 6'553'500 : 65'535;
    long n = 0;
    if (!number(n) || n > limit || (timeout && n == 0)) {
      return Outcome::Fail("\"" + value + "\" is not a valid number here");
    }
    if (k == "PORT=") m_ftp.port = n;
    if (k == "PROXYPORT=") m_ftp.proxyPort = n;
    if (k == "TIMEOUT=") m_ftp.timeoutSeconds = n;
  }
  if (k == "SERVERTYPE=") return Outcome::Ok("recorded; listings are read in any known form");
  return Outcome::Ok();
}

Outcome Interpreter::Declare(VarType type, const std::string& a) {
  const std::vector<std::string> args = SplitArguments(a);
  Variable v;
  v.type = type;
  m_variables[AsciiUpperCopy(args.front())] = v;
  return Outcome::Ok();
}

Outcome Interpreter::Assign(const std::string& name, const std::string& value) {
  Variable& variable = m_variables[name];
  // The value of a variable that feeds a password is masked from here on.
  if (IsSecret(name)) m_log.AddSecret(value);
  if (variable.type == VarType::Text) {
    variable.text = value;
    return Outcome::Ok();
  }
  try {
    const double n =
        EvaluateExpression(value, [this](std::string_view used) -> std::optional<double> {
          const auto it = m_variables.find(AsciiUpperCopy(used));
          if (it == m_variables.end() || it->second.type == VarType::Text) return std::nullopt;
          return it->second.number;
        });
    // A whole number is kept as a 64-bit integer; anything beyond that range is refused.
    if (variable.type == VarType::Whole && !(std::fabs(n) < 9.2e18)) {
      return Outcome::Fail("\"" + value + "\" is out of the range of a whole number");
    }
    variable.number = variable.type == VarType::Whole ? std::trunc(n) : n;
  } catch (const ExpressionError& e) {
    return Outcome::Fail(e.what());
  }
  if (IsSecret(name)) {
    m_log.AddSecret(FormatNumber(variable.number, variable.type == VarType::Whole));
    return Outcome::Ok();
  }
  return Outcome::Ok("= " + FormatNumber(variable.number, variable.type == VarType::Whole));
}

Outcome Interpreter::Let(const std::string& a) {
  const std::size_t eq = a.find('=');
  if (eq == std::string::npos) return Outcome::Fail("LET needs name=value");
  const std::string name = AsciiUpperCopy(TrimControl(std::string_view(a).substr(0, eq)));
  return Assign(name, UnquoteValue(Expand(std::string_view(a).substr(eq + 1))));
}

Outcome Interpreter::Input(const std::string& a) {
  const std::vector<std::string> args = SplitArguments(a);
  const std::string name = AsciiUpperCopy(args.front());
  if (!m_dialogs) return Outcome::Fail("NODIALOGS is in force; nothing is asked");
  std::string prompt;
  for (std::size_t i = 1; i < args.size(); ++i) prompt += (i > 1 ? " " : "") + Expand(args[i]);
  std::fprintf(stdout, "%s ", prompt.empty() ? "?" : prompt.c_str());
  std::fflush(stdout);
  std::string line;
  for (int c = std::fgetc(m_input); c != EOF && c != '\n'; c = std::fgetc(m_input)) {
    line.push_back(static_cast<char>(c));
  }
  if (line.empty() && std::feof(m_input)) return Outcome::Fail("no input (end of input)");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Assign(name, line);
}

bool Interpreter::Test(const Condition& c, std::string& note) {
  bool holds = false;
  switch (c.kind) {
    case Condition::Kind::Success:
      holds = m_lastSuccess;
      break;
    case Condition::Kind::Equal:
    case Condition::Kind::NotEqual:
      holds = (Expand(c.left) == Expand(c.right)) == (c.kind == Condition::Kind::Equal);
      break;
    case Condition::Kind::LocalExists: {
      std::error_code ec;
      holds = fs::exists(LocalPath(Expand(c.left)), ec);
      break;
    }
    case Condition::Kind::RemoteExists:
      if (!m_connection.IsOpen()) {
        note = "not connected, so the remote file is taken as missing";
      } else {
        // A server that cannot answer leaves the condition unevaluated (the IF fails).
        holds = m_connection.Stat(RemotePath(Expand(c.left))).has_value();
      }
      break;
  }
  return holds != c.negate;
}

Outcome Interpreter::AllParams(const Instruction& in) {
  if (m_parameters.empty()) return Outcome::Ok("no parameters were given");
  Instruction inner = in;
  inner.command = in.innerCommand;
  inner.arguments = in.innerArguments;
  int failed = 0;
  std::string firstFailure;
  for (const std::string& parameter : m_parameters) {
    std::error_code ec;
    const fs::path full = fs::absolute(parameter, ec);
    m_allPar = full.string();
    m_namePar = full.filename().string();
    Outcome o;
    try {
      std::size_t next = 0;  // a repeated statement never jumps
      o = Execute(inner, next);
    } catch (const std::exception& e) {
      o = Outcome::Fail(e.what());
    }
    if (!o.ok && failed++ == 0) firstFailure = *m_namePar + ": " + o.detail;
  }
  m_allPar.reset();
  m_namePar.reset();
  const std::string count = std::to_string(m_parameters.size());
  if (failed > 0) {
    return Outcome::Fail(std::to_string(failed) + " of " + count + " failed; " + firstFailure);
  }
  return Outcome::Ok("done for " + count + " parameter(s)");
}
