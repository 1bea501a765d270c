#pragma once

#include <string>

#include "runner/CurlHandle.h"
#include "runner/HostAddress.h"
#include "runner/RemoteSession.h"

// A session with an SSH server's file transfer (sftp://). The server's host key must be in
// ~/.ssh/known_hosts; the login is PASSWORD=, or the agent and the first of the default keys.
class SftpSession : public RemoteSession {
 public:
  // Connects and logs in; throws RemoteError.
  SftpSession(const HostAddress& address, const LoginSettings& settings);

  const std::string& User() const override { return m_login.user; }
  const std::string& Home() const override { return m_home; }
  std::vector<RemoteEntry> List(const std::string& dir) override;
  std::optional<RemoteEntry> Stat(const std::string& path) override;
  void Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                bool sizeChecked) override;
  void Upload(const std::string& path, DataSource& in, bool append, bool ascii) override;
  std::string MakeFolder(const std::string& path) override;
  std::string Remove(const std::string& path) override;
  std::string Rename(const std::string& from, const std::string& to) override;
  std::string Chmod(const std::string& path, const std::string& mode) override;
  // One of libcurl's SFTP commands ("chmod 644 /x", "ln /a /b", "rm /x"...).
  std::string Quote(const std::string& command) override;
  // libcurl's SFTP cannot set a time: the server keeps the upload's.
  void SetModified(const std::string&, std::int64_t) override {}

 private:
  // known_hosts and the first of the default keys, found once for the session.
  void FindSshFiles();
  void Prepare(const std::string& url);
  void Perform(const std::string& what);
  std::string QuoteCommand(const std::string& command);
  // The entry of `path` in its folder's listing, as listed (a link as a link).
  std::optional<RemoteEntry> Lookup(const std::string& path);
  std::string Url(const std::string& path, bool dir) const;

  CurlHandle m_curl;
  LoginSettings m_login;
  HostAddress m_address;
  std::string m_base;  // sftp://host:port
  std::string m_home = "/";
  // How the last host key check went, for the reason of a refused connection.
  int m_hostKeyMatch = -1;
  std::string m_knownHosts;  // kept for libcurl, which holds the pointers
  // The first readable default key and its public half; empty when there is none.
  std::string m_privateKey;
  std::string m_publicKey;
};
