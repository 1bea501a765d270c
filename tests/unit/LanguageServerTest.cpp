// vxls spoken to as an editor speaks to it: the real program over pipes, messages framed with
// Content-Length. The framing itself is tested on the reader alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"
#include "lsp/TextDocument.h"
#include "tests/support/LspPipeClient.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json At(int line, int start, int end) {
  return {{"start", {{"line", line}, {"character", start}}},
          {"end", {{"line", line}, {"character", end}}}};
}

// A range over lines, from a line's start to another's.
json From(int line, int endLine) {
  return {{"start", {{"line", line}, {"character", 0}}},
          {"end", {{"line", endLine}, {"character", 0}}}};
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The diagnostics as "line:start-end severity message" texts.
std::vector<std::string> Shown(const json& publish) {
  std::vector<std::string> shown;
  for (const json& d : publish.at("params").at("diagnostics")) {
    shown.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                    std::to_string(d["range"]["start"]["character"].get<int>()) + "-" +
                    std::to_string(d["range"]["end"]["character"].get<int>()) + " " +
                    std::to_string(d["severity"].get<int>()) + " " +
                    d["message"].get<std::string>());
  }
  return shown;
}

}  // namespace

TEST(LanguageServer, ChecksTheScriptAsItIsEditedAndKnowsItsLabels) {
  const fs::path folder = fs::temp_directory_path() / ("vxls-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "part.inc") << "MESSAGE \"x\"\r\n";
  const std::string uri = "file://" + (folder / "job.ftp").string();
  Client client;
  client.Initialize();
  // Line 6: an emoji is two UTF-16 units, so the faulty word ends at 2, not 1 or 4.
  const std::string text =
      "; nightly\r\nHOST=\"example.com\"\r\nbogus line\r\n:Done\r\ngoto \"Nowhere\"\r\n"
      "DIALENTRY=\"Home\"\r\n\xF0\x9F\x98\x80 x\r\n#INCLUDE \"part.inc\"\r\n#INCLUDE "
      "\"gone.inc\"\r\n"
      "GOTO \"done\"\r\n";
  client.Notify(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}});
  json published = client.Receive();
  EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["version"], 1);
  EXPECT_EQ(
      Shown(published),
      (std::vector<std::string>{
          "2:0-5 1 no command of the language begins this line",
          "4:6-13 2 GOTO finds no label \"NOWHERE\": the runner refuses the script",
          "5:0-10 1 Dial entry not found!", "6:0-2 1 no command of the language begins this line",
          "8:0-9 2 the included file " + (folder / "gone.inc").string() + " cannot be read"}));

  // What is found once line 2 is mended, with `moved` lines inserted before it all.
  auto afterMend = [&folder](int moved) {
    auto at = [moved](int line, const char* rest) { return std::to_string(line + moved) + rest; };
    return std::vector<std::string>{
        at(4, ":6-13 2 GOTO finds no label \"NOWHERE\": the runner refuses the script"),
        at(5, ":0-10 1 Dial entry not found!"),
        at(6, ":0-2 1 no command of the language begins this line"),
        at(8, ":0-9 2 the included file ") + (folder / "gone.inc").string() + " cannot be read"};
  };
  // An incremental change mends line 2; a second one, a whole line inserted, moves the rest.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges",
                  {{{"range", At(2, 0, 5)}, {"text", "send"}},
                   {{"range", At(0, 0, 0)}, {"text", "DIALENTRY=\"Office\"\n"}}}}});
  published = client.Receive();
  EXPECT_EQ(Shown(published), afterMend(1));
  EXPECT_EQ(published["params"]["version"], 2);
  // Completion of the first word, with a snippet of its arguments.
  client.Request(2, "textDocument/completion",
                 {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 3}, {"character", 3}}}});
  const json items = client.Receive()["result"];
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]["label"], "send");
  EXPECT_EQ(items[0]["textEdit"]["newText"], "send \"${1:local}\" \"${2:remote}\"");
  EXPECT_EQ(items[0]["textEdit"]["range"], At(3, 0, 3));
  for (const json& item : items) EXPECT_EQ(item["label"].get<std::string>().rfind("send", 0), 0u);

  client.Request(3, "textDocument/hover",
                 {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 2}, {"character", 2}}}});
  const json hover = client.Receive()["result"];
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("HOST=\"<ftp server name>\""),
            std::string::npos)
      << hover.dump();

  client.Request(4, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
  const json symbols = client.Receive()["result"];
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0]["name"], "Done");
  EXPECT_EQ(symbols[0]["selectionRange"], At(4, 1, 5));

  // GOTO "done" (line 10) jumps to :Done, whatever the case; the label's references are both.
  client.Request(
      5, "textDocument/definition",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 10}, {"character", 1}}}});
  EXPECT_EQ(client.Receive()["result"], json({{"uri", uri}, {"range", At(4, 1, 5)}}));
  client.Request(6, "textDocument/references",
                 {{"textDocument", {{"uri", uri}}},
                  {"position", {{"line", 4}, {"character", 2}}},
                  {"context", {{"includeDeclaration", true}}}});
  const json references = client.Receive()["result"];
  ASSERT_EQ(references.size(), 2u) << references.dump();
  EXPECT_EQ(references[1]["range"], At(10, 6, 10));

  // Removing the inserted line moves the rest back.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 3}}},
                 {"contentChanges", {{{"range", From(0, 1)}, {"text", ""}}}}});
  published = client.Receive();
  EXPECT_EQ(Shown(published), afterMend(0));

  client.Request(7, "shutdown");
  EXPECT_TRUE(client.Receive().contains("result"));
  client.Notify("exit");
  EXPECT_EQ(client.Wait(), 0);
  fs::remove_all(folder);
}

