#include "integration/StandaloneBuilder.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "editor/ScriptText.h"
#include "integration/Launcher.h"
#include "integration/MarkerSlot.h"
#include "platform/PlatformError.h"
#include "script/ScrambleText.h"
#include "script/StatementCatalogue.h"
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

// Writes `count` bytes at `offset`; false with errno set when that fails.
bool WriteAt(int fd, const char* from, std::size_t count, std::size_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, from + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the first `count` bytes of one open file to the start of another, in the kernel where
// it can, else through a buffer; false with errno set when that fails.
bool CopyBytes(int from, int to, std::size_t count) {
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
    if (!WriteAt(to, buffer.data(), static_cast<std::size_t>(got),
                 static_cast<std::size_t>(offset))) {
      return false;
    }
    offset += got;
  }
  return true;
}

// Fills the script's and the runner's path slots; the offsets behind the values written.
std::vector<std::size_t> FillPathSlots(std::span<char> bytes, const QString& scriptPath,
                                       const QString& runnerPath, const QString& stub) {
  const std::string script = QuotedSlotValue(scriptPath);
  const std::string runner = QuotedSlotValue(runnerPath);
  const SlotValue pathSlots[] = {{"ZXPath", script}, {"ZRPath", runner}};
  // The bytes begin at the start offset, whose own byte is not examined.
  try {
    return FillMarkerSlots(bytes, pathSlots, 0, kSoloPathRoom,
                           QFile::encodeName(stub).toStdString());
  } catch (const std::runtime_error& e) {
    throw PlatformError(QStringLiteral("The program stub \"%1\" cannot take the paths:\n%2")
                            .arg(stub, QString::fromLocal8Bit(e.what())));
  }
}

// The catalogue's keywords that need extra files, with the word each line is tested for.
struct ExtraFileWord {
  std::string_view word;
  ExtraFile kind;
  ExtraFileTest test;
};

constexpr std::size_t kExtraFileWordCount = [] {
  std::size_t n = 0;
  for (const KeywordRow& row : kCatalogue) n += row.extraFile != ExtraFile::None ? 1 : 0;
  return n;
}();

constexpr std::array<ExtraFileWord, kExtraFileWordCount> kExtraFileWords = [] {
  std::array<ExtraFileWord, kExtraFileWordCount> words{};
  std::size_t n = 0;
  for (const KeywordRow& row : kCatalogue) {
    if (row.extraFile != ExtraFile::None) {
      words[n++] = {row.Word(), row.extraFile, row.extraFileTest};
    }
  }
  return words;
}();

// The first characters of those words: most lines begin with none of them.
constexpr std::array<bool, 256> kExtraFileFirsts = [] {
  std::array<bool, 256> firsts{};
  for (const ExtraFileWord& w : kExtraFileWords) {
    firsts[static_cast<unsigned char>(w.word[0])] = true;
  }
  return firsts;
}();

bool LineNeeds(std::string_view trimmed, const ExtraFileWord& w) {
  if (!StartsWithUpper(trimmed, w.word)) return false;
  switch (w.test) {
    case ExtraFileTest::WholeLine:
      return trimmed.size() == w.word.size();
    case ExtraFileTest::WordAndBlank:
      return trimmed.size() > w.word.size() && trimmed[w.word.size()] == ' ';
    case ExtraFileTest::Prefix:
      break;
  }
  return true;
}

}  // namespace

void AddExtraFileKinds(std::string_view line, ExtraFileKinds& kinds) {
  const std::string_view t = TrimControl(line);
  if (t.empty() || !kExtraFileFirsts[static_cast<unsigned char>(AsciiUpper(t[0]))]) return;
  for (const ExtraFileWord& w : kExtraFileWords) {
    if (!LineNeeds(t, w)) continue;
    switch (w.kind) {
      case ExtraFile::Dial:
        kinds.dial = true;
        break;
      case ExtraFile::Include:
        kinds.include = true;
        break;
      case ExtraFile::Encryption:
        kinds.encryption = true;
        break;
      case ExtraFile::Zip:
        kinds.zip = true;
        break;
      case ExtraFile::None:
        break;
    }
  }
}

