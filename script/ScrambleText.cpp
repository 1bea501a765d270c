#include "script/ScrambleText.h"

#include <array>

#include "std/StripQuotes.h"
#include "std/TrimControl.h"

namespace {

constexpr char kFirst[] =
    "K_/Xi\xDF@f'Ve\xE4GL\xF6^}u]!#OcE,pQ5k9B{:x\\+Z1dz<?%yPs[F~HN4US.I$*MJolD j|2Thm6\xFC"
    "7CqR\"Wa3-n;b`trA8\xE9";
constexpr char kSecond[] = "0>=(gYw)";
constexpr char kThird[] = "v&";
static_assert(sizeof(kFirst) - 1 == 90 && sizeof(kSecond) - 1 == 8 && sizeof(kThird) - 1 == 2);

constexpr char kMarker = '\xFF';

// Mirror of every byte: itself when the byte is in no alphabet.
struct MirrorTable {
  std::array<unsigned char, 256> to{};
  std::array<bool, 256> inAlphabet{};
  MirrorTable() {
    for (int i = 0; i < 256; ++i) to[i] = static_cast<unsigned char>(i);
    for (std::string_view a : {std::string_view(kFirst, 90), std::string_view(kSecond, 8),
                               std::string_view(kThird, 2)}) {
      for (size_t k = 0; k < a.size(); ++k) {
        auto c = static_cast<unsigned char>(a[k]);
        to[c] = static_cast<unsigned char>(a[a.size() - 1 - k]);
        inAlphabet[c] = true;
      }
    }
  }
};

const MirrorTable& Mirror() {
  static const MirrorTable table;
  return table;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const ScrambleAlphabetSet ScrambleAlphabets = {
    std::string_view(kFirst, 90), std::string_view(kSecond, 8), std::string_view(kThird, 2)};

std::string ScrambleText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Mirror().to[static_cast<unsigned char>(c)]);
  return out;
}

std::string EncodeStoredValue(std::string_view plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    auto b = static_cast<unsigned char>(c);
    if (Mirror().inAlphabet[b]) {
      out.push_back(static_cast<char>(Mirror().to[b]));
    } else {
      out.push_back(kStoredEscape);
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

std::string DecodeStoredValue(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == kStoredEscape && i + 2 < stored.size() && HexValue(stored[i + 1]) >= 0 &&
        HexValue(stored[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(stored[i + 1]) * 16 + HexValue(stored[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<char>(Mirror().to[static_cast<unsigned char>(c)]));
    }
  }
  return out;
}

namespace {

// The keyword the save transform writes for a password line; nothing for every other line.
std::string_view StoredPasswordKeyword(std::string_view trimmed) {
  std::string_view keyword;
  if (StartsWithUpper(trimmed, "PASSWORD")) {
    keyword = "Password=";
  } else if (StartsWithUpper(trimmed, "DIALLOGINPASSWORD")) {
    keyword = "DialLoginPassword=";
  }
  if (keyword.empty() || trimmed.find('=') == std::string_view::npos) return {};
  return keyword;
}

}  // namespace

bool ScramblePasswordLine(std::string_view line, std::string& stored) {
  const std::string_view t = TrimControl(line);
  const std::string_view keyword = StoredPasswordKeyword(t);
  if (keyword.empty()) return false;
  const std::string value = StripQuotes(t.substr(t.find('=') + 1));
  stored.clear();
  stored.reserve(keyword.size() + value.size() + 4);
  stored.append(keyword);
  stored += '"';
  stored += kMarker;
  stored += EncodeStoredValue(value);
  stored += kMarker;
  stored += '"';
  return true;
}

void ScramblePasswordLines(std::vector<std::string>& lines) {
  std::string stored;
  for (std::string& line : lines) {
    if (ScramblePasswordLine(line, stored)) line = std::move(stored);
  }
}

std::optional<std::string> UnscrambledLine(std::string_view line) {
  // Only the lines the save transform writes hold a stored value; elsewhere 0xFF is text.
  if (StoredPasswordKeyword(TrimControl(line)).empty()) return std::nullopt;
  const size_t a = line.find(kMarker);
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = line.find(kMarker, a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  std::string restored(line.substr(0, a));
  restored += DecodeStoredValue(line.substr(a + 1, b - a - 1));
  restored.append(line.substr(b + 1));
  return restored;
}

void UnscrambleMarkedLines(std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    if (std::optional<std::string> restored = UnscrambledLine(line)) line = std::move(*restored);
  }
}
