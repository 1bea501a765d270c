// vxls's requests beyond the diagnostics, over pipes as an editor speaks to it: quick fixes,
// rename across open includes, signature help, workspace symbols and semantic tokens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "lsp/LanguageServer.h"
#include "tests/support/LspPipeClient.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json Pos(int line, int character) { return {{"line", line}, {"character", character}}; }

json At(int line, int start, int end) {
  return {{"start", Pos(line, start)}, {"end", Pos(line, end)}};
}

// A client that has opened documents and answers requests, passing over the publications.
class Session {
 public:
  explicit Session(const json& initialize = {{"processId", nullptr},
                                             {"initializationOptions", {{"dialEntries", {}}}}}) {
    m_capabilities = m_client.InitializeWith(initialize)["result"]["capabilities"];
  }

  const json& Capabilities() const { return m_capabilities; }

  // Opens a document and gives its diagnostics.
  json Open(const std::string& uri, const std::string& text) {
    m_client.Notify("textDocument/didOpen",
                    {{"textDocument",
                      {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}});
    return Published(uri);
  }

  // The diagnostics of the next publication for `uri`; others passed over.
  json Published(const std::string& uri) {
    for (int i = 0; i < 8; ++i) {
      const json m = m_client.Receive();
      if (m.is_null()) break;
      if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri) {
        return m["params"]["diagnostics"];
      }
    }
    ADD_FAILURE() << "no publication for " << uri;
    return json::array();
  }

  void Notify(const std::string& method, const json& params) { m_client.Notify(method, params); }

  // The answer to a request: its result, or its error as {"error": ...}.
  json Request(const std::string& method, const json& params) {
    const int id = ++m_id;
    m_client.Request(id, method, params);
    for (int i = 0; i < 16; ++i) {
      const json m = m_client.Receive();
      if (m.is_null()) break;
      if (m.contains("id") && m["id"] == id) {
        return m.contains("error") ? json{{"error", m["error"]}} : m["result"];
      }
    }
    ADD_FAILURE() << "no answer to " << method;
    return nullptr;
  }

 private:
  Client m_client;
  json m_capabilities;
  int m_id = 1;
};

// The text with the edits of one document applied (each within a line or an insertion), as the
// client applies them.
std::string Apply(std::string text, json edits) {
  std::sort(edits.begin(), edits.end(), [](const json& a, const json& b) {
    return std::tie(a["range"]["start"]["line"], a["range"]["start"]["character"]) >
           std::tie(b["range"]["start"]["line"], b["range"]["start"]["character"]);
  });
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  auto offset = [&](const json& p) {
    return starts.at(p["line"].get<std::size_t>()) + p["character"].get<std::size_t>();
  };
  for (const json& e : edits) {
    const std::size_t from = offset(e["range"]["start"]);
    text.replace(from, offset(e["range"]["end"]) - from, e["newText"].get<std::string>());
  }
  return text;
}

std::string Uri(const fs::path& path) { return "file://" + path.string(); }

}  // namespace