// Each publication after an edit keeps what the last one found where the lines did not change; it
// must say exactly what a server that is given the whole new text says.
// A loop that jumps back with nothing that waits, asks or tests between is a warning on its
// GOTO, whichever line of the loop an edit changes.
TEST(LanguageServer, WarnsOfALoopThatNeverEndsOnItsGoto) {
  Client client;
  client.Initialize();
  const std::string uri = "file:///nowhere/loop.ftp";
  client.Notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", uri},
                   {"languageId", "vornex"},
                   {"version", 1},
                   {"text", "CHARVARIABLE z\n:top\nLET z=\"1\"\n  GOTO \"top\"\n"}}}});
  const std::string warning =
      "3:2-7 2 this GOTO jumps back to :TOP on line 2 with no wait, condition or input between: "
      "the loop never ends";
  EXPECT_EQ(Shown(client.Receive()), std::vector<std::string>{warning});
  // A wait inside the loop, two lines above the GOTO, ends the warning; taking it out brings it
  // back.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges", {{{"range", At(2, 0, 0)}, {"text", "SLEEP 500\n"}}}}});
  EXPECT_EQ(Shown(client.Receive()), std::vector<std::string>{});
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 3}}},
                 {"contentChanges", {{{"range", From(2, 3)}, {"text", ""}}}}});
  EXPECT_EQ(Shown(client.Receive()), std::vector<std::string>{warning});
}

// Includes are taken in from the document's folder, an open document's text before its file's:
// their labels and declarations count, and an edit of an open include checks its includers
// again.
TEST(LanguageServer, TakesInIncludesOpenDocumentsFirst) {
  const fs::path folder = fs::temp_directory_path() / ("vxls-inc-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "decl.ftp") << "CHARVARIABLE X\r\n";
  std::ofstream(folder / "end.ftp") << "TIMEOUT=5\r\n";  // the open document's text counts
  const std::string mainUri = "file://" + (folder / "main.ftp").string();
  const std::string endUri = "file://" + (folder / "end.ftp").string();
  Client client;
  client.Initialize();
  auto open = [&client](const std::string& uri, const std::string& text) {
    client.Notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}});
  };
  // The diagnostics of `uri` in the next publications, others skipped.
  auto next = [&client](const std::string& uri) {
    for (int i = 0; i < 4; ++i) {
      const json m = client.Receive();
      if (m.is_null()) break;
      if (m["params"]["uri"] == uri) return Shown(m);
    }
    return std::vector<std::string>{"none published"};
  };
  open(endUri, ":Done\n");
  EXPECT_EQ(next(endUri), std::vector<std::string>{});
  open(mainUri, "#INCLUDE \"decl.ftp\"\nLET X=\"1\"\nGOTO Done\n#INCLUDE \"end.ftp\"\n");
  EXPECT_EQ(next(mainUri), std::vector<std::string>{});
  // The label taken out of the open include: the GOTO finds none.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", endUri}, {"version", 2}}},
                 {"contentChanges", {{{"range", From(0, 1)}, {"text", "BOGUS\n"}}}}});
  EXPECT_EQ(next(mainUri),
            (std::vector<std::string>{
                "2:5-9 2 GOTO finds no label \"DONE\": the runner refuses the script",
                "3:0-9 2 in end.ftp, line 1: no command of the language begins this line: the "
                "runner refuses the script"}));
  // Closed, the include is its file again, which has no label either.
  client.Notify("textDocument/didClose", {{"textDocument", {{"uri", endUri}}}});
  EXPECT_EQ(next(mainUri),
            std::vector<std::string>{
                "2:5-9 2 GOTO finds no label \"DONE\": the runner refuses the script"});
  fs::remove_all(folder);
}

