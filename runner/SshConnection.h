#pragma once

#include <chrono>
#include <string>

#include "runner/HostAddress.h"
#include "runner/RemoteSession.h"
#include "runner/SftpClient.h"

struct ssh_session_struct;
struct ssh_channel_struct;

// Where the SSH files of the user are: ~/.ssh/known_hosts, and the first readable default key
// (its public half beside it, or derived from it).
struct SshFiles {
  std::string knownHosts;
  std::string privateKey;  // empty when there is none
};
SshFiles FindSshFiles();

// One SSH connection carrying the "sftp" subsystem, as the byte stream of an SFTP client. The
// TCP connection (through PROXY= where one is set) is libcurl's; SSH itself is libssh's. The
// server's host key must be in known_hosts; the login is the password (also answered to
// keyboard-interactive prompts) where there is one, otherwise the agent and then the default
// key.
class SshConnection : public SftpTransport {
 public:
  // Connects and logs in; throws RemoteError (Connect or Login) with the reason alone.
  SshConnection(const HostAddress& address, const LoginSettings& settings, const SshFiles& files);
  ~SshConnection() override;
  SshConnection(const SshConnection&) = delete;
  SshConnection& operator=(const SshConnection&) = delete;

  void Send(std::string_view bytes) override;
  std::size_t Receive(char* data, std::size_t room) override;
  std::size_t ReceiveWithin(char* data, std::size_t room, std::chrono::milliseconds slice,
                            std::chrono::steady_clock::time_point since) override;

 private:
  void Open(const HostAddress& address, const LoginSettings& settings, const SshFiles& files);
  void Close();
  void CheckHostKey(const HostAddress& address, const SshFiles& files);
  void LogIn(const std::string& user, const std::string& password, const SshFiles& files);
  RemoteError Lost(const char* what) const;
  // Repeats a call of libssh, in its non-blocking mode, while it returns `again`, waiting for the
  // server in slices; throws RunStopped on a stop, and RemoteError after TIMEOUT.
  template <typename Call>
  int Patiently(Call call, int again);

  int m_fd = -1;  // the TCP connection
  ssh_session_struct* m_ssh = nullptr;
  ssh_channel_struct* m_channel = nullptr;
  long m_timeoutSeconds;
};