// Each fix is offered for its diagnostic, linked to it, and its edit leaves a script with no
// diagnostic at all.
TEST(LanguageServerRequests, QuickFixesMendTheScript) {
  Session lsp;
  EXPECT_EQ(lsp.Capabilities()["codeActionProvider"]["codeActionKinds"], json({"quickfix"}));
  const struct {
    std::string text, code, title, fixed;
  } cases[] = {
      {"CONECT\n", "VX001", "Change to CONNECT", "CONNECT\n"},
      {"sned \"a\" \"b\"\n", "VX001", "Change to send", "send \"a\" \"b\"\n"},
      {"Hots=\"example.com\"\n", "VX001", "Change to Host=", "Host=\"example.com\"\n"},
      // Closed before the label that follows, after the last line that is not blank.
      {"IF success\n  SLEEP 1\n\n:Next\nSLEEP 2\n", "VXR003", "Close the IF with ENDIF",
       "IF success\n  SLEEP 1\nENDIF\n\n:Next\nSLEEP 2\n"},
      // At the end, indented as the IF, with the script's line end.
      {"  IF success\n  SLEEP 1", "VXR003", "Close the IF with ENDIF",
       "  IF success\n  SLEEP 1\n  ENDIF"},
      // Declared before its first use, which is not the assignment.
      {"SLEEP 1\n  MESSAGE \"%%total%%\"\nLET Total=\"1\"\n", "VXR004",
       "Declare Total with CHARVARIABLE",
       "SLEEP 1\n  CHARVARIABLE \"Total\"\n  MESSAGE \"%%total%%\"\nLET Total=\"1\"\n"},
      // A script of one line, with no line end to follow, gets CR LF.
      {"GOTO \"Finish\"", "VXR005", "Add the label :Finish at the end",
       "GOTO \"Finish\"\r\n:Finish"},
      {"GOTO Finish\n", "VXR005", "Add the label :Finish at the end", "GOTO Finish\n:Finish\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string uri = "file:///nowhere/fix" + std::to_string(++n) + ".ftp";
    const json diagnostics = lsp.Open(uri, c.text);
    const auto d = std::find_if(diagnostics.begin(), diagnostics.end(),
                                [&](const json& x) { return x.value("code", "") == c.code; });
    ASSERT_NE(d, diagnostics.end()) << c.text << diagnostics.dump();
    const json actions =
        lsp.Request("textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                                {"range", (*d)["range"]},
                                                {"context", {{"diagnostics", {*d}}}}});
    ASSERT_TRUE(actions.is_array() && !actions.empty()) << c.text << actions.dump();
    const json& fix = actions[0];
    EXPECT_EQ(fix["title"], c.title) << c.text;
    EXPECT_EQ(fix["kind"], "quickfix");
    EXPECT_EQ(fix["isPreferred"], true) << c.text;
    EXPECT_EQ(fix["diagnostics"], json({*d}));
    // A client that keeps no code: the message names the diagnostic.
    json uncoded = *d;
    uncoded.erase("code");
    EXPECT_EQ(lsp.Request("textDocument/codeAction",
                          {{"textDocument", {{"uri", uri}}},
                           {"range", (*d)["range"]},
                           {"context", {{"diagnostics", {uncoded}}}}})[0]["edit"],
              fix["edit"]);
    const std::string fixed = Apply(c.text, fix["edit"]["changes"][uri]);
    EXPECT_EQ(fixed, c.fixed);
    EXPECT_EQ(lsp.Open(uri + ".fixed.ftp", fixed), json::array()) << fixed;
  }
  // A word near no statement gets no fix, nor one near a statement the runner does not carry
  // out (SENDEMAIL); nor does a request for other kinds of action.
  const std::string uri = "file:///nowhere/nofix.ftp";
  const json d = lsp.Open(uri, "bogus\nGOTO x\nsendemal\n");
  ASSERT_EQ(d.size(), 3u);
  for (const int i : {0, 2}) {
    EXPECT_EQ(lsp.Request("textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                                      {"range", d[i]["range"]},
                                                      {"context", {{"diagnostics", {d[i]}}}}}),
              json::array())
        << d[i];
  }
  EXPECT_EQ(lsp.Request("textDocument/codeAction",
                        {{"textDocument", {{"uri", uri}}},
                         {"range", d[1]["range"]},
                         {"context", {{"diagnostics", {d[1]}}, {"only", {"refactor"}}}}}),
            json::array());
}