TEST(LanguageServer, DiagnosticsAfterEditsAreThoseOfTheWholeText) {
  json fromEdits;
  json fromWhole;
  LanguageServer edited([&fromEdits](const json& m) { fromEdits = m; });
  LanguageServer whole([&fromWhole](const json& m) { fromWhole = m; });
  const json initialize = {{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "initialize"},
                           {"params", {{"initializationOptions", {{"dialEntries", {"Office"}}}}}}};
  const std::vector<std::string> pieces = {"bogus\n",
                                           "GOTO \"Done\"\n",
                                           ":Done\n",
                                           ":Done",
                                           "",
                                           "SEND a b",
                                           "SLEEP 5\n",
                                           "\n",
                                           "x",
                                           "DIALENTRY=\"Home\"\n",
                                           "#INCLUDE \"/nowhere.inc\"\n",
                                           "; note\n"};
  std::mt19937 random(3);
  std::string text;
  for (int i = 0; i < 60; ++i) text += pieces[random() % pieces.size()];
  const std::string uri = "file:///tmp/edited.ftp";
  auto notification = [](const char* method, const json& params) {
    return json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump();
  };
  auto open = [&](int version) {
    return notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "vornex"}, {"version", version}, {"text", text}}}});
  };
  for (LanguageServer* server : {&edited, &whole}) {
    server->Handle(initialize.dump());
    server->Handle(open(1));
  }
  int withFindings = 0;
  for (int version = 2; version < 300; ++version) {
    // A range from one place of the text to a later one, each as a line and a column.
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts.push_back(i + 1);
    }
    std::size_t from = random() % (text.size() + 1);
    std::size_t to = std::min(text.size(), from + random() % 12);
    auto position = [&starts](std::size_t offset) {
      const std::size_t line = static_cast<std::size_t>(
          std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
      return json{{"line", line}, {"character", offset - starts[line]}};
    };
    const std::string inserted = pieces[random() % pieces.size()];
    const json range = {{"start", position(from)}, {"end", position(to)}};
    text.replace(from, to - from, inserted);
    edited.Handle(notification("textDocument/didChange",
                               {{"textDocument", {{"uri", uri}, {"version", version}}},
                                {"contentChanges", {{{"range", range}, {"text", inserted}}}}}));
    // The whole text in a document opened afresh, which has no publication of its own to keep.
    whole.Handle(notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}}));
    whole.Handle(open(version));
    ASSERT_EQ(fromEdits, fromWhole) << "after version " << version << ":\n" << text;
    if (!fromEdits["params"]["diagnostics"].empty()) ++withFindings;
  }
  EXPECT_GT(withFindings, 250);
}

