#include "script/ColourRule.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

struct Prefix {
  std::u16string_view word;
  char16_t terminator;  // 0 for a bare word
};

constexpr std::u16string_view kEquals[] = {
    u"HOST",      u"USER", u"PASSWORD",   u"TIMEOUT",   u"PROXY",         u"PROXYPASSWORD",
    u"PROXYUSER", u"PORT", u"SERVERTYPE", u"DIALENTRY", u"DIALLOGINUSER", u"DIALLOGINPASSWORD",
    u"PROXYPORT"};
constexpr std::u16string_view kParens[] = {u"REMOTE-EXISTS", u"LOCAL-EXISTS"};
constexpr std::u16string_view kSpaced[] = {
    u"GET",         u"SEND",       u"RESUME-GET",  u"RESUME-SEND",  u"APPEND-GET",   u"APPEND-SEND",
    u"ALLPARAMS",   u"#INCLUDE",   u"REMOTE-EXEC", u"HOSTTZDIFF",   u"OUTPUTOPEN",   u"INPUTOPEN",
    u"OUTPUTCLOSE", u"INPUTCLOSE", u"OUTPUTWRITE", u"INPUTREAD",    u"OUTPUTAPPEND", u"ADDTOFILE",
    u"SAVETOFILE",  u"SHOWINFO",   u"HIDEINFO",    u"CREATEWINDOW", u"SHOWWINDOW",   u"HIDEWINDOW",
    u"ADDIMAGE",    u"ADDLABEL",   u"ADDBUTTON",   u"PREPAREZIP",   u"ZIPPASSWORD",  u"ADDTOZIP"};
constexpr std::u16string_view kBare[] = {u"CONNECT",
                                         u"DISCONNECT",
                                         u"GETTREENEW",
                                         u"GETTREE",
                                         u"SENDTREENEW",
                                         u"SENDTREE",
                                         u"GETIFNEWER",
                                         u"GETIFNEW",
                                         u"GETIFOLDER",
                                         u"SENDIFNEWER",
                                         u"SENDIFOLDER",
                                         u"INCREMENTAL-GET",
                                         u"INCREMENTAL-SEND",
                                         u"SENDEMAIL",
                                         u"ADDATTACHMENT",
                                         u"ADDRECIPIENT",
                                         u"ADDCCRECIPIENT",
                                         u"ADDBCCRECIPIENT",
                                         u"SILENT",
                                         u"RESTORE",
                                         u"HIDEAPP",
                                         u"SHOWAPP",
                                         u"PINGON",
                                         u"PINGOFF",
                                         u"SKIPLOGGING",
                                         u"REMOTE-CD",
                                         u"REMOTE-MD",
                                         u"REMOTE-DELETE",
                                         u"REMOTE-RENAME",
                                         u"GENERATELOCALNAME",
                                         u"GENERATEREMOTENAME",
                                         u"REMOTE-LIST",
                                         u"LOCAL-LIST",
                                         u"EDITTEXT",
                                         u"EDITFILE",
                                         u"IF",
                                         u"WAITFORFILE",
                                         u"WAITSECONDS",
                                         u"GOTO",
                                         u"LOCAL-COPY",
                                         u"LOCAL-MD",
                                         u"LOCAL-CD",
                                         u"LOCAL-DELETE",
                                         u"LOCAL-RENAME",
                                         u"LOCAL-EXECANDWAIT",
                                         u"LOCAL-EXEC",
                                         u"DIAL",
                                         u"HANGUP",
                                         u"CHMOD",
                                         u"ASCII",
                                         u"BINARY",
                                         u"DOCOMMAND",
                                         u"ENDIF",
                                         u"ELSE",
                                         u"CHARVARIABLE",
                                         u"NUMVARIABLE",
                                         u"REALVARIABLE",
                                         u"LET",
                                         u"MESSAGE",
                                         u"NODIALOGS",
                                         u"SHOWDIALOGS",
                                         u"ZIP",
                                         u"UNZIP",
                                         u"TITLE",
                                         u"WINTOP",
                                         u"WINLEFT",
                                         u"CHANGEINFO",
                                         u"ENCRYPTFILE",
                                         u"DECRYPTFILE",
                                         u"ENCRYPTPASSWORD",
                                         u"TRANSTIMEOUT",
                                         u"INPUT",
                                         u"FORCELOWERON",
                                         u"FORCELOWEROFF",
                                         u"FORCEUPPERON",
                                         u"FORCEUPPEROFF",
                                         u"REGCLASSESROOTREAD",
                                         u"REGCURRENTUSERREAD",
                                         u"REGLOCALMACHINEREAD",
                                         u"REGUSERSREAD",
                                         u"REGCURRENTCONFIGREAD",
                                         u"REGDYNDATAREAD",
                                         u"REGCLASSESROOTWRITE",
                                         u"REGCURRENTUSERWRITE",
                                         u"REGLOCALMACHINEWRITE",
                                         u"REGUSERSWRITE",
                                         u"REGCURRENTCONFIGWRITE",
                                         u"REGDYNDATAWRITE",
                                         u"ENCRYPTSTRING",
                                         u"DECRYPTSTRING",
                                         u"MOVETOSERVER",
                                         u"MOVETOLOCAL",
                                         u"RECVHOST",
                                         u"RECVUSER",
                                         u"RECVPORT",
                                         u"RECVPASSWORD",
                                         u"RECVREMOTEPATH",
                                         u"SENDSERVERTOSERVER",
                                         u"EVENTLOGERROR",
                                         u"EVENTLOGWARNING",
                                         u"EVENTLOGINFORMATION",
                                         u"BEEP",
                                         u"SLEEP",
                                         u"SHOWTRANSFERDIALOGS",
                                         u"NOTRANSFERDIALOGS"};