namespace {

// The texts of a program's line slots: "; Top", then the script's lines, password lines in their
// stored form; and the kinds of the lines.
class SlotTexts {
 public:
  explicit SlotTexts(std::span<const std::string_view> lines) {
    m_texts.reserve(lines.size() + 1);
    m_texts.push_back("; Top");
    std::string stored;
    for (const std::string_view line : lines) {
      AddExtraFileKinds(line, m_kinds);
      if (ScramblePasswordLine(line, stored)) {
        m_texts.push_back(m_storedForms.emplace_back(std::move(stored)));
      } else {
        m_texts.push_back(line);
      }
    }
  }
  SlotTexts(const SlotTexts&) = delete;
  SlotTexts& operator=(const SlotTexts&) = delete;

  std::span<const std::string_view> Texts() const { return m_texts; }
  const ExtraFileKinds& Kinds() const { return m_kinds; }

 private:
  std::vector<std::string_view> m_texts;
  std::deque<std::string> m_storedForms;  // its strings stay where they are as it grows
  ExtraFileKinds m_kinds;
};

void FillLineSlots(std::span<char> bytes, std::span<const std::string_view> texts,
                   std::size_t start, const std::function<void()>& advance) {
  // Where each text goes, found first, so that a refusal changes nothing.
  std::vector<std::size_t> places;
  places.reserve(texts.size());
  MarkerScanner scanner(kLineMarker, advance);
  std::size_t at = start + 1;  // where the next scan begins
  const std::string_view view(bytes.data(), bytes.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::size_t length = std::max(texts[k].size(), kLeastText);
    const std::size_t slot =
        at < view.size() ? scanner.Feed(view.substr(at), at) : std::string_view::npos;
    if (slot == std::string_view::npos) {
      throw std::runtime_error("the program has room for " + std::to_string(k == 0 ? 0 : k - 1) +
                               " script lines; the script has " + std::to_string(texts.size() - 1));
    }
    // The text may take its slot's marker and room, but never the next slot's marker: no marker
    // may begin under the text's other bytes.
    if (slot + length > view.size() ||
        view.substr(slot + 1, length - 1 + kLineMarker.size() - 1).find(kLineMarker) !=
            std::string_view::npos) {
      const std::size_t next = view.find(kLineMarker, slot + 1);
      const std::size_t room = (next == std::string_view::npos ? view.size() : next) - slot;
      throw std::runtime_error("line " + std::to_string(k) + " of the script has " +
                               std::to_string(texts[k].size()) +
                               " bytes; a line of the program holds " + std::to_string(room));
    }
    places.push_back(slot);
    at = slot + length;
  }
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string_view t = texts[k];
    std::memcpy(bytes.data() + places[k], t.data(), t.size());
    if (t.size() < kLeastText)
      std::memset(bytes.data() + places[k] + t.size(), 0, kLeastText - t.size());
  }
}

}  // namespace

ExtraFileKinds PrepareScriptLines(std::span<char> bytes, std::span<const std::string_view> lines,
                                  std::size_t start, const std::function<void()>& advance) {
  const SlotTexts texts(lines);
  FillLineSlots(bytes, texts.Texts(), start, advance);
  return texts.Kinds();
}

ExtraFileKinds PrepareScript(std::span<char> bytes, const std::vector<std::string>& lines,
                             std::size_t start, const std::function<void()>& advance) {
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  return PrepareScriptLines(bytes, views, start, advance);
}

