#include "script/CommandTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "std/TrimControl.h"

const std::array<std::string_view, kCommandCount> CommandTable = {"HOST=",
                                                                  "USER=",
                                                                  "PASSWORD=",
                                                                  "TIMEOUT=",
                                                                  "PROXY=",
                                                                  "PROXYPASSWORD=",
                                                                  "PROXYUSER=",
                                                                  "PROXYPORT=",
                                                                  "PORT=",
                                                                  "SERVERTYPE=",
                                                                  "CONNECT",
                                                                  "DISCONNECT",
                                                                  "GET ",
                                                                  "GETTREE ",
                                                                  "GETIFNEWER ",
                                                                  "GETIFNEW ",
                                                                  "GETIFOLDER ",
                                                                  "SEND ",
                                                                  "SENDTREE ",
                                                                  "SENDIFNEWER ",
                                                                  "SENDIFOLDER ",
                                                                  "INCREMENTAL-GET ",
                                                                  "INCREMENTAL-SEND ",
                                                                  "HOSTTZDIFF ",
                                                                  "RESUME-GET ",
                                                                  "RESUME-SEND ",
                                                                  "APPEND-GET ",
                                                                  "APPEND-SEND ",
                                                                  "ALLPARAMS ",
                                                                  "#INCLUDE ",
                                                                  "HIDEAPP",
                                                                  "SHOWAPP",
                                                                  "PINGON",
                                                                  "PINGOFF",
                                                                  "SKIPLOGGING",
                                                                  "SENDEMAIL",
                                                                  "ADDATTACHMENT",
                                                                  "ADDRECIPIENT",
                                                                  "ADDCCRECIPIENT",
                                                                  "ADDBCCRECIPIENT",
                                                                  "SILENT",
                                                                  "RESTORE",
                                                                  "REMOTE-LIST",
                                                                  "LOCAL-LIST",
                                                                  "EDITTEXT",
                                                                  "EDITFILE",
                                                                  "OUTPUTOPEN ",
                                                                  "INPUTOPEN ",
                                                                  "OUTPUTCLOSE ",
                                                                  "INPUTCLOSE ",
                                                                  "OUTPUTWRITE ",
                                                                  "INPUTREAD ",
                                                                  "OUTPUTAPPEND ",
                                                                  "SAVETOFILE ",
                                                                  "ADDTOFILE ",
                                                                  "GENERATELOCALNAME ",
                                                                  "GENERATEREMOTENAME ",
                                                                  "REMOTE-CD",
                                                                  "REMOTE-MD",
                                                                  "REMOTE-DELETE",
                                                                  "REMOTE-RENAME",
                                                                  "REMOTE-EXEC ",
                                                                  "IF ",
                                                                  "WAITFORFILE ",
                                                                  "WAITSECONDS ",
                                                                  "GOTO ",
                                                                  "LOCAL-COPY ",
                                                                  "LOCAL-MD ",
                                                                  "LOCAL-CD",
                                                                  "LOCAL-DELETE",
                                                                  "LOCAL-RENAME",
                                                                  "LOCAL-EXEC ",
                                                                  "LOCAL-EXECANDWAIT ",
                                                                  "DIALENTRY=",
                                                                  "NODIALOGS",
                                                                  "SHOWDIALOGS",
                                                                  "DIALLOGINUSER=",
                                                                  "DIALLOGINPASSWORD=",
                                                                  "DIAL",
                                                                  "HANGUP",
                                                                  "CHMOD ",
                                                                  "ASCII",
                                                                  "BINARY",
                                                                  "REMOTE-EXISTS(",
                                                                  "LOCAL-EXISTS(",
                                                                  "DOCOMMAND",
                                                                  "ENDIF",
                                                                  "ELSE",
                                                                  "CHARVARIABLE",
                                                                  "NUMVARIABLE",
                                                                  "REALVARIABLE",
                                                                  "LET ",
                                                                  "MESSAGE ",
                                                                  "SHOWINFO ",
                                                                  "HIDEINFO ",
                                                                  "CREATEWINDOW ",
                                                                  "SHOWWINDOW ",
                                                                  "HIDEWINDOW ",
                                                                  "ADDIMAGE ",
                                                                  "ADDLABEL ",
                                                                  "ADDBUTTON ",
                                                                  "PREPAREZIP ",
                                                                  "ZIPPASSWORD ",
                                                                  "ADDTOZIP ",
                                                                  "ZIP",
                                                                  "UNZIP",
                                                                  "TITLE",
                                                                  "WINTOP",
                                                                  "WINLEFT",
                                                                  "CHANGEINFO",
                                                                  "ENCRYPTFILE",
                                                                  "DECRYPTFILE",
                                                                  "ENCRYPTPASSWORD",
                                                                  "TRANSTIMEOUT",
                                                                  "INPUT ",
                                                                  "FORCELOWERON",
                                                                  "FORCELOWEROFF",
                                                                  "FORCEUPPERON",
                                                                  "FORCEUPPEROFF",
                                                                  "REGCLASSESROOTREAD",
                                                                  "REGCURRENTUSERREAD",
                                                                  "REGLOCALMACHINEREAD",
                                                                  "REGUSERSREAD",
                                                                  "REGCURRENTCONFIGREAD",
                                                                  "REGDYNDATAREAD",
                                                                  "REGCLASSESROOTWRITE",
                                                                  "REGCURRENTUSERWRITE",
                                                                  "REGLOCALMACHINEWRITE",
                                                                  "REGUSERSWRITE",
                                                                  "REGCURRENTCONFIGWRITE",
                                                                  "REGDYNDATAWRITE",
                                                                  "ENCRYPTSTRING",
                                                                  "DECRYPTSTRING",
                                                                  "MOVETOSERVER",
                                                                  "MOVETOLOCAL",
                                                                  "RECVHOST",
                                                                  "RECVUSER",
                                                                  "RECVPASSWORD",
                                                                  "RECVPORT",
                                                                  "RECVREMOTEPATH",
                                                                  "SENDSERVERTOSERVER",
                                                                  "EVENTLOGERROR",
                                                                  "EVENTLOGWARNING",
                                                                  "EVENTLOGINFORMATION",
                                                                  "BEEP",
                                                                  "SLEEP",
                                                                  "GETTREENEW",
                                                                  "SENDTREENEW",
                                                                  "SHOWTRANSFERDIALOGS",
                                                                  "NOTRANSFERDIALOGS"};