// A label or a variable renamed where it is defined and wherever it is used, in every open
// document of the include group, from whichever of them; names that would break the script are
// refused.
TEST(LanguageServerRequests, RenamesLabelsAndVariablesAcrossOpenIncludes) {
  const fs::path folder = fs::temp_directory_path() / ("vxls-rename-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string decl = "NUMVARIABLE N\nCHARVARIABLE \"X\"\nLET N=\"N+1\"\n";
  const std::string end = ":Done\nMESSAGE \"%%X%% and X\"\n";
  const std::string main =
      "#INCLUDE \"decl.ftp\"\nLET X=\"1\"\nMESSAGE \"%%x%%\"\nGOTO Done\n#INCLUDE \"end.ftp\"\n";
  for (const auto& [name, text] : {std::pair{"decl.ftp", decl}, {"end.ftp", end}}) {
    std::ofstream(folder / name) << text;
  }
  const std::string declUri = Uri(folder / "decl.ftp");
  const std::string endUri = Uri(folder / "end.ftp");
  const std::string mainUri = Uri(folder / "main.ftp");
  Session lsp;
  EXPECT_EQ(lsp.Capabilities()["renameProvider"]["prepareProvider"], true);
  lsp.Open(declUri, decl);
  lsp.Open(endUri, end);
  EXPECT_EQ(lsp.Open(mainUri, main), json::array());
  auto at = [](const std::string& uri, int line, int character) {
    return json{{"textDocument", {{"uri", uri}}}, {"position", Pos(line, character)}};
  };
  auto rename = [&](const std::string& uri, int line, int character, const std::string& name) {
    json params = at(uri, line, character);
    params["newName"] = name;
    return lsp.Request("textDocument/rename", params);
  };
  EXPECT_EQ(lsp.Request("textDocument/prepareRename", at(mainUri, 3, 7)),
            json({{"range", At(3, 5, 9)}, {"placeholder", "Done"}}));
  EXPECT_EQ(lsp.Request("textDocument/prepareRename", at(mainUri, 2, 11)),
            json({{"range", At(2, 11, 12)}, {"placeholder", "x"}}));
  // Not a name: a keyword, a message's text.
  EXPECT_TRUE(lsp.Request("textDocument/prepareRename", at(mainUri, 2, 2)).is_null());
  EXPECT_TRUE(lsp.Request("textDocument/prepareRename", at(endUri, 1, 19)).is_null());

  // The label, from its definition in the include: the jump in the includer follows.
  json edit = rename(endUri, 0, 2, "Finish");
  EXPECT_EQ(Apply(end, edit["changes"][endUri]), ":Finish\nMESSAGE \"%%X%% and X\"\n");
  EXPECT_EQ(Apply(main, edit["changes"][mainUri]),
            "#INCLUDE \"decl.ftp\"\nLET X=\"1\"\nMESSAGE \"%%x%%\"\nGOTO Finish\n#INCLUDE "
            "\"end.ftp\"\n");
  EXPECT_FALSE(edit["changes"].contains(declUri));
  // A text variable: its declaration, assignment and %%X%%, not the word X of a message.
  edit = rename(mainUri, 1, 4, "Name");
  EXPECT_EQ(Apply(decl, edit["changes"][declUri]),
            "NUMVARIABLE N\nCHARVARIABLE \"Name\"\nLET N=\"N+1\"\n");
  EXPECT_EQ(Apply(end, edit["changes"][endUri]), ":Done\nMESSAGE \"%%Name%% and X\"\n");
  EXPECT_EQ(Apply(main, edit["changes"][mainUri]),
            "#INCLUDE \"decl.ftp\"\nLET Name=\"1\"\nMESSAGE \"%%Name%%\"\nGOTO Done\n#INCLUDE "
            "\"end.ftp\"\n");
  // A number variable: its expressions name it bare.
  edit = rename(declUri, 2, 7, "Count");
  EXPECT_EQ(Apply(decl, edit["changes"][declUri]),
            "NUMVARIABLE Count\nCHARVARIABLE \"X\"\nLET Count=\"Count+1\"\n");
  EXPECT_EQ(edit["changes"].size(), 1u);

  const struct {
    int line, character;
    std::string name;
  } refused[] = {{3, 6, "Two words"}, {3, 6, "\"q"}, {3, 6, "done"},  // the label itself
                 {1, 4, "N"},         {1, 4, "a-b"}, {1, 4, ""}};
  for (const auto& r : refused) {
    const json answer = rename(mainUri, r.line, r.character, r.name);
    if (r.name == "done") {
      // The same label in another case: renamed as asked.
      EXPECT_EQ(answer["changes"][mainUri][0]["newText"], "done");
      continue;
    }
    EXPECT_EQ(answer["error"]["code"], -32803) << r.name << answer.dump();
  }
  // Closed, the include is its file, which is not edited: what it names is refused, the label
  // it defines and the variable it uses; what it does not name is renamed.
  lsp.Notify("textDocument/didClose", {{"textDocument", {{"uri", endUri}}}});
  EXPECT_EQ(rename(mainUri, 3, 6, "Finish")["error"]["code"], -32803);
  const json uses = rename(mainUri, 1, 4, "Name");
  EXPECT_EQ(uses["error"]["code"], -32803);
  EXPECT_NE(uses["error"]["message"].get<std::string>().find("end.ftp"), std::string::npos);
  EXPECT_EQ(rename(declUri, 0, 13, "Count")["changes"][declUri].size(), 3u);
  fs::remove_all(folder);
}

// Signature help: the template's arguments, the one the cursor is in active.
TEST(LanguageServerRequests, SignatureHelpFollowsTheArgumentTyped) {
  Session lsp;
  EXPECT_EQ(lsp.Capabilities()["signatureHelpProvider"]["triggerCharacters"], json({" ", "\""}));
  const std::string uri = "file:///nowhere/sig.ftp";
  lsp.Open(uri, "SEND \"a b\" \"c\"\nHOST=\"x\"\nCONNECT\n; SEND x\nsend \n");
  auto help = [&](int line, int character) {
    return lsp.Request("textDocument/signatureHelp",
                       {{"textDocument", {{"uri", uri}}}, {"position", Pos(line, character)}});
  };
  const json send = help(0, 5);
  EXPECT_EQ(send["signatures"][0]["label"], "SEND \"<local>\" \"<remote>\"");
  EXPECT_EQ(send["signatures"][0]["parameters"],
            json::parse(R"([{"label": "\"<local>\""}, {"label": "\"<remote>\""}])"));
  const struct {
    int line, character, active;
  } cases[] = {{0, 5, 0}, {0, 8, 0}, {0, 10, 0}, {0, 11, 1}, {0, 14, 1}, {4, 5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(help(c.line, c.character)["activeParameter"], c.active)
        << c.line << ":" << c.character;
  }
  EXPECT_EQ(help(1, 5)["signatures"][0]["parameters"],
            json::parse(R"([{"label": "\"<ftp server name>\""}])"));
  EXPECT_TRUE(help(0, 2).is_null());  // in the keyword
  EXPECT_TRUE(help(2, 7).is_null());  // no arguments
  EXPECT_TRUE(help(3, 5).is_null());  // a comment
}

