#pragma once

#include <optional>
#include <string>
#include <utility>

#include "runner/CurlHandle.h"
#include "runner/HostAddress.h"
#include "runner/RemoteSession.h"

// A session with an FTP server (passive mode), plain or over TLS (ftps://, ftpes://). Every
// command names its full path, so nothing depends on the server's working folder.
class FtpSession : public RemoteSession {
 public:
  // Connects and logs in; throws RemoteError.
  FtpSession(const HostAddress& address, const LoginSettings& settings);

  const std::string& User() const override { return m_login.user; }
  std::string TakeNote() override { return std::exchange(m_note, std::string()); }
  const std::string& Home() const override { return m_home; }
  std::vector<RemoteEntry> List(const std::string& dir) override;
  std::optional<RemoteEntry> Stat(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  void Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                std::int64_t checkedSize) override;
  void Upload(const std::string& path, DataSource& in, bool append, bool ascii) override;
  std::string MakeFolder(const std::string& path) override;
  std::string Remove(const std::string& path) override;
  std::string Rename(const std::string& from, const std::string& to) override;
  std::string Chmod(const std::string& path, const std::string& mode) override;
  std::string Quote(const std::string& command) override;
  void SetModified(const std::string& path, std::int64_t seconds) override;
  void PlaceUpload(const std::string& temporary, const std::string& target,
                   std::optional<std::int64_t> seconds) override;

 private:
  // Resets the handle for an operation on `url`, with TLS where the session has it.
  void Prepare(const std::string& url);
  void Perform(const std::string& what);
  // What a connection that failed with `result` says of a scheme that may fit the server better
  // (ftps:// against a server of explicit TLS and the other way round); empty when nothing.
  std::string SchemeHint(TlsMode tls, CURLcode result) const;
  // Sends commands on their own (no transfer) and returns the last one's final reply. With
  // `mayFail` a refusal is returned rather than thrown.
  std::string Command(const std::string& command, bool mayFail = false);
  std::string Commands(const std::vector<std::string>& commands, bool mayFail);
  // The raw text of a listing: `verb` (MLSD), or LIST when null.
  std::string ListText(const std::string& dir, const char* verb);
  // MLST's answer, where it gives one: true with `entry` set (empty for a path that does not
  // exist); false when the server has no MLST or the path is a link, whose facts are its own.
  bool StatByMlst(const std::string& path, std::optional<RemoteEntry>& entry);
  // SIZE, MDTM and CWD, which servers answer for what a link points to.
  std::optional<RemoteEntry> StatByCommands(const std::string& path);
  std::string Url(const std::string& path, bool dir) const;
  // TLS 1.2 at most, once a server refused a data connection for lack of session reuse.
  bool m_tls12 = false;
  std::string m_note;

  CurlHandle m_curl;
  LoginSettings m_login;
  bool m_tls = false;
  // Whether commands may be sent ahead on the control connection (SendCommandsAhead).
  bool m_sendAhead = false;
  std::string m_base;  // scheme://host:port
  std::string m_home = "/";
  bool m_mlsd = true;
  bool m_mlst = true;  // the server may know MLST
  // Ways of setting a file's time that the server turned out not to know.
  bool m_noMfmt = false;
  bool m_noSiteUtime = false;
  // How a file's time was set the last time it worked, tried first the next time.
  enum class TimeCommand { Mfmt, SiteUtime, Mdtm };
  std::optional<TimeCommand> m_timeCommand;
  // The command that sets `path`'s time to `time` (FormatFtpTime) in the way of `command`.
  static std::string TimeCommandText(TimeCommand command, const std::string& path,
                                     const std::string& time);
  // Whether `reply` to such a command says the time was set; notes a way the server does not know.
  bool TimeTaken(TimeCommand command, const std::string& reply);
};