namespace {

// Each keyword as three zero-padded 8-byte words with a mask of its length, grouped by first
// character in table order: a line is compared with the few keywords that can match it, a word
// at a time.
struct Packed {
  uint64_t word[3];
  uint64_t mask[3];
  int index;
};

void Pack(std::string_view text, uint64_t (&word)[3]) {
  char buffer[24] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  std::memcpy(word, buffer, sizeof buffer);
}

// The ASCII letters "a" to "z" among the eight bytes upper-cased, every other byte as it is, all
// at once.
uint64_t UpperAscii(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t low = word & (0x7F * kOnes);
  const uint64_t fromA = low + (0x80 - 'a') * kOnes;      // high bit where the byte is >= "a"
  const uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // high bit where the byte is > "z"
  const uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word - (lower >> 2);
}

// The keywords by their first two characters, hashed into a small table; each bucket keeps
// table order, so the first keyword that matches a line is still the one the order decides.
// Every keyword has at least two characters (a test holds the table to that).
struct PrefixIndex {
  static constexpr std::size_t kBuckets = 1024;
  std::array<std::vector<Packed>, kBuckets> buckets;

  static std::size_t Bucket(uint64_t firstWord) {
    const auto c0 = static_cast<std::size_t>(firstWord & 0xFF);
    const auto c1 = static_cast<std::size_t>((firstWord >> 8) & 0xFF);
    return ((c0 << 5) ^ c1) & (kBuckets - 1);
  }

  PrefixIndex() {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
      Packed p{};
      Pack(CommandTable[i], p.word);
      Pack(std::string(CommandTable[i].size(), '\xFF'), p.mask);
      p.index = static_cast<int>(i);
      buckets[Bucket(p.word[0])].push_back(p);
    }
  }
};

const PrefixIndex& Index() {
  static const PrefixIndex index;
  return index;
}

// Up to 24 bytes of a line as three words, the first byte lowest. Kept as separate values so
// that they stay in registers.
struct Key {
  uint64_t w0, w1, w2;
};

// A word's first `bytes` bytes (all of them from 8 on), the others zero.
uint64_t KeepBytes(uint64_t word, std::size_t bytes) {
  return bytes >= 8 ? word : word & ((uint64_t{1} << (8 * bytes)) - 1);
}

Key KeepPrefix(Key key, std::size_t length) {
  return {KeepBytes(key.w0, length), KeepBytes(key.w1, length > 8 ? length - 8 : 0),
          KeepBytes(key.w2, length > 16 ? length - 16 : 0)};
}

