#pragma once

#include <string>
#include <string_view>

// A file's bytes mapped read-only into memory; throws std::runtime_error naming the file and the
// system's reason when it cannot be opened or read.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view Bytes() const { return {static_cast<const char*>(m_data), m_size}; }

 private:
  void* m_data = nullptr;
  size_t m_size = 0;
  std::string m_fallback;  // the bytes of a file that cannot be mapped (a pipe, say)
};
