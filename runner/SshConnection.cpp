#include "runner/SshConnection.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "runner/CurlHandle.h"
#include "runner/StopSignal.h"

namespace {

// How long one wait for the server lasts before a stop is looked for.
constexpr int kSliceMs = 50;
// Keyboard-interactive rounds answered before the login counts as refused.
constexpr int kMaxPromptRounds = 8;

// The user's SSH folder: $HOME/.ssh.
std::string SshFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* me = getpwuid(getuid());
    home = me != nullptr ? me->pw_dir : "";
  }
  return std::string(home) + "/.ssh";
}

// Stops a connection under way when the run is asked to stop.
int StopConnecting(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return StopSignal() != 0 ? 1 : 0;
}

// The TCP connection to the server, through PROXY= where one is set, made by libcurl as for FTP:
// a descriptor of its own for the SSH session.
int ConnectTcp(const HostAddress& address, const LoginSettings& settings) {
  const std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (easy == nullptr) throw RemoteError(RemoteError::Kind::Connect, "out of memory", true);
  CURL* h = easy.get();
  char error[CURL_ERROR_SIZE] = {};
  const std::string url = "http://" + address.place + "/";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &MarkCloseOnExec);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &StopConnecting);
  // Only PROXY= chooses a proxy, none from the environment (http_proxy is for web pages).
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  SetProxy(h, settings);
  const CURLcode result = curl_easy_perform(h);
  ThrowIfStopped();
  if (result != CURLE_OK) {
    const bool transient = result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT ||
                           result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR ||
                           result == CURLE_GOT_NOTHING;
    throw RemoteError(RemoteError::Kind::Connect,
                      error[0] != '\0' ? error : curl_easy_strerror(result), transient);
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket);
  const int fd = socket == CURL_SOCKET_BAD ? -1 : ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw RemoteError(RemoteError::Kind::Connect, "the connection was lost", true);
  return fd;
}

}  // namespace

SshFiles FindSshFiles() {
  SshFiles files;
  const std::string ssh = SshFolder();
  files.knownHosts = ssh + "/known_hosts";
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const std::string key = ssh + "/" + name;
    if (::access(key.c_str(), R_OK) == 0) {
      files.privateKey = key;
      break;
    }
  }
  return files;
}

template <typename Call>
int SshConnection::Patiently(Call call, int again) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(m_timeoutSeconds);
  for (;;) {
    const int result = call();
    if (result != again) return result;
    ThrowIfStopped();
    if (Clock::now() >= deadline) {
      throw RemoteError(RemoteError::Kind::Connect,
                        "the server did not answer for " + std::to_string(m_timeoutSeconds) +
                            " seconds (TIMEOUT)",
                        true, true);
    }
    const bool writing = (ssh_get_poll_flags(m_ssh) & SSH_WRITE_PENDING) != 0;
    pollfd wait{m_fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    ::poll(&wait, 1, kSliceMs);
  }
}

SshConnection::SshConnection(const HostAddress& address, const LoginSettings& settings,
                             const SshFiles& files)
    : m_timeoutSeconds(settings.timeoutSeconds) {
  try {
    Open(address, settings, files);
  } catch (...) {
    Close();
    throw;
  }
}

SshConnection::~SshConnection() { Close(); }

void SshConnection::Close() {
  if (m_channel != nullptr) {
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
  }
  // libssh leaves a descriptor it was given open, except where the connection failed under it:
  // then it has closed it already, and its number may belong to another thread's file by now.
  bool ours = m_fd >= 0;
  if (m_ssh != nullptr) {
    ssh_disconnect(m_ssh);
    ours = ours && ssh_get_fd(m_ssh) == m_fd;
    ssh_free(m_ssh);
    m_ssh = nullptr;
  }
  if (ours) ::close(m_fd);
  m_fd = -1;
}