// Every keyword in an open-addressing table, by a hash of its packed words and its length.
struct KeywordHash {
  static constexpr std::size_t kSlots = 512;

  static std::size_t Hash(Key key, std::size_t length) {
    uint64_t h = key.w0 * 0x9E3779B97F4A7C15u;
    h ^= key.w1 * 0xC2B2AE3D27D4EB4Fu;
    h ^= key.w2 * 0x165667B19E3779F9u;
    h ^= length * 0x27D4EB2F165667C5u;
    return static_cast<std::size_t>(h >> 55);  // 9 bits: 512 slots
  }

  struct Slot {
    Key key;
    std::size_t length;
    int index = -1;
  };
  std::array<Slot, kSlots> slots{};

  KeywordHash() {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
      uint64_t word[3];
      Pack(CommandTable[i], word);
      Slot slot{{word[0], word[1], word[2]}, CommandTable[i].size(), static_cast<int>(i)};
      std::size_t at = Hash(slot.key, slot.length);
      while (slots[at].index >= 0) at = (at + 1) & (kSlots - 1);
      slots[at] = slot;
    }
  }

  int Find(Key key, std::size_t length) const {
    for (std::size_t at = Hash(key, length);; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots[at];
      if (slot.index < 0) return -1;
      if (slot.length == length && slot.key.w0 == key.w0 && slot.key.w1 == key.w1 &&
          slot.key.w2 == key.w2) {
        return slot.index;
      }
    }
  }
};

// Bit 7 of each byte of `word` that equals " ", "=" or "(" (exact from the lowest such byte up).
uint64_t TerminatorBits(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  uint64_t found = 0;
  for (const char c : {' ', '=', '('}) {
    const uint64_t x = word ^ (static_cast<uint64_t>(c) * kOnes);
    found |= (x - kOnes) & ~x & kHighs;
  }
  return found;
}

// The position of the first " ", "=" or "(" among the 24 bytes, or 24 when there is none.
std::size_t FirstTerminator(Key key) {
  const uint64_t words[3] = {key.w0, key.w1, key.w2};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const uint64_t found = TerminatorBits(words[i]); found != 0) {
      return 8 * i + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
    }
  }
  return 24;
}

const KeywordHash& Keywords() {
  static const KeywordHash keywords;
  return keywords;
}

uint64_t Load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

int MatchCommandByScan(std::string_view trimmed) {
  if (trimmed.size() < 2) return -1;
  uint64_t key[3];
  Pack(trimmed, key);
  for (uint64_t& word : key) word = UpperAscii(word);
  for (const Packed& p : Index().buckets[PrefixIndex::Bucket(key[0])]) {
    // A line shorter than the keyword has zero padding where the keyword has characters.
    if ((key[0] & p.mask[0]) == p.word[0] && (key[1] & p.mask[1]) == p.word[1] &&
        (key[2] & p.mask[2]) == p.word[2]) {
      return p.index;
    }
  }
  return -1;
}

int MatchCommand(std::string_view trimmed, std::size_t readable) {
  // A keyword either ends in its terminator (" ", "=", "(") and holds none before it, or holds
  // none at all. So the line's first word up to a terminator, with that terminator, is the only
  // keyword that can match with a terminator; failing that, the word itself is the only bare
  // keyword that matches whole. The first match in table order is the longest one (no keyword
  // is a prefix of a later one), and no keyword is longer than these two. A bare keyword that is
  // a shorter prefix of the word ("CONNECT" of "CONNECTED"), and a faulty line, take the scan.
  constexpr std::size_t kLongest = 24;
  Key key;
  if (readable >= kLongest) {
    // Three plain loads, then the bytes past the line cleared.
    const char* p = trimmed.data();
    key = KeepPrefix({Load64(p), Load64(p + 8), Load64(p + 16)}, trimmed.size());
  } else {
    uint64_t word[3];
    Pack(trimmed, word);
    key = {word[0], word[1], word[2]};
  }
  key = {UpperAscii(key.w0), UpperAscii(key.w1), UpperAscii(key.w2)};
  const std::size_t word = std::min(FirstTerminator(key), trimmed.size());
  if (word < kLongest) {
    const KeywordHash& keywords = Keywords();
    if (word < trimmed.size()) {  // the word with its terminator
      const int k = keywords.Find(KeepPrefix(key, word + 1), word + 1);
      if (k >= 0) return k;
    }
    const int k = keywords.Find(KeepPrefix(key, word), word);
    if (k >= 0) return k;
  }
  return MatchCommandByScan(trimmed);
}
