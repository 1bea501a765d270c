#include "cli/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "script/ScriptFile.h"

MappedFile::MappedFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void* data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                        MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data != MAP_FAILED) {
      ::madvise(data, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
      m_data = data;
      m_size = static_cast<size_t>(st.st_size);
    }
  }
  ::close(fd);
  if (m_data == nullptr && !(S_ISREG(st.st_mode) && st.st_size == 0)) {
    m_fallback = ReadFileBytes(path);
    m_data = m_fallback.data();
    m_size = m_fallback.size();
  }
}

MappedFile::~MappedFile() {
  if (m_data != nullptr && m_fallback.empty() && m_size > 0) ::munmap(m_data, m_size);
}