// Bad input gets an error response and the server goes on; it never ends for it.
TEST(LanguageServer, BadInputIsAnsweredAndLosesNothing) {
  Client client;
  client.Request(1, "textDocument/hover");  // before initialize
  EXPECT_EQ(client.Receive()["error"]["code"], -32002);
  client.Initialize();

  client.SendRaw("Content-Length: 9\r\n\r\n{not json");
  json answer = client.Receive();
  EXPECT_EQ(answer["error"]["code"], -32700);
  EXPECT_TRUE(answer["id"].is_null());

  client.SendRaw("Content-Type: x\r\n\r\n");  // no length
  EXPECT_EQ(client.Receive()["error"]["code"], -32600);
  client.SendRaw("Content-Length: twelve\r\n\r\n");
  EXPECT_EQ(client.Receive()["error"]["code"], -32600);

  client.Request(2, "workspace/noSuchThing");
  EXPECT_EQ(client.Receive()["error"]["code"], -32601);
  client.Notify("$/noSuchNotification");  // passed over, no answer
  client.Request(3, "textDocument/hover", {{"textDocument", 7}});
  EXPECT_EQ(client.Receive()["error"]["code"], -32602);
  client.Send(json::array({1, 2}));
  EXPECT_EQ(client.Receive()["error"]["code"], -32600);
  client.Request(4, "textDocument/hover",
                 {{"textDocument", {{"uri", "file:///never/opened.ftp"}}},
                  {"position", {{"line", 0}, {"character", 0}}}});
  EXPECT_EQ(client.Receive()["error"]["code"], -32602);

  // Still serving after all of that; an exit without shutdown ends with 1.
  client.Request(5, "shutdown");
  EXPECT_TRUE(client.Receive().contains("result"));
  client.Request(6, "textDocument/hover");
  EXPECT_EQ(client.Receive()["error"]["code"], -32600);  // after shutdown
}

TEST(LanguageServer, ExitWithoutShutdownEndsWithOne) {
  Client client;
  client.Initialize();
  client.Notify("exit");
  EXPECT_EQ(client.Wait(), 1);
}

TEST(MessageReader, FramesArriveInAnyPiecesAndFaultsAreNamed) {
  const std::string large((std::size_t{3} << 20) + 5, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> bodies;  // "!" stands for a fault
  } cases[] = {
      {"two in one piece",
       "Content-Length: 2\r\n\r\n{}Content-Length: 4\r\n\r\nnull",
       {"{}", "null"}},
      {"names in any case, other headers, blanks",
       "content-type: x\r\ncontent-length:  3 \r\n\r\n[1]",
       {"[1]"}},
      // Without a length no body can be told from what follows; the next header is read.
      {"no length", "Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n[]", {"!", "[]"}},
      {"two lengths that differ", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n", {"!"}},
      {"a length that is no number", "Content-Length: -1\r\n\r\n", {"!"}},
      {"a line without colon", "Content-Length 2\r\n\r\n", {"!"}},
      // What is left of a body longer than its Content-Length said is skipped up to the next
      // header, whether it looks like no header or like the start of one.
      {"a short length",
       "Content-Length: 3\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\n[]",
       {"{\"a", "!", "[]"}},
      {"a short length, a colon after it",
       "Content-Length: 1\r\n\r\n[abc:1]Content-Length: 2\r\n\r\n[]",
       {"[", "!", "[]"}},
      {"bytes before the first header",
       "\r\n junk\r\n\r\ncontent-length: 2\r\n\r\n{}",
       {"!", "{}"}},
      {"over the bound, skipped",
       "Content-Length: " + std::to_string(MessageReader::kLargestBody + 1) + "\r\n\r\n",
       {"!"}},
      // A body large enough to be handed over in the buffer that gathered it, and what follows.
      {"a large body",
       "Content-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large +
           "Content-Length: 2\r\n\r\n[]",
       {large, "[]"}},
      // A document of 300 MB is announced, and waited for, not refused.
      {"300 MB to come", "Content-Length: 314572800\r\n\r\n{", {}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.bytes.size()}) {
      MessageReader reader;
      std::vector<std::string> got;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        reader.Feed(std::string_view(c.bytes).substr(at, piece));
        while (const std::optional<MessageReader::Message> m = reader.Next()) {
          got.push_back(m->fault.empty() ? m->body : "!");
        }
      }
      EXPECT_EQ(got, c.bodies) << c.what << ", pieces of " << piece;
    }
  }
  // A header that never ends is a fault once it passes its bound.
  MessageReader reader;
  reader.Feed(std::string(MessageReader::kLargestHeader + 1, 'x'));
  const std::optional<MessageReader::Message> m = reader.Next();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->fault.empty());
}

