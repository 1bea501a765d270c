#include "integration/StandaloneBuilder.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "editor/ScriptText.h"
#include "integration/Launcher.h"
#include "integration/MarkerSlot.h"
#include "platform/PlatformError.h"
#include "script/ScrambleText.h"
#include "std/StripQuotes.h"
#include "std/StubSlots.h"
#include "std/TrimControl.h"

namespace {

constexpr std::string_view kLineMarker = "ZST";
constexpr std::size_t kLeastText = 7;  // shorter texts are followed by zeros up to this

// Reads up to `count` bytes at `offset`; fewer only at the end of the file or on an error (then
// with errno set).
std::size_t ReadAt(int fd, char* to, std::size_t count, std::size_t offset) {
  std::size_t done = 0;
  errno = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Copies the first `count` bytes of one open file to the start of another, in the kernel where
// it can, else through a buffer; false with errno set when that fails.
bool CopyHead(int from, int to, std::size_t count) {
  off_t offset = 0;
  while (static_cast<std::size_t>(offset) < count) {
    const ssize_t n = ::sendfile(to, from, &offset, count - static_cast<std::size_t>(offset));
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      errno = EIO;  // the file ended early
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    break;  // no kernel copy between these files: copy the rest through a buffer
  }
  std::vector<char> buffer(1 << 16);
  while (static_cast<std::size_t>(offset) < count) {
    const std::size_t want = std::min(buffer.size(), count - static_cast<std::size_t>(offset));
    const ssize_t got = ::pread(from, buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t n =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    offset += got;
  }
  return true;
}

// Fills a path slot; the offset behind the value written.
std::size_t FillPathSlot(std::span<char> bytes, const char* marker, const QString& path,
                         const QString& stub) {
  // The bytes begin at the start offset, whose own byte is not examined.
  const std::size_t end = FillMarkerSlot(bytes, marker, 0, QuotedSlotValue(path), kSoloPathRoom,
                                         QFile::encodeName(stub).toStdString());
  if (end == std::string::npos) {
    throw PlatformError(QStringLiteral("The program stub \"%1\" has no slot \"%2\".")
                            .arg(stub, QLatin1String(marker)));
  }
  return end;
}

}  // namespace

void AddExtraFileKinds(std::string_view line, ExtraFileKinds& kinds) {
  const std::string_view t = TrimControl(line);
  // `word` is upper case; the line's letters are compared without regard to case.
  auto startsWith = [t](std::string_view word) {
    if (t.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (AsciiUpper(t[i]) != word[i]) return false;
    }
    return true;
  };
  if (t.size() == 4 && startsWith("DIAL")) kinds.dial = true;
  if (startsWith("#INCLUDE ")) kinds.include = true;
  if (startsWith("ENCRYPTFILE ") || startsWith("DECRYPTFILE ")) kinds.encryption = true;
  if (startsWith("ZIP") || startsWith("UNZIP")) kinds.zip = true;
}

ExtraFileKinds PrepareScript(std::span<char> bytes, std::vector<std::string> lines,
                             std::size_t start, const std::function<void()>& advance) {
  ExtraFileKinds kinds;
  for (const std::string& line : lines) AddExtraFileKinds(line, kinds);
  ScramblePasswordLines(lines);
  constexpr std::string_view kHeader = "; Top";
  // Text k: the header, then the lines.
  auto text = [&lines, kHeader](std::size_t k) -> std::string_view {
    return k == 0 ? kHeader : std::string_view(lines[k - 1]);
  };
  const std::size_t count = lines.size() + 1;

  // Where each text goes, found first, so that a refusal changes nothing.
  std::vector<std::size_t> places;
  places.reserve(count);
  MarkerScanner scanner(kLineMarker, advance);
  std::size_t at = start + 1;  // where the next scan begins
  const std::string_view view(bytes.data(), bytes.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t length = std::max(text(k).size(), kLeastText);
    const std::size_t slot =
        at < view.size() ? scanner.Feed(view.substr(at), at) : std::string_view::npos;
    if (slot == std::string_view::npos) {
      throw std::runtime_error("the program has room for " + std::to_string(k == 0 ? 0 : k - 1) +
                               " script lines; the script has " + std::to_string(lines.size()));
    }
    // The text may take its slot's marker and room, but never the next slot's marker.
    const std::size_t next = view.find(kLineMarker, slot + 1);
    const std::size_t room = (next == std::string_view::npos ? view.size() : next) - slot;
    if (length > room) {
      throw std::runtime_error("line " + std::to_string(k) + " of the script has " +
                               std::to_string(text(k).size()) +
                               " bytes; a line of the program holds " + std::to_string(room));
    }
    places.push_back(slot);
    at = slot + length;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view t = text(k);
    std::memcpy(bytes.data() + places[k], t.data(), t.size());
    if (t.size() < kLeastText)
      std::memset(bytes.data() + places[k] + t.size(), 0, kLeastText - t.size());
  }
  return kinds;
}

ExtraFileKinds BuildStandalone(const QString& stub, const QString& target,
                               const QString& scriptPath, const QString& runnerPath,
                               const QStringList& lines, const std::function<void()>& advance) {
  auto copyError = [&stub, &target](const QString& reason) {
    return PlatformError(QStringLiteral("Cannot copy the program stub \"%1\" to \"%2\":\n%3")
                             .arg(stub, target, reason));
  };
  QFile source(stub);
  if (!source.open(QIODevice::ReadOnly)) throw copyError(source.errorString());
  // Created exclusively, beside the target so that the rename stays on one file system.
  QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
  if (!copy.open()) throw copyError(copy.errorString());
  // Only the part from the start offset on is read and changed. The kernel copies the part
  // before it meanwhile, on a thread of its own.
  const qint64 size = source.size();
  const qint64 head = std::min<qint64>(size, static_cast<qint64>(kSoloSlotStart));
  int headError = 0;
  std::thread headCopy([&] {
    if (!CopyHead(source.handle(), copy.handle(), static_cast<std::size_t>(head))) {
      headError = errno;
    }
  });
  const auto joinHeadCopy = qScopeGuard([&headCopy] {
    if (headCopy.joinable()) headCopy.join();
  });

  std::vector<std::string> scriptLines = LinesToBytes(lines);  // refuses what 8 bits cannot hold
  for (std::size_t i = 0; i < scriptLines.size(); ++i) {
    // The program reads a line up to its first NUL, and a byte 1 behind "ZST" marks a slot that
    // holds no line.
    if (std::any_of(scriptLines[i].begin(), scriptLines[i].end(),
                    [](char c) { return c == '\0' || c == '\1'; })) {
      throw PlatformError(QStringLiteral("Line %1 of the script holds a control character (code "
                                         "0 or 1) that the program cannot hold.")
                              .arg(i + 1));
    }
  }
  QByteArray tail(static_cast<qsizetype>(size - head), Qt::Uninitialized);
  if (ReadAt(source.handle(), tail.data(), static_cast<std::size_t>(tail.size()),
             static_cast<std::size_t>(head)) != static_cast<std::size_t>(tail.size())) {
    throw copyError(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
  }
  // Offsets within the tail are offsets in the file less `head`.
  const std::span<char> bytes(tail.data(), static_cast<std::size_t>(tail.size()));
  ExtraFileKinds kinds;
  try {
    // The line slots lie behind the paths: a path is never taken for a slot.
    const std::size_t script = FillPathSlot(bytes, "ZXPath", scriptPath, stub);
    const std::size_t runner = FillPathSlot(bytes, "ZRPath", runnerPath, stub);
    kinds = PrepareScript(bytes, std::move(scriptLines), std::max(script, runner) - 1, advance);
  } catch (const PlatformError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PlatformError(
        QStringLiteral("Cannot build \"%1\":\n%2").arg(target, QString::fromLocal8Bit(e.what())));
  }
  headCopy.join();
  if (headError != 0) throw copyError(QString::fromLocal8Bit(std::strerror(headError)));
  if (!copy.seek(head) || copy.write(tail) != tail.size() || !copy.flush()) {
    throw PlatformError(QStringLiteral("Cannot write \"%1\":\n%2").arg(target, copy.errorString()));
  }
  if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::ExeOther) ||
      std::rename(QFile::encodeName(copy.fileName()).constData(),
                  QFile::encodeName(target).constData()) != 0) {
    throw PlatformError(QStringLiteral("Cannot write \"%1\": %2")
                            .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
  }
  copy.setAutoRemove(false);  // it is the program now
  return kinds;
}

QString ExtraFilesNotice(const ExtraFileKinds& kinds, const QString& programFolder) {
  if (!kinds.Any()) return {};
  QString notice = QStringLiteral("Please note:");
  if (kinds.dial) {
    notice += QStringLiteral(
                  "\n\n!! Your script contained the \"DIAL\" command. Because of this\nyou will "
                  "need to distribute the .EXE file with ONE additional\nfile for the dialup "
                  "purpose. The file is:\n\n         \"Vxconn.avi\"\n\nThis file can be found in "
                  "Vornex's folder at:\n\n      ") +
              programFolder;
  }
  if (kinds.include) {
    notice += QStringLiteral(
        "\n\n!! Please be aware that you script contains a #INCLUDE statement\nwhich points to a "
        "file or files that also need to be ditributed \nalong with the .EXE file!");
  }
  if (kinds.encryption) {
    notice += QStringLiteral(
                  "\n\n!! Please note that your script uses ENCRYPTION/DECRYPTION methods!\nyou "
                  "will need to distribute the .EXE file with ONE additional\nfile for the "
                  "Encryption purpose. The file is:\n\n         \"Vxcode32.exe\"\n\nThis file can "
                  "be found in Vornex's folder at:\n\n      ") +
              programFolder;
  }
  if (kinds.zip) {
    notice += QStringLiteral(
                  "\n\n!! Please note that your script uses ZIP/UNZIP methods!\nyou will need to "
                  "distribute the .EXE file with TWO additional\nfiles for the Zip purpose. The "
                  "files are:\n\n         \"Zipdll.dll\"\n         \"Unzdll.dll\"\n\nThis file "
                  "can be found in Quaylink's folder at:\n\n      ") +
              programFolder;
  }
  return notice;
}
