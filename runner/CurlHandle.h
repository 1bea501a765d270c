#pragma once

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "runner/RemoteSession.h"

// For CURLOPT_SOCKOPTFUNCTION: each socket libcurl opens (the control and data connections) is
// closed on exec, so that no program the script starts holds a connection to the server.
int MarkCloseOnExec(void* unused, curl_socket_t socket, curlsocktype purpose);
// Marks every socket the process holds close-on-exec, for those a library opens without a way to
// mark them: libcurl's pair for each multi handle (to wake it), libssh's to an SSH agent.
void MarkSocketsCloseOnExec();

// One libcurl easy handle, driven through a multi handle that keeps its connection between
// operations, with what both protocols set on every operation: the login, the timeouts, the
// proxy, the buffers, and the replies and the error text of the last operation.
class CurlHandle {
 public:
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* Easy() const { return m_easy; }
  // Resets the handle for one operation on `url` (the connection stays), with the login of
  // `settings` and `uploadBuffer` bytes for each block an upload reads.
  void Prepare(const std::string& url, const LoginSettings& settings, long uploadBuffer);
  // The download's bytes go to `sink`, or the upload's come from `source`.
  void SetSink(DataSink& sink);
  void SetSource(DataSource& source);
  // Runs the prepared operation to its end. An exception thrown by the sink or the source is
  // rethrown as it was; a failure of libcurl returns its code.
  CURLcode Run();
  // Whether the operation under way has written to its sink or read from its source yet: one
  // that has not can run again from its start.
  bool MovedData() const { return m_moved; }
  // Makes an operation that moved data ready to run again: its source started over; false for a
  // download that wrote to its sink, or a source that cannot start over.
  bool RestartData() {
    if (!m_moved) return true;
    if (m_sink != nullptr || m_source == nullptr || !m_source->Rewind()) return false;
    m_moved = false;
    m_sourceEnded = false;
    return true;
  }
  // The socket of the connection the last operation ended on, when it succeeded (for FTP the
  // control connection, idle in between); -1 otherwise.
  int LastSocket() const { return m_lastSocket; }
  // The final reply lines of the last operation ("226 Done"), in order, and every line.
  const std::vector<std::string>& Replies() const { return m_replies; }
  std::string LastReply() const;
  // libcurl's own text for the failure, or its code's.
  std::string ErrorText(CURLcode result) const;
  // The folder the server put us in at login, "/" when it did not say.
  std::string EntryPath() const;
  // The RemoteError for a failed operation: its kind, whether it is transient, and the message
  // "<what> failed: <reason>", with the server's refusal where there was one.
  RemoteError Failure(const std::string& what, CURLcode result) const;

 private:
  static size_t CollectReply(char* data, size_t size, size_t count, void* user);
  static size_t WriteToSink(char* data, size_t size, size_t count, void* user);
  static size_t ReadFromSource(char* data, size_t size, size_t count, void* user);
  static int CloseSocket(void* user, curl_socket_t fd);
  // Reads the replies that a server sent on a connection libcurl dropped after an upload failed
  // (a full disk's "452" before it reset the data connection), from the sockets kept open for it.
  void ReadLeftReplies();

  CURL* m_easy = nullptr;
  CURLM* m_multi = nullptr;
  std::vector<std::string> m_replies;
  char m_error[CURL_ERROR_SIZE] = {};
  DataSink* m_sink = nullptr;
  DataSource* m_source = nullptr;
  std::exception_ptr m_caught;  // of the sink or the source
  bool m_moved = false;         // whether the sink or the source was used since Prepare
  bool m_running = false;       // within Run
  bool m_sourceEnded = false;   // the upload's source has given its last byte
  int m_lastSocket = -1;
  // A transfer that moved no byte for this long has stalled: TIMEOUT. libcurl's own measure
  // (CURLOPT_LOW_SPEED_TIME) averages over the seconds before, and tells a stall only seconds
  // after TIMEOUT has passed.
  std::chrono::steady_clock::duration m_stallLimit{};
  std::chrono::steady_clock::time_point m_lastMoved;
  // Copies of the sockets libcurl closed during an upload's Run, to read what the server had
  // still to say; closed at the end of Run.
  std::vector<int> m_closed;
};

// PROXY= and its port and login on `h`, a tunnel through it; nothing when PROXY= is not set.
void SetProxy(CURL* h, const LoginSettings& settings);

// A listing, collected up to kMaxListingBytes; a larger one ends the transfer with TooLarge.
class ListingSink : public DataSink {
 public:
  struct TooLarge {};
  void Write(const char* data, std::size_t size) override;
  // The error of a listing of `dir` that was too large to read.
  static RemoteError Refused(const std::string& dir);
  std::string text;
};

// The URL of `path` on `base` ("ftp://host:port"): `root` comes first ("/%2F" makes an FTP path
// absolute, "/" an SFTP one); a folder's URL ends in "/". Throws RemoteError for a path holding a
// line break.
std::string SessionUrl(const std::string& base, std::string_view root, const std::string& path,
                       bool dir);

// True for the last line of a reply ("226 Done", not "226-more follows" or a fact line).
bool IsFinalReply(const std::string& line);

// A path with each byte that a URL may not hold as it is written as %XX.
std::string EncodeUrlPath(const std::string& path);