void SshConnection::Open(const HostAddress& address, const LoginSettings& settings,
                         const SshFiles& files) {
  m_fd = ConnectTcp(address, settings);
  // SFTP requests go out one behind another without waiting for replies (a file's reads, or its
  // writes, its time and its close); Nagle's algorithm would hold each small one back until the
  // one before is acknowledged, a round trip.
  const int one = 1;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_ssh = ssh_new();
  if (m_ssh == nullptr) {
    throw RemoteError(RemoteError::Kind::Connect, "no SSH session could be made", true);
  }
  socket_t sshFd = m_fd;
  const long timeout = settings.timeoutSeconds;
  const unsigned int port = static_cast<unsigned int>(address.port);
  const int no = 0;
  ssh_options_set(m_ssh, SSH_OPTIONS_FD, &sshFd);
  // The host and port name the server in known_hosts ("[host]:port" unless the port is 22).
  ssh_options_set(m_ssh, SSH_OPTIONS_HOST, address.host.c_str());
  ssh_options_set(m_ssh, SSH_OPTIONS_PORT, &port);
  ssh_options_set(m_ssh, SSH_OPTIONS_USER, address.user.c_str());
  ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(m_ssh, SSH_OPTIONS_KNOWNHOSTS, files.knownHosts.c_str());
  ssh_options_set(m_ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  ssh_options_set(m_ssh, SSH_OPTIONS_SSH_DIR, SshFolder().c_str());
  // The script says where to connect and how: ~/.ssh/config does not change it.
  ssh_options_set(m_ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
  // Until the session is set up, each call returns while it waits for the server, so that a stop
  // is seen at once and a server that stays silent fails after TIMEOUT.
  ssh_set_blocking(m_ssh, 0);
  if (Patiently([&] { return ssh_connect(m_ssh); }, SSH_AGAIN) != SSH_OK) {
    throw Lost("the SSH connection failed");
  }
  CheckHostKey(address, files);
  LogIn(address.user, address.password, files);
  m_channel = ssh_channel_new(m_ssh);
  if (m_channel == nullptr ||
      Patiently([&] { return ssh_channel_open_session(m_channel); }, SSH_AGAIN) != SSH_OK ||
      Patiently([&] { return ssh_channel_request_subsystem(m_channel, "sftp"); }, SSH_AGAIN) !=
          SSH_OK) {
    throw Lost("the server offers no SFTP");
  }
  ssh_set_blocking(m_ssh, 1);
  MarkSocketsCloseOnExec();  // the connection itself is already
}

RemoteError SshConnection::Lost(const char* what) const {
  const char* detail = m_ssh != nullptr ? ssh_get_error(m_ssh) : "";
  return RemoteError(
      RemoteError::Kind::Connect,
      std::string(what) +
          (detail != nullptr && *detail != '\0' ? std::string(" (") + detail + ")" : std::string()),
      true);
}

void SshConnection::CheckHostKey(const HostAddress& address, const SshFiles& files) {
  const ssh_known_hosts_e known = ssh_session_is_known_server(m_ssh);
  if (known == SSH_KNOWN_HOSTS_OK) return;
  if (known == SSH_KNOWN_HOSTS_ERROR) throw Lost("the server's host key could not be checked");
  const std::string host = address.host;
  const std::string port = std::to_string(address.port);
  // A key of another type for the same host counts as changed, as OpenSSH's client takes it.
  const bool changed = known == SSH_KNOWN_HOSTS_CHANGED || known == SSH_KNOWN_HOSTS_OTHER;
  throw RemoteError(
      RemoteError::Kind::Connect,
      !changed ? "the server's host key is not in " + files.knownHosts +
                     ", so it is not trusted. Check the key, then add it, for example with: "
                     "ssh-keyscan -p " +
                     port + " " + host + " >> ~/.ssh/known_hosts"
               : "the server's host key has CHANGED since it was stored in " + files.knownHosts +
                     "; the connection is refused. If the change is expected, remove the old "
                     "key with: ssh-keygen -R '[" +
                     host + "]:" + port + "'");
}

void SshConnection::LogIn(const std::string& user, const std::string& password,
                          const SshFiles& files) {
  int result = Patiently([&] { return ssh_userauth_none(m_ssh, nullptr); }, SSH_AUTH_AGAIN);
  if (result == SSH_AUTH_SUCCESS) return;
  if (result == SSH_AUTH_ERROR) throw Lost("the login failed");
  const int methods = ssh_userauth_list(m_ssh, nullptr);
  if (!password.empty()) {
    if ((methods & SSH_AUTH_METHOD_PASSWORD) != 0 &&
        Patiently([&] { return ssh_userauth_password(m_ssh, nullptr, password.c_str()); },
                  SSH_AUTH_AGAIN) == SSH_AUTH_SUCCESS) {
      return;
    }
    if ((methods & SSH_AUTH_METHOD_INTERACTIVE) != 0) {
      // The password answers every prompt that hides what is typed.
      auto next = [&] {
        return Patiently([&] { return ssh_userauth_kbdint(m_ssh, nullptr, nullptr); },
                         SSH_AUTH_AGAIN);
      };
      result = next();
      for (int round = 0; result == SSH_AUTH_INFO && round < kMaxPromptRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(m_ssh);
        for (int i = 0; i < prompts; ++i) {
          char echo = 0;
          ssh_userauth_kbdint_getprompt(m_ssh, static_cast<unsigned int>(i), &echo);
          ssh_userauth_kbdint_setanswer(m_ssh, static_cast<unsigned int>(i),
                                        echo != 0 ? "" : password.c_str());
        }
        result = next();
      }
      if (result == SSH_AUTH_SUCCESS) return;
    }
  } else if ((methods & SSH_AUTH_METHOD_PUBLICKEY) != 0) {
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (agent != nullptr && *agent != '\0' &&
        Patiently([&] { return ssh_userauth_agent(m_ssh, nullptr); }, SSH_AUTH_AGAIN) ==
            SSH_AUTH_SUCCESS) {
      return;
    }
    ssh_key imported = nullptr;
    // A key that needs a passphrase is not asked about: nobody may be there to answer.
    if (!files.privateKey.empty() &&
        ssh_pki_import_privkey_file(files.privateKey.c_str(), nullptr, nullptr, nullptr,
                                    &imported) == SSH_OK) {
      // Freed however the login ends, a stop included.
      const std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> key(imported, &ssh_key_free);
      result = Patiently([&] { return ssh_userauth_publickey(m_ssh, nullptr, key.get()); },
                         SSH_AUTH_AGAIN);
      if (result == SSH_AUTH_SUCCESS) return;
    }
  }
  throw RemoteError(RemoteError::Kind::Login,
                    "the server refused the login of \"" + user + "\" " +
                        (password.empty() ? "with the agent and the default keys of ~/.ssh"
                                          : "with the password"));
}

void SshConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent =
        ssh_channel_write(m_channel, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (sent <= 0) throw Lost("the connection was lost");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::size_t SshConnection::Receive(char* data, std::size_t room) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  for (;;) {
    const std::size_t got = ReceiveWithin(data, room, std::chrono::milliseconds(kSliceMs), start);
    if (got > 0) return got;
  }
}

std::size_t SshConnection::ReceiveWithin(char* data, std::size_t room,
                                         std::chrono::milliseconds slice,
                                         std::chrono::steady_clock::time_point since) {
  const auto count = static_cast<uint32_t>(std::min<std::size_t>(room, 1u << 30));
  const int got =
      ssh_channel_read_timeout(m_channel, data, count, 0, static_cast<int>(slice.count()));
  if (got > 0) return static_cast<std::size_t>(got);
  if (got < 0) throw Lost("the connection was lost");
  if (ssh_channel_is_eof(m_channel) != 0 || ssh_channel_is_closed(m_channel) != 0) {
    throw RemoteError(RemoteError::Kind::Connect, "the server closed the connection", true);
  }
  ThrowIfStopped();
  if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(m_timeoutSeconds)) {
    throw RemoteError(
        RemoteError::Kind::Other,
        "the server sent nothing for " + std::to_string(m_timeoutSeconds) + " seconds (TIMEOUT)",
        true, true);
  }
  return 0;
}
