#pragma once

#include <string>

#include "runner/RemoteSession.h"

// FTP's ASCII mode on this side: a download's CR LF becomes LF before it reaches `inner`.
class AsciiDownloadSink : public DataSink {
 public:
  explicit AsciiDownloadSink(DataSink& inner) : m_inner(inner) {}
  void Write(const char* data, std::size_t size) override;
  // Writes a CR that ended the last block (the transfer's last byte).
  void Finish();

 private:
  DataSink& m_inner;
  bool m_pendingCr = false;
  std::string m_out;
};

// An upload's bytes for libcurl's ASCII mode, which itself sends each LF as CR LF: a CR LF of
// the file goes to it as the LF alone, so that it does not become CR CR LF.
class AsciiUploadSource : public DataSource {
 public:
  explicit AsciiUploadSource(DataSource& inner) : m_inner(inner) {}
  std::size_t Read(char* data, std::size_t room) override;
  bool Rewind() override {
    if (!m_inner.Rewind()) return false;
    m_lastWasCr = false;
    m_ended = false;
    m_buffer.clear();
    m_at = 0;
    return true;
  }

 private:
  DataSource& m_inner;
  bool m_lastWasCr = false;
  bool m_ended = false;
  std::string m_buffer;  // converted bytes not yet handed over
  std::size_t m_at = 0;
};