TEST(TextDocument, EditsCountUtf16UnitsAndAnyLineEnd) {
  TextDocument document(u"one\r\ntwo\rthree\nfour");
  EXPECT_EQ(document.Lines().All(),
            (std::vector<std::u16string>{u"one", u"two", u"three", u"four"}));
  // Across lines, and past a line's end (taken as its end).
  const TextDocument::Edit edit = document.Replace({0, 2}, {2, 99}, u"X\nY");
  EXPECT_EQ(document.Lines().All(), (std::vector<std::u16string>{u"onX", u"Y", u"four"}));
  EXPECT_EQ(edit.first, 0u);
  EXPECT_EQ(edit.removed, 3u);
  EXPECT_EQ(edit.added, 2u);
  document.Replace({9, 0}, {9, 0}, u"!");  // past the last line: at the end
  EXPECT_EQ(document.Lines().back(), u"four!");
  EXPECT_EQ(Utf16FromUtf8("a\xF0\x9F\x98\x80\xFF"), (std::u16string{u'a', 0xD83D, 0xDE00, 0xFFFD}));
  EXPECT_EQ(Utf8FromUtf16(u"caf\u00e9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

namespace {

// A server in this process, every message it sends kept.
struct InProcess {
  std::vector<json> sent;
  LanguageServer server{[this](const json& m) { sent.push_back(m); }};

  InProcess() {
    server.Handle(json({{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "initialize"},
                        {"params", {{"initializationOptions", {{"dialEntries", json::array()}}}}}})
                      .dump());
    sent.clear();
  }
  static std::string Notification(const char* method, const json& params) {
    return json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump();
  }
  void Open(const std::string& uri, const std::string& text) {
    server.Handle(
        Notification("textDocument/didOpen",
                     {{"textDocument",
                       {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}));
  }
  json Request(const char* method, const json& params) {
    sent.clear();
    server.Handle(
        json({{"jsonrpc", "2.0"}, {"id", 9}, {"method", method}, {"params", params}}).dump());
    return sent.at(0).at("result");
  }
};

}  // namespace

// Completion writes the word in the case typed, so that a client that filters case and all
// (Neovim's omnifunc) keeps it, and offers only what the runner carries out; a statement it does
// not carry out only when asked for by its whole name, marked deprecated.
TEST(LanguageServer, CompletesInTheCaseTypedWhatTheRunnerCarriesOut) {
  InProcess lsp;
  const std::string uri = "file:///nowhere/complete.ftp";
  lsp.Open(uri, "se\nSE\n  Se\nsendemail\n\n");
  auto complete = [&](int line, int character) {
    return lsp.Request("textDocument/completion",
                       {{"textDocument", {{"uri", uri}}},
                        {"position", {{"line", line}, {"character", character}}}});
  };
  const struct {
    int line, character;
    std::string prefix;  // every label and insert begins with it
    std::string send;    // what the SEND item inserts
  } cases[] = {
      {0, 2, "se", "send \"${1:local}\" \"${2:remote}\""},
      {1, 2, "SE", "SEND \"${1:local}\" \"${2:remote}\""},
      {2, 4, "Se", "Send \"${1:local}\" \"${2:remote}\""},
  };
  for (const auto& c : cases) {
    const json items = complete(c.line, c.character);
    ASSERT_FALSE(items.empty()) << c.prefix;
    bool sawSend = false;
    for (const json& item : items) {
      const std::string label = item["label"];
      EXPECT_EQ(label.rfind(c.prefix, 0), 0u) << label;
      EXPECT_EQ(item["filterText"], label);
      EXPECT_EQ(item["textEdit"]["newText"].get<std::string>().rfind(c.prefix, 0), 0u) << item;
      EXPECT_FALSE(item.contains("deprecated")) << label;
      EXPECT_NE(Upper(label), "SENDEMAIL");
      if (Upper(label) == "SEND") {
        sawSend = true;
        EXPECT_EQ(item["textEdit"]["newText"], c.send);
      }
    }
    EXPECT_TRUE(sawSend) << c.prefix;
  }
  // Asked for by its whole name: offered, marked.
  const json byName = complete(3, 9);
  ASSERT_EQ(byName.size(), 1u) << byName.dump();
  EXPECT_EQ(byName[0]["label"], "sendemail");
  EXPECT_EQ(byName[0]["deprecated"], true);
  EXPECT_EQ(byName[0]["tags"], json::array({1}));
  // Nothing typed: every statement the runner carries out, in upper case.
  const json all = complete(4, 0);
  EXPECT_GT(all.size(), 50u);
  for (const json& item : all) {
    const std::string label = item["label"];
    EXPECT_EQ(label, Upper(label));
    EXPECT_FALSE(item.contains("deprecated")) << label;
  }
}

// Hover shows the keyword in bold without the blank that ends it, which Markdown would leave as
// literal asterisks.
TEST(LanguageServer, HoverTextRenders) {
  InProcess lsp;
  const std::string uri = "file:///nowhere/hover.ftp";
  lsp.Open(uri, "SEND \"a\" \"b\"\nSENDEMAIL \"x\"\n");
  const json send = lsp.Request(
      "textDocument/hover",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 1}}}});
  const std::string text = send["contents"]["value"];
  EXPECT_EQ(text.rfind("**SEND** — a statement", 0), 0u) << text;
  const json other = lsp.Request(
      "textDocument/hover",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 1}}}});
  EXPECT_NE(other["contents"]["value"].get<std::string>().find("does not carry out"),
            std::string::npos)
      << other.dump();
}