static_assert(std::size(kEquals) + std::size(kParens) + std::size(kSpaced) + std::size(kBare) ==
              150);

size_t MatchLength(const Prefix& p) { return p.word.size() + (p.terminator ? 1 : 0); }

// Prefixes grouped by first letter, longest first, so the longest matching prefix is found first.
struct PrefixIndex {
  std::array<std::vector<Prefix>, 128> byFirst;
  PrefixIndex() {
    auto add = [this](const auto& words, char16_t terminator) {
      for (std::u16string_view w : words) byFirst[w[0] & 127].push_back({w, terminator});
    };
    add(kEquals, u'=');
    add(kParens, u'(');
    add(kSpaced, u' ');
    add(kBare, 0);
    for (auto& group : byFirst) {
      std::stable_sort(group.begin(), group.end(), [](const Prefix& a, const Prefix& b) {
        return MatchLength(a) > MatchLength(b);
      });
    }
  }
};

const PrefixIndex& Index() {
  static const PrefixIndex index;
  return index;
}

bool IsControlOrBlank(char16_t c) { return c <= 32; }

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

}  // namespace

std::u16string_view MatchColourWord(std::u16string_view upperTrimmed) {
  if (upperTrimmed.empty() || upperTrimmed[0] >= 128) return {};
  for (const Prefix& p : Index().byFirst[upperTrimmed[0]]) {
    if (upperTrimmed.size() < MatchLength(p)) continue;
    if (upperTrimmed.compare(0, p.word.size(), p.word) != 0) continue;
    if (p.terminator && upperTrimmed[p.word.size()] != p.terminator) continue;
    return p.word;
  }
  return {};
}

ColourRule ColourRuleForLine(std::u16string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsControlOrBlank(line[begin])) ++begin;
  while (end > begin && IsControlOrBlank(line[end - 1])) --end;
  if (begin == end) return {};
  const int lineLength = static_cast<int>(line.size());
  const int start = static_cast<int>(begin);
  if (line[begin] == u';') {
    return {ColourKind::Comment, {{0, lineLength, SpanColour::Red, SpanWeight::Unchanged}}};
  }
  int span = 0;
  ColourKind kind;
  if (line[begin] == u':') {
    kind = ColourKind::Label;
    span = static_cast<int>(end - begin);
  } else {
    // The longest prefix has 22 characters; upper-case no more than that.
    char16_t key[24];
    size_t n = std::min<size_t>(end - begin, std::size(key));
    for (size_t i = 0; i < n; ++i) key[i] = UpperAscii(line[begin + i]);
    std::u16string_view word = MatchColourWord(std::u16string_view(key, n));
    if (word.empty()) return {};
    kind = ColourKind::Command;
    span = static_cast<int>(word.size());
  }
  return {kind,
          {{start, span, SpanColour::Blue, SpanWeight::Bold},
           {start + span, lineLength - start - span, SpanColour::WindowText, SpanWeight::Regular}}};
}