// Workspace symbols: the labels of the scripts below the root, an open one's as edited; other
// files, and a FIFO that would never end, are passed over.
TEST(LanguageServerRequests, WorkspaceSymbolsAreTheLabelsOfTheScriptsFolder) {
  const fs::path folder = fs::temp_directory_path() / ("vxls-ws-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "a.ftp") << ":Start\r\nSLEEP 1\r\n:Finish\r\n";
  std::ofstream(folder / "sub" / "b.FTP") << "  :Stop  \r\n";
  std::ofstream(folder / "c.txt") << ":NotAScript\r\n";
  std::ofstream(folder / "open.ftp") << ":OnDisk\r\n";
  ASSERT_EQ(::mkfifo((folder / "fifo.ftp").c_str(), 0600), 0);
  fs::create_directory_symlink(folder, folder / "sub" / "loop");
  Session lsp({{"processId", nullptr},
               {"rootUri", Uri(folder)},
               {"initializationOptions", {{"dialEntries", {}}}}});
  EXPECT_EQ(lsp.Capabilities()["workspaceSymbolProvider"], true);
  lsp.Open(Uri(folder / "open.ftp"), "SLEEP 1\n:Edited\n");
  auto names = [&](const std::string& query) {
    std::vector<std::string> found;
    for (const json& s : lsp.Request("workspace/symbol", {{"query", query}})) {
      found.push_back(s["name"].get<std::string>() + " " + s["containerName"].get<std::string>() +
                      " " + s["location"]["range"].dump());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::string start = At(0, 1, 6).dump();
  EXPECT_EQ(names("st"),
            (std::vector<std::string>{"Start a.ftp " + start, "Stop b.FTP " + At(0, 3, 7).dump()}));
  EXPECT_EQ(names(""),
            (std::vector<std::string>{"Edited open.ftp " + At(1, 1, 7).dump(),
                                      "Finish a.ftp " + At(2, 1, 7).dump(), "Start a.ftp " + start,
                                      "Stop b.FTP " + At(0, 3, 7).dump()}));
  const json one = lsp.Request("workspace/symbol", {{"query", "finish"}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["location"]["uri"], Uri(folder / "a.ftp"));
  EXPECT_EQ(one[0]["kind"], 12);
  // The folder taken out of the workspace, another put in: only the other's scripts count.
  lsp.Notify("workspace/didChangeWorkspaceFolders",
             {{"event",
               {{"added", {{{"uri", Uri(folder / "sub")}, {"name", "sub"}}}},
                {"removed", {{{"uri", Uri(folder)}, {"name", "all"}}}}}}});
  EXPECT_EQ(names(""), (std::vector<std::string>{"Stop b.FTP " + At(0, 3, 7).dump()}));
  fs::remove_all(folder);
}

// Semantic tokens from the colouring: comments, keywords (one the runner does not carry out
// marked deprecated), labels where defined and jumped to, variables where declared and used.
TEST(LanguageServerRequests, SemanticTokensMarkWhatTheEditorColours) {
  Session lsp;
  const json legend = lsp.Capabilities()["semanticTokensProvider"]["legend"];
  EXPECT_EQ(legend["tokenTypes"], json({"keyword", "comment", "function", "variable"}));
  EXPECT_EQ(legend["tokenModifiers"], json({"declaration", "deprecated"}));
  const std::string uri = "file:///nowhere/tokens.ftp";
  lsp.Open(uri,
           "; note\n  SEND \"a\" \"b\"\n:Top\nGOTO Top\nCHARVARIABLE \"V\"\nLET V=\"%%V%%\"\n"
           "SENDEMAIL\nbogus\n");
  const json data =
      lsp.Request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}})["data"];
  ASSERT_EQ(data.size() % 5, 0u);
  // Each token as its line, start, length, type and modifiers, positions made absolute.
  std::vector<std::vector<int>> tokens;
  int line = 0;
  int start = 0;
  for (std::size_t i = 0; i < data.size(); i += 5) {
    start = data[i] == 0 ? start + data[i + 1].get<int>() : data[i + 1].get<int>();
    line += data[i].get<int>();
    tokens.push_back({line, start, data[i + 2], data[i + 3], data[i + 4]});
  }
  EXPECT_EQ(tokens, (std::vector<std::vector<int>>{{0, 0, 6, 1, 0},
                                                   {1, 2, 4, 0, 0},
                                                   {2, 0, 4, 2, 1},
                                                   {3, 0, 4, 0, 0},
                                                   {3, 5, 3, 2, 0},
                                                   {4, 0, 12, 0, 0},
                                                   {4, 14, 1, 3, 1},
                                                   {5, 0, 3, 0, 0},
                                                   {5, 4, 1, 3, 0},
                                                   {5, 9, 1, 3, 0},
                                                   {6, 0, 9, 0, 2}}));
}

// A request queued behind changes is answered on them all: an include opened just before a
// rename is part of the group the rename edits, though no publication was due yet.
TEST(LanguageServerRequests, ARequestInABurstKnowsTheChangesBeforeIt) {
  const fs::path folder = fs::temp_directory_path() / ("vxls-burst-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "end.ftp") << ":Done\n";
  std::vector<json> sent;
  LanguageServer server([&sent](const json& m) { sent.push_back(m); });
  auto message = [](json m) { return m.dump(); };
  auto open = [&](const std::string& name, const std::string& text) {
    return message(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params",
          {{"textDocument", {{"uri", Uri(folder / name)}, {"version", 1}, {"text", text}}}}}});
  };
  server.Handle(message(
      {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}));
  server.Handle(open("main.ftp", "GOTO Done\n#INCLUDE \"end.ftp\"\n"));
  server.HandleQueued(open("end.ftp", ":Done\n"));
  server.HandleQueued(message({{"jsonrpc", "2.0"},
                               {"id", 2},
                               {"method", "textDocument/rename"},
                               {"params",
                                {{"textDocument", {{"uri", Uri(folder / "main.ftp")}}},
                                 {"position", Pos(0, 6)},
                                 {"newName", "Finish"}}}}));
  ASSERT_FALSE(sent.empty());
  const json answer = sent.back();
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  ASSERT_EQ(answer["id"], 2) << answer.dump();
  EXPECT_EQ(answer["result"]["changes"].size(), 2u) << answer.dump();
  fs::remove_all(folder);
}

