#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "runner/HostAddress.h"
#include "runner/RemoteSession.h"
#include "runner/SftpClient.h"
#include "runner/SshConnection.h"

// A session with an SSH server's file transfer (sftp://). The server's host key must be in
// ~/.ssh/known_hosts; the login is PASSWORD=, or the agent and the first of the default keys.
// A connection that fails or breaks is made again by the next operation; one dropped while idle
// is made again at once. Its companions share its connection, each from a thread of its own.
class SftpSession : public RemoteSession {
 public:
  // Connects and logs in; throws RemoteError.
  SftpSession(const HostAddress& address, const LoginSettings& settings);
  ~SftpSession() override;
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  const std::string& User() const override;
  const std::string& Home() const override { return m_home; }
  std::unique_ptr<RemoteSession> Companion() override;
  std::vector<RemoteEntry> List(const std::string& dir) override;
  // Over companions, several at once.
  std::vector<FolderListing> ListTogether(const std::vector<std::string>& dirs) override;
  std::optional<RemoteEntry> Stat(const std::string& path) override;
  void Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                std::int64_t checkedSize) override;
  void Upload(const std::string& path, DataSource& in, bool append, bool ascii) override;
  // The time goes behind the last write, with the close: no round trip of its own.
  bool UploadWithTime(const std::string& path, DataSource& in, bool ascii,
                      std::int64_t seconds) override;
  std::string MakeFolder(const std::string& path) override;
  // Every MKDIR sent before the first reply is read.
  void MakeFolders(const std::vector<std::string>& paths) override;
  std::string Remove(const std::string& path) override;
  std::string Rename(const std::string& from, const std::string& to) override;
  std::string Chmod(const std::string& path, const std::string& mode) override;
  // A command in the form OpenSSH's sftp and curl take ("chmod 644 /x", "ln /a /b", "rm /x"...),
  // paths in double quotes where they hold blanks.
  std::string Quote(const std::string& command) override;
  // Sets the modification (and access) time; a server that refuses is left as it is.
  void SetModified(const std::string& path, std::int64_t seconds) override;

 private:
  // An upload; with `last`, those attributes are set behind its last write.
  void Write(const std::string& path, DataSource& in, bool append, bool ascii,
             const SftpAttributes* last);
  // Runs `work` on the client, connecting first where there is no connection. A refusal becomes
  // "<what> failed: <reason>"; a broken connection is dropped, to be made again next time. What
  // a sink or a source throws passes as it was thrown.
  template <typename Work>
  auto Run(const std::string& what, Work&& work);

  struct Connection;
  struct Link;
  SftpSession(std::shared_ptr<Link> link, std::string home);
  // The link's connection, made first where there is none; for an operation that `began` before
  // the last attempt to make one failed, that failure.
  std::shared_ptr<Connection> Connected(std::chrono::steady_clock::time_point began);
  // Lets go of a connection that failed (for `why`, where it is a RemoteError), for the next
  // operation to make a new one.
  void Drop(const std::shared_ptr<Connection>& connection, const RemoteError* why = nullptr);

  std::shared_ptr<Link> m_link;
  std::string m_home = "/";
  bool m_moved = false;  // whether the operation under way has moved a file's bytes
};
