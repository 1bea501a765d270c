#include "runner/UploadWay.h"

#include <random>

#include "runner/RemotePath.h"
#include "runner/RemoteSession.h"

std::optional<UploadMode> ParseUploadMode(std::string_view text) {
  if (text == "temp") return UploadMode::Temporary;
  if (text == "direct") return UploadMode::Direct;
  return std::nullopt;
}

UploadWay::UploadWay(UploadMode mode) : m_chosen(mode) { Reset(); }

void UploadWay::Reset() {
  const std::lock_guard guard(m_lock);
  m_temporary = m_chosen == UploadMode::Temporary;
  m_fellBack = false;
}

void UploadWay::FallBack(const std::string& why) {
  const std::lock_guard guard(m_lock);
  m_temporary = false;
  if (m_fellBack) return;
  m_fellBack = true;
  m_note += "    note: the server did not rename a complete upload over its target (" + why +
            "), so this and the following uploads to it go straight to their names, and one that "
            "fails leaves only part of its file there (--upload-mode direct chooses this way from "
            "the start)\n";
}

void UploadWay::Leave(std::string path) {
  const std::lock_guard guard(m_lock);
  m_left.push_back(std::move(path));
  m_anyLeft = true;
}

void UploadWay::Note(const std::string& text) {
  const std::lock_guard guard(m_lock);
  m_note += "    note: " + text + "\n";
}

void UploadWay::Sweep(RemoteSession& session) {
  if (!m_anyLeft.load(std::memory_order_relaxed)) return;
  std::vector<std::string> left;
  {
    const std::lock_guard guard(m_lock);
    left.swap(m_left);
    m_told = 0;
    m_anyLeft = false;
  }
  // Those not removed go back, told of already; a stop puts back those not tried yet too.
  std::size_t next = 0;
  std::vector<std::string> still;
  auto putBack = [&] {
    still.insert(still.end(), left.begin() + static_cast<std::ptrdiff_t>(next), left.end());
    if (still.empty()) return;
    const std::lock_guard guard(m_lock);
    m_told += still.size();
    m_left.insert(m_left.begin(), still.begin(), still.end());
    m_anyLeft = true;
  };
  try {
    for (; next < left.size(); ++next) {
      try {
        session.Remove(left[next]);
      } catch (const RemoteError& e) {
        // One that is gone already (removed by someone else) is done with.
        if (e.Transient()) still.push_back(left[next]);
      }
    }
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
}

std::string UploadWay::TakeNote() {
  const std::lock_guard guard(m_lock);
  std::string note = std::move(m_note);
  m_note.clear();
  for (; m_told < m_left.size(); ++m_told) {
    note += "    note: the temporary file " + m_left[m_told] +
            " is left on the server, which stopped answering before it could be removed; a "
            "later upload of this run to the server removes it, or it can be removed by hand\n";
  }
  if (!note.empty()) note.pop_back();
  return note;
}

std::string TemporaryUploadName(const std::string& remote) {
  constexpr std::size_t kNameMax = 255;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix = ".vxpart-";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int i = 0; i < 6; ++i) suffix += kLetters[pick(random)];
  const std::string longName = "." + RemoteBaseName(remote) + suffix;
  return JoinRemote(RemoteParent(remote), longName.size() <= kNameMax ? longName : suffix);
}