// Changes handled while more are queued are published once, with the last version, saying what
// the whole text says.
TEST(LanguageServer, QueuedChangesArePublishedOnce) {
  InProcess queued;
  InProcess whole;
  const std::string uri = "file:///nowhere/queued.ftp";
  queued.Open(uri, "");
  queued.sent.clear();
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    const std::string piece = i % 7 == 3 ? "bogus " + std::to_string(i) + "\n" : "SLEEP 1\n";
    queued.server.HandleQueued(
        InProcess::Notification("textDocument/didChange",
                                {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
                                 {"contentChanges", {{{"range", From(i, i)}, {"text", piece}}}}}));
    text += piece;
  }
  EXPECT_TRUE(queued.sent.empty());
  queued.server.PublishPending();
  ASSERT_EQ(queued.sent.size(), 1u);
  EXPECT_EQ(queued.sent[0]["params"]["version"], 1001);
  whole.Open(uri, text);
  json expected = whole.sent.at(0);
  expected["params"]["version"] = 1001;
  EXPECT_EQ(queued.sent[0], expected);
  EXPECT_EQ(queued.sent[0]["params"]["diagnostics"].size(), 143u);
  queued.server.PublishPending();  // nothing changed since
  EXPECT_EQ(queued.sent.size(), 1u);
}

