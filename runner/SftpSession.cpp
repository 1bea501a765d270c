#include "runner/SftpSession.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "runner/RemotePath.h"

namespace {

// Over SFTP a larger block keeps more of libssh2's writes under way at once. (A receive buffer
// larger than the 512 KB every session has made downloads no faster.)
constexpr long kUploadBufferSize = 2 * 1024 * 1024;
// Links followed from one to the next before a path counts as missing (a loop).
constexpr int kMaxLinkHops = 16;

// The user's SSH folder: $HOME/.ssh.
std::string SshFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* me = getpwuid(getuid());
    home = me != nullptr ? me->pw_dir : "";
  }
  return std::string(home) + "/.ssh";
}

// Accepts a host key only when known_hosts holds it; remembers how the check went.
int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* user) {
  *static_cast<int*>(user) = static_cast<int>(match);
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// A path in an SFTP quote command, in double quotes.
std::string QuotedPath(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

SftpSession::SftpSession(const HostAddress& address, const LoginSettings& settings)
    : m_login(settings), m_address(address) {
  m_login.user = address.user;
  m_login.password = address.password;
  m_base = "sftp://" + address.place;
  FindSshFiles();
  Prepare(m_base + "/");
  curl_easy_setopt(m_curl.Easy(), CURLOPT_NOBODY, 1L);
  Perform("connecting to sftp://" + address.place);
  m_home = m_curl.EntryPath();
}

std::string SftpSession::Url(const std::string& path, bool dir) const {
  return SessionUrl(m_base, "/", path, dir);  // SFTP paths are absolute as they stand
}

void SftpSession::Prepare(const std::string& url) {
  m_curl.Prepare(url, m_login, kUploadBufferSize);
  CURL* h = m_curl.Easy();
  curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, m_knownHosts.c_str());
  curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &CheckHostKey);
  curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &m_hostKeyMatch);
  if (!m_login.password.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    return;
  }
  // The agent, then the first of the default keys.
  curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                   static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT));
  if (!m_privateKey.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, m_privateKey.c_str());
  }
  if (!m_publicKey.empty()) curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, m_publicKey.c_str());
}

void SftpSession::FindSshFiles() {
  const std::string ssh = SshFolder();
  m_knownHosts = ssh + "/known_hosts";
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const std::string key = ssh + "/" + name;
    if (::access(key.c_str(), R_OK) == 0) {
      m_privateKey = key;
      break;
    }
  }
  if (!m_privateKey.empty() && ::access((m_privateKey + ".pub").c_str(), R_OK) == 0) {
    m_publicKey = m_privateKey + ".pub";
  }
}

void SftpSession::Perform(const std::string& what) {
  const CURLcode result = m_curl.Run();
  if (result == CURLE_OK) return;
  const int match = m_hostKeyMatch;
  m_hostKeyMatch = -1;
  if (match != CURLKHMATCH_MISSING && match != CURLKHMATCH_MISMATCH) {
    throw m_curl.Failure(what, result);
  }
  const std::string host = m_address.host;
  const std::string port = std::to_string(m_address.port);
  throw RemoteError(
      RemoteError::Kind::Connect,
      what + " failed: " +
          (match == CURLKHMATCH_MISSING
               ? "the server's host key is not in " + m_knownHosts +
                     ", so it is not trusted. Check the key, then add it, for example with: "
                     "ssh-keyscan -p " +
                     port + " " + host + " >> ~/.ssh/known_hosts"
               : "the server's host key has CHANGED since it was stored in " + m_knownHosts +
                     "; the connection is refused. If the change is expected, remove the old "
                     "key with: ssh-keygen -R '[" +
                     host + "]:" + port + "'"));
}

std::string SftpSession::QuoteCommand(const std::string& command) {
  RequireOneLine(command, "the command \"" + command + "\"");
  Prepare(m_base + "/");
  curl_slist* list = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(m_curl.Easy(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(m_curl.Easy(), CURLOPT_POSTQUOTE, list);
  try {
    Perform(command);
  } catch (...) {
    curl_slist_free_all(list);
    throw;
  }
  curl_slist_free_all(list);
  return "done: " + command;
}

std::string SftpSession::Quote(const std::string& command) {
  static constexpr std::string_view kCommands[] = {"atime", "chgrp",   "chmod",  "chown",  "ln",
                                                   "mkdir", "mtime",   "pwd",    "rename", "rm",
                                                   "rmdir", "statvfs", "symlink"};
  const std::string verb = command.substr(0, command.find(' '));
  for (std::string_view known : kCommands) {
    if (verb == known) return QuoteCommand(command);
  }
  throw RemoteError(RemoteError::Kind::Other,
                    "\"" + command +
                        "\" is a command of FTP servers; an SFTP server has no such command "
                        "(it takes chmod, chown, ln, mkdir, rename, rm, rmdir and symlink)");
}

void SftpSession::Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                           bool) {
  if (ascii) {
    throw RemoteError(RemoteError::Kind::Other,
                      "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  Prepare(Url(path, false));
  m_curl.SetSink(out);
  if (offset > 0) {
    curl_easy_setopt(m_curl.Easy(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  }
  Perform("downloading " + path);
}

void SftpSession::Upload(const std::string& path, DataSource& in, bool append, bool ascii) {
  if (ascii) {
    throw RemoteError(RemoteError::Kind::Other,
                      "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  Prepare(Url(path, false));
  m_curl.SetSource(in);
  if (append) curl_easy_setopt(m_curl.Easy(), CURLOPT_APPEND, 1L);
  Perform("uploading " + path);
}

std::vector<RemoteEntry> SftpSession::List(const std::string& dir) {
  ListingSink sink;
  Prepare(Url(dir, true));
  m_curl.SetSink(sink);
  try {
    Perform("listing " + dir);
  } catch (const ListingSink::TooLarge&) {
    throw ListingSink::Refused(dir);
  }
  return ParseUnixList(sink.text);
}

std::optional<RemoteEntry> SftpSession::Lookup(const std::string& path) {
  const std::string p = NormalRemotePath(path);
  if (p == "/") return RemoteEntry{"/", true};
  std::vector<RemoteEntry> entries;
  try {
    entries = List(RemoteParent(p));
  } catch (const RemoteError&) {
    return std::nullopt;  // no such folder, so no such entry
  }
  for (RemoteEntry& e : entries) {
    if (e.name == RemoteBaseName(p)) {
      e.name = p;
      return e;
    }
  }
  return std::nullopt;
}

std::optional<RemoteEntry> SftpSession::Stat(const std::string& path) {
  std::optional<RemoteEntry> entry = Lookup(path);
  // A link is what it points to, however many links lead there.
  for (int hop = 0; entry && entry->isLink; ++hop) {
    if (hop == kMaxLinkHops || entry->linkTarget.empty()) return std::nullopt;
    entry = Lookup(ResolveLinkTarget(RemoteParent(entry->name), entry->linkTarget));
  }
  if (entry) entry->name = NormalRemotePath(path);
  return entry;
}

std::string SftpSession::MakeFolder(const std::string& path) {
  return QuoteCommand("mkdir " + QuotedPath(path));
}

std::string SftpSession::Remove(const std::string& path) {
  return QuoteCommand("rm " + QuotedPath(path));
}

std::string SftpSession::Rename(const std::string& from, const std::string& to) {
  return QuoteCommand("rename " + QuotedPath(from) + " " + QuotedPath(to));
}

std::string SftpSession::Chmod(const std::string& path, const std::string& mode) {
  return QuoteCommand("chmod " + mode + " " + QuotedPath(path));
}