ExtraFileKinds BuildStandalone(const QString& stub, const QString& target,
                               const QString& scriptPath, const QString& runnerPath,
                               const QStringList& lines, const std::function<void()>& advance) {
  auto copyError = [&stub, &target](const QString& reason) {
    return PlatformError(QStringLiteral("Cannot copy the program stub \"%1\" to \"%2\":\n%3")
                             .arg(stub, target, reason));
  };
  auto writeError = [&target](int error) {
    return PlatformError(QStringLiteral("Cannot write \"%1\": %2")
                             .arg(target, QString::fromLocal8Bit(std::strerror(error))));
  };
  QFile source(stub);
  if (!source.open(QIODevice::ReadOnly)) throw copyError(source.errorString());
  // Created exclusively, beside the target so that the rename stays on one file system.
  QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
  if (!copy.open()) throw copyError(copy.errorString());
  const std::size_t size = static_cast<std::size_t>(source.size());
  const std::size_t head = std::min(size, kSoloSlotStart);
  const ScriptBytes script = LinesToByteBlock(lines);  // refuses what 8 bits cannot hold
  // The program reads a line up to its first NUL, and a byte 1 behind "ZST" marks a slot that
  // holds no line.
  const std::size_t control = std::min(script.bytes.find('\0'), script.bytes.find('\1'));
  if (control != std::string::npos) {
    const auto line = std::upper_bound(script.ends.begin(), script.ends.end(), control);
    throw PlatformError(QStringLiteral("Line %1 of the script holds a control character (code "
                                       "0 or 1) that the program cannot hold.")
                            .arg(line - script.ends.begin() + 1));
  }
  std::vector<std::string_view> scriptLines(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) scriptLines[i] = script[i];
  const SlotTexts texts(scriptLines);

  const std::size_t tailSize = size - head;
  const auto tail = std::make_unique_for_overwrite<char[]>(tailSize);
  if (ReadAt(source.handle(), tail.get(), tailSize, head) != tailSize) {
    throw copyError(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
  }
  // Offsets within the tail are offsets in the file less `head`.
  const std::span<char> bytes(tail.get(), tailSize);
  try {
    // The line slots lie behind the paths: a path is never taken for a slot.
    const std::vector<std::size_t> behind = FillPathSlots(bytes, scriptPath, runnerPath, stub);
    FillLineSlots(bytes, texts.Texts(), std::max(behind[0], behind[1]) - 1, advance);
  } catch (const PlatformError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PlatformError(
        QStringLiteral("Cannot build \"%1\":\n%2").arg(target, QString::fromLocal8Bit(e.what())));
  }
  // The part before the start offset is copied by the kernel and the filled part written behind
  // it as new data. (A thread copying the whole stub meanwhile gains nothing where waking a second
  // processor takes as long as the copy, and writing over copied pages costs as much again.)
  if (!CopyBytes(source.handle(), copy.handle(), head))
    throw copyError(QString::fromLocal8Bit(std::strerror(errno)));
  if (!WriteAt(copy.handle(), tail.get(), tailSize, head)) throw writeError(errno);
  // Owner-only (0700): the program carries the script's passwords, scrambled but not secret.
  if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner) ||
      std::rename(QFile::encodeName(copy.fileName()).constData(),
                  QFile::encodeName(target).constData()) != 0) {
    throw writeError(errno);
  }
  copy.setAutoRemove(false);  // it is the program now
  return texts.Kinds();
}

QString ExtraFilesNotice(const ExtraFileKinds& kinds, const QString& programFolder) {
  if (!kinds.Any()) return {};
  QString notice = QStringLiteral("Please note:");
  if (kinds.dial) {
    notice += QStringLiteral(
        "\n\n!! Your script contained the \"DIAL\" command. Because of this\nthe machine that runs "
        "the .EXE file needs pppd and the script's dial-up\nentry (its peer file in "
        "/etc/ppp/peers), as this one has them.");
  }
  if (kinds.include) {
    notice += QStringLiteral(
        "\n\n!! Please be aware that you script contains a #INCLUDE statement\nwhich points to a "
        "file or files that also need to be ditributed \nalong with the .EXE file!");
  }
  if (kinds.encryption) {
    notice += QStringLiteral(
        "\n\n!! Please note that your script uses ENCRYPTION/DECRYPTION methods!\nThe runner does "
        "not carry them out: the .EXE file stops at such a line\nwith a script error (exit code 2) "
        "until it is taken out.");
  }
  if (kinds.zip) {
    notice += QStringLiteral(
        "\n\n!! Please note that your script uses ZIP/UNZIP methods!\nThe runner does not carry "
        "them out: the .EXE file stops at such a line\nwith a script error (exit code 2) until it "
        "is taken out.");
  }
  notice += QStringLiteral(
                "\n\n!! The .EXE file runs its script with the runner\n\n         \"%1\"\n\n"
                "and needs it at that place on every machine it is copied to.")
                .arg(programFolder + QStringLiteral("Vxexec.exe"));
  return notice;
}