// Over pipes, a burst of edits sent at once gives a few publications at most, the last with the
// last version; a frame whose Content-Length is short costs that message only; a message too
// large for the server is told to the user.
TEST(LanguageServer, BurstsShortFramesAndHugeMessagesOverPipes) {
  Client client;
  client.Initialize();
  const std::string uri = "file:///nowhere/burst.ftp";
  client.Notify(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", ""}}}});
  EXPECT_EQ(client.Receive()["params"]["version"], 1);
  std::string burst;
  for (int i = 0; i < 1000; ++i) {
    const std::string body =
        json({{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
                {"contentChanges", {{{"range", From(i, i)}, {"text", "bogus\r\n"}}}}}}})
            .dump();
    burst += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // Written while the answers are read, so that neither side waits on a full pipe.
  std::thread writer([&client, &burst] { client.SendRaw(burst); });
  int publications = 0;
  json last;
  while (last.is_null() || last["params"]["version"] != 1001) {
    last = client.Receive();
    if (last.is_null()) break;
    ++publications;
  }
  writer.join();
  ASSERT_FALSE(last.is_null()) << "no publication of the last version";
  EXPECT_LE(publications, 10);
  EXPECT_EQ(last["params"]["diagnostics"].size(), 1000u);

  // A short Content-Length: the rest of that body is skipped, the next message is answered.
  const std::string body = json({{"jsonrpc", "2.0"}, {"id", 20}, {"method", "shutdown"}}).dump();
  client.SendRaw("Content-Length: 10\r\n\r\n" + body);
  client.Request(21, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
  json answer;
  do {
    answer = client.Receive();
    ASSERT_FALSE(answer.is_null());
    EXPECT_NE(answer["id"], 20);  // the cut message is not taken for a request
  } while (answer["id"] != 21);
  EXPECT_TRUE(answer["result"].is_array());

  // Over the size taken: skipped, an error answered, and the user told.
  client.SendRaw("Content-Length: " + std::to_string(MessageReader::kLargestBody + 1) + "\r\n\r\n");
  const std::string piece(std::size_t{1} << 20, ' ');
  for (std::size_t sent = 0; sent <= MessageReader::kLargestBody; sent += piece.size()) {
    client.SendRaw(piece.substr(0, std::min(piece.size(), MessageReader::kLargestBody + 1 - sent)));
  }
  EXPECT_EQ(client.Receive()["error"]["code"], -32600);
  const json told = client.Receive();
  EXPECT_EQ(told["method"], "window/showMessage");
  EXPECT_EQ(told["params"]["type"], 1);
  client.Request(22, "shutdown");
  EXPECT_EQ(client.Receive()["id"], 22);
}

// A document over the size taken, when opened or grown past it by an edit (in a range or whole),
// is told to the user, its diagnostics cleared and it is not analysed; one of the size is taken.
TEST(LanguageServer, ADocumentOverTheSizeTakenIsToldAndNotAnalysed) {
  std::vector<json> sent;
  LanguageServer server([&sent](const json& m) { sent.push_back(m); }, 20);
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  const std::string uri = "file:///nowhere/big.ftp";
  auto open = [&](const std::string& text) {
    sent.clear();
    server.Handle(InProcess::Notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}));
  };
  auto change = [&](const json& contentChange) {
    sent.clear();
    server.Handle(InProcess::Notification("textDocument/didChange",
                                          {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                           {"contentChanges", json::array({contentChange})}}));
  };
  auto toldTooLarge = [&](std::size_t size) {
    ASSERT_EQ(sent.size(), 2u) << json(sent).dump();
    EXPECT_EQ(sent[0]["method"], "window/showMessage");
    EXPECT_EQ(sent[0]["params"]["type"], 1);
    const std::string message = sent[0]["params"]["message"];
    EXPECT_NE(message.find(uri), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(size) + " bytes is more than the 20"), std::string::npos)
        << message;
    EXPECT_EQ(sent[1]["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(sent[1]["params"]["diagnostics"], json::array());
  };
  open("BOGUS\r\nBOGUS\r\nBOGUS\r\n");  // 21 bytes
  toldTooLarge(21);
  // Not open: a request about it is refused.
  sent.clear();
  server.Handle(json({{"jsonrpc", "2.0"},
                      {"id", 2},
                      {"method", "textDocument/documentSymbol"},
                      {"params", {{"textDocument", {{"uri", uri}}}}}})
                    .dump());
  EXPECT_EQ(sent.at(0)["error"]["code"], -32602);

  open("BOGUS\r\nBOGUS\r\nBOGUS\r");  // 20 bytes: taken and analysed
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["diagnostics"].size(), 3u);
  change({{"range",
           {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
          {"text", "x"}});
  toldTooLarge(21);
  open("BOGUS\r\n");
  change({{"text", std::string(30, 'x')}});
  toldTooLarge(30);
  // Later edits of it are passed over: it is not open.
  change({{"text", "BOGUS"}});
  EXPECT_EQ(sent, std::vector<json>{});
}

// An edit that brings a lone CR and an LF together leaves one line end (CR LF), as the client
// sees it, and the diagnostics after it on the client's lines.
TEST(LanguageServer, AnEditThatJoinsCrAndLfLeavesTheClientsLines) {
  InProcess lsp;
  const std::string uri = "file:///nowhere/join.ftp";
  lsp.Open(uri, "connect\rX\nbogus\r\n");
  EXPECT_EQ(Shown(lsp.sent.at(0)),
            (std::vector<std::string>{"1:0-1 1 no command of the language begins this line",
                                      "2:0-5 1 no command of the language begins this line"}));
  EXPECT_EQ(lsp.sent[0]["params"]["diagnostics"][0]["code"], "VX001");  // the rule's id
  lsp.sent.clear();
  lsp.server.Handle(InProcess::Notification(
      "textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                 {"contentChanges", {{{"range", At(1, 0, 1)}, {"text", ""}}}}}));
  EXPECT_EQ(Shown(lsp.sent.at(0)),
            (std::vector<std::string>{"1:0-5 1 no command of the language begins this line"}));
}

// Edits of text of every line end and of characters of two UTF-16 units, held to the same text
// split afresh: in a short text, and in one of many lines, whose edits fall within and across
// the blocks the document keeps its lines in.
TEST(TextDocument, EditsKeepEachLineEndAsTheWholeTextWould) {
  const std::u16string pieces[] = {u"a", u"\r", u"\n", u"\r\n", u"xy", u"", u"\U0001F600"};
  std::mt19937 random(7);
  std::u16string many;
  for (int i = 0; i < 700; ++i)
    many += u"line " + Utf16FromUtf8(std::to_string(i)) + pieces[1 + i % 3];
  for (std::u16string text : {std::u16string(u"one\rtwo\n\r\nthree\r"), many}) {
    TextDocument document(text);
    for (int round = 0; round < 3000; ++round) {
      // The client's lines: where each begins.
      std::vector<std::size_t> starts = {0};
      std::vector<std::size_t> lengths;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
          lengths.push_back(i - starts.back());
          if (i == text.size()) break;
          if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
          starts.push_back(i + 1);
        }
      }
      auto position = [&](std::size_t line) {
        return TextDocument::Position{line, random() % (lengths[line] + 1)};
      };
      TextDocument::Position from = position(random() % starts.size());
      TextDocument::Position to = position(from.line + random() % (starts.size() - from.line));
      if (to.line == from.line && to.character < from.character) std::swap(from, to);
      const std::u16string inserted = pieces[random() % 7] + pieces[random() % 7];
      // Mostly short ranges, so that a text of many lines keeps most of them.
      if (random() % 40 != 0 && to.line > from.line + 2) {
        to = TextDocument::Position{from.line + 2, 0};
      }
      const std::size_t a = starts[from.line] + from.character;
      const std::size_t b = starts[to.line] + to.character;
      text.replace(a, b - a, inserted);
      // A character of two units cut in two is no character: the document holds U+FFFD there.
      text = Utf16FromUtf8(Utf8FromUtf16(text));
      const std::size_t before = document.LineCount();
      const TextDocument::Edit edit = document.Replace(from, to, inserted);
      const TextDocument fresh(text);
      ASSERT_EQ(document.Lines().All(), fresh.Lines().All()) << "round " << round;
      ASSERT_EQ(document.Text(), text) << "round " << round;
      ASSERT_EQ(before - edit.removed + edit.added, document.LineCount()) << "round " << round;
      ASSERT_LE(edit.first, from.line) << "round " << round;
    }
  }
  // Deleting what stands between a lone CR and an LF joins them into one line end.
  TextDocument joined(u"a\rX\nb");
  const TextDocument::Edit edit = joined.Replace({1, 0}, {1, 1}, u"");
  EXPECT_EQ(joined.Lines().All(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(edit.first, 0u);
  EXPECT_EQ(edit.removed, 2u);
  EXPECT_EQ(edit.added, 1u);
}

// Folding: IF blocks (each branch, nested ones too, the closing line left out), a label to the
// last filled line before the next label, runs of comment lines; highlights: a label and the
// jumps to it.
TEST(LanguageServer, FoldsBlocksLabelsAndCommentsAndHighlightsALabel) {
  InProcess lsp;
  const std::string uri = "file:///nowhere/fold.ftp";
  lsp.Open(uri,
           "; one\n; two\n:Start\nIF success\n  IF success\n    SLEEP 1\n  ENDIF\nELSE\n"
           "  GOTO \"start\"\nENDIF\n\n:End\nENDIF\nGOTO \"Start\"\n");
  const json folds = lsp.Request("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}});
  std::vector<std::string> shown;
  for (const json& f : folds) {
    shown.push_back(std::to_string(f["startLine"].get<int>()) + "-" +
                    std::to_string(f["endLine"].get<int>()) + " " + f.value("kind", ""));
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"0-1 comment", "11-13 region", "2-9 region", "3-6 ",
                                             "4-5 ", "7-8 "}));
  const json highlights = lsp.Request(
      "textDocument/documentHighlight",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 8}, {"character", 9}}}});
  EXPECT_EQ(highlights, json::parse(R"([
      {"range": {"start": {"line": 2, "character": 1}, "end": {"line": 2, "character": 6}}, "kind": 3},
      {"range": {"start": {"line": 8, "character": 8}, "end": {"line": 8, "character": 13}}, "kind": 2},
      {"range": {"start": {"line": 13, "character": 6}, "end": {"line": 13, "character": 11}}, "kind": 2}
  ])"));
}
