// Preloaded into a program under test: every flush to the disk fails, as on a dying disk.
#include <cerrno>

extern "C" {

int fsync(int) {
  errno = EIO;
  return -1;
}

int fdatasync(int) {
  errno = EIO;
  return -1;
}

int syncfs(int) {
  errno = EIO;
  return -1;
}
}