// Parameters of the wrong shape get InvalidParams from each new request, and the server goes on.
TEST(LanguageServerRequests, MalformedParametersAreRefusedNotFatal) {
  Session lsp;
  const std::string uri = "file:///nowhere/bad.ftp";
  lsp.Open(uri, "GOTO x\nIF success\n");
  const json document = {{"uri", uri}};
  const struct {
    const char* method;
    json params;
  } cases[] = {
      {"textDocument/codeAction", {{"textDocument", document}, {"context", 7}}},
      {"textDocument/codeAction",
       {{"textDocument", document}, {"context", {{"diagnostics", {{{"range", "x"}}}}}}}},
      {"textDocument/prepareRename", {{"textDocument", document}, {"position", "here"}}},
      {"textDocument/rename", {{"textDocument", document}, {"position", Pos(0, 6)}}},
      {"textDocument/rename",
       {{"textDocument", document}, {"position", Pos(0, 6)}, {"newName", 5}}},
      {"textDocument/signatureHelp", {{"textDocument", {{"uri", "file:///not/open.ftp"}}}}},
      {"workspace/symbol", {{"query", json::array()}}},
      {"textDocument/semanticTokens/full", {{"textDocument", 1}}},
  };
  for (const auto& c : cases) {
    const json answer = lsp.Request(c.method, c.params);
    EXPECT_TRUE(answer.is_object() && answer.contains("error") && answer["error"]["code"] == -32602)
        << c.method << " " << c.params.dump() << " " << answer.dump();
  }
  // Positions past the text (a negative one too, taken as far past) are answered, with nothing
  // to offer.
  EXPECT_TRUE(lsp.Request("textDocument/prepareRename",
                          {{"textDocument", document}, {"position", Pos(99, 99)}})
                  .is_null());
  EXPECT_TRUE(lsp.Request("textDocument/signatureHelp",
                          {{"textDocument", document}, {"position", Pos(99, 0)}})
                  .is_null());
  for (const int line : {99, -1}) {
    EXPECT_EQ(lsp.Request("textDocument/codeAction",
                          {{"textDocument", document},
                           {"context",
                            {{"diagnostics", {{{"range", At(line, 0, 0)}, {"code", "VXR005"}}}}}}}),
              json::array());
  }
  EXPECT_TRUE(lsp.Request("shutdown", nullptr).is_null());
}
