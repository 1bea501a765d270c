#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "runner/Interpreter.h"
#include "script/CommandTable.h"

namespace fs = std::filesystem;

namespace {

// The statements that change something on either side, or wait, with the verb a rehearsal logs
// for each.
struct Planned {
  std::string_view keyword;
  std::string_view verb;
  bool sends;  // the first argument is a local file whose size is shown
  bool gets;   // the first argument is a remote file whose size is shown
};

constexpr std::array<Planned, 32> kPlanned = {{
    {"GET ", "get", false, true},
    {"GETTREE ", "get the tree", false, false},
    {"GETTREENEW", "get the new files of the tree", false, false},
    {"GETIFNEWER ", "get, when newer,", false, true},
    {"GETIFNEW ", "get, when new,", false, true},
    {"GETIFOLDER ", "get, when older,", false, true},
    {"RESUME-GET ", "resume getting", false, true},
    {"APPEND-GET ", "append", false, true},
    {"SEND ", "send", true, false},
    {"SENDTREE ", "send the tree", false, false},
    {"SENDTREENEW", "send the new files of the tree", false, false},
    {"SENDIFNEWER ", "send, when newer,", true, false},
    {"SENDIFOLDER ", "send, when older,", true, false},
    {"RESUME-SEND ", "resume sending", true, false},
    {"APPEND-SEND ", "append", true, false},
    {"REMOTE-MD", "make the remote folder", false, false},
    {"REMOTE-DELETE", "delete on the server", false, false},
    {"REMOTE-RENAME", "rename on the server", false, false},
    {"REMOTE-EXEC ", "have the server run", false, false},
    {"CHMOD ", "change the permissions to", false, false},
    {"DOCOMMAND", "send the command", false, false},
    {"LOCAL-MD ", "make the local folder", false, false},
    {"LOCAL-DELETE", "delete", false, false},
    {"LOCAL-RENAME", "rename", false, false},
    {"LOCAL-COPY ", "copy", false, false},
    {"LOCAL-EXEC ", "start", false, false},
    {"LOCAL-EXECANDWAIT ", "run", false, false},
    {"WAITFORFILE ", "wait for", false, false},
    {"WAITSECONDS ", "wait (seconds)", false, false},
    {"SLEEP", "wait (milliseconds)", false, false},
    {"DIAL", "dial", false, false},
    {"HANGUP", "hang up", false, false},
}};

std::string WithThousands(std::uintmax_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

std::optional<Outcome> Interpreter::Rehearse(const Instruction& in) {
  const std::string_view keyword = CommandTable[static_cast<std::size_t>(in.command)];
  const Planned* planned = nullptr;
  for (const Planned& p : kPlanned) {
    if (p.keyword == keyword) planned = &p;
  }
  if (planned == nullptr) return std::nullopt;
  const std::vector<std::string> args = Arguments(in.arguments);
  std::string text = "would " + std::string(planned->verb);
  for (std::size_t i = 0; i < args.size(); ++i) {
    text += (i == 1 && (planned->sends || planned->gets) ? " to " : " ") + args[i];
    if (i != 0) continue;
    // The size of what would move, where it can be told without changing anything.
    if (planned->sends) {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(LocalPath(args[0]), ec);
      if (!ec) text += " (" + WithThousands(size) + " bytes)";
    } else if (planned->gets && m_connection.IsOpen()) {
      try {
        const std::optional<RemoteEntry> entry = m_connection.Stat(RemotePath(args[0]));
        if (entry && entry->size >= 0) {
          text += " (" + WithThousands(static_cast<std::uintmax_t>(entry->size)) + " bytes)";
        }
      } catch (const FtpError&) {
      }
    }
  }
  return Outcome::Ok(text);
}
