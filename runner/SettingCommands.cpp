// The statements that set the run's settings and variables, and what a console program does in
// place of the windows and dialogs.

#include <unistd.h>

#include <cstdio>

#include "runner/HostAddress.h"
#include "runner/Interpreter.h"
#include "runner/RunLog.h"
#include "runner/StopSignal.h"
#include "script/ScriptArgs.h"
#include "std/TrimControl.h"

// The value is unquoted after its variables are expanded, and only that final text is stored and
// registered as a secret.
Outcome Interpreter::SetText(std::string& field, const Call& c) {
  field = UnquoteValue(m_variables.Expand(c.raw));
  if (StatementFor(c.in.command)->secret) m_log.AddSecret(field);
  // A password that reaches a URL's user information, however it got there, is masked too.
  if (const std::string_view password = UrlPassword(field); !password.empty()) {
    // Both forms are registered because either may reach the log: the password as the URL spells
    // it, and the same one with its escapes decoded.
    m_log.AddSecret(std::string(password));
    m_log.AddSecret(DecodeUrlPart(password));
  }
  return Outcome::Ok();
}

// The field changes only when the whole value passes, so a failed statement keeps the earlier
// setting. -1 stands for "no number": std::stol throws on empty or overflowing text, and for
// "12ab" it uses 2 of 4 characters, which the size check turns into -1.
Outcome Interpreter::SetNumber(long& field, const Call& c, long highest, bool zeroAllowed) {
  const std::string value = UnquoteValue(m_variables.Expand(c.raw));
  long n = -1;
  try {
    std::size_t used = 0;
    n = std::stol(value, &used);
    if (used != value.size()) n = -1;
  } catch (const std::exception&) {
    n = -1;
  }
  if (n < 0 || n > highest || (!zeroAllowed && n == 0)) {
    return Outcome::Fail("\"" + value + "\" is not a valid number here");
  }
  field = n;
  return Outcome::Ok();
}

Outcome Interpreter::Declare(Variables::Type type, const Call& c) {
  m_variables.Declare(type, SplitArguments(c.raw).front());
  return Outcome::Ok();
}

// The text is cut at the first "=", before expansion, so "x=a=b" assigns "a=b" to X, and an "="
// inside a variable's value cannot move the cut.
Outcome Interpreter::Let(const Call& c) {
  const std::size_t eq = c.raw.find('=');
  if (eq == std::string::npos) return Outcome::Fail("LET needs name=value");
  const std::string_view raw = c.raw;
  const std::string name = AsciiUpperCopy(TrimControl(raw.substr(0, eq)));
  const std::string value = UnquoteValue(m_variables.Expand(raw.substr(eq + 1)));
  if (const std::string_view password = UrlPassword(value); !password.empty()) {
    m_log.AddSecret(std::string(password));
    m_log.AddSecret(DecodeUrlPart(password));
  }
  return m_variables.Assign(name, value);
}

Outcome Interpreter::Input(const Call& c) {
  const std::vector<std::string> words = SplitArguments(c.raw);
  const std::string name = AsciiUpperCopy(words.front());
  if (!m_dialogs) return Outcome::Fail("NODIALOGS is in force; nothing is asked");
  std::string prompt;
  for (std::size_t i = 1; i < c.args.size(); ++i) prompt += (i > 1 ? " " : "") + c.args[i];
  m_events.Prompt(words.front(), prompt);
  if (m_log.ConsoleText()) {
    std::fprintf(stdout, "%s ", prompt.empty() ? "?" : m_log.Shown(prompt).c_str());
    std::fflush(stdout);
  }
  std::string line;
  for (int ch = std::fgetc(m_input); ch != EOF && ch != '\n'; ch = std::fgetc(m_input)) {
    line.push_back(static_cast<char>(ch));
  }
  ThrowIfStopped();  // a stop ends the wait for the answer
  if (line.empty() && std::feof(m_input)) return Outcome::Fail("no input (end of input)");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return m_variables.Assign(name, line);
}

Outcome Interpreter::Message(const Call& c) {
  std::string text;
  for (const std::string& part : c.args) text += (text.empty() ? "" : " ") + part;
  return Outcome::Ok(text);
}

Outcome Interpreter::SetAscii(bool ascii) {
  m_ascii = ascii;
  return Outcome::Ok(m_ascii ? "transfers in ASCII mode" : "transfers in binary mode");
}

// Turning one case rule on clears the other, so these two setters never leave both on. Turning one
// off leaves the other as it was.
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

Outcome Interpreter::SetDialogs(bool on) {
  m_dialogs = on;
  return Outcome::Ok(m_dialogs ? "INPUT asks on the console again"
                               : "INPUT fails from here on instead of asking");
}

Outcome Interpreter::Beep() {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  // The bell byte goes to a terminal only, so that redirected output does not pick up a stray
  // control character.
  if (terminal) std::fputc('\a', stdout);
  return Outcome::Ok(terminal ? "" : "no terminal to beep on");
}

Outcome Interpreter::Title(const Call& c) {
  const std::string title = UnquoteValue(m_variables.Expand(c.raw));
  if (isatty(STDOUT_FILENO) != 0) std::printf("\033]0;%s\007", title.c_str());
  return Outcome::Ok("the terminal's title is \"" + title + "\"");
}

Outcome Interpreter::SkipLogging() {
  // The note is written before file logging is switched off; in the other order it would come
  // under the new setting and miss the file.
  m_log.Write("SKIPLOGGING: the statements that follow go to the console only.");
  m_log.SetFileLogging(false);
  return Outcome::Ok();
}
