// vxls with a real client: Neovim's built-in LSP client, headless, opens a faulty script and
// gets the diagnostics for the right lines and columns: an error, and a warning of what the
// runner refuses; then completes "se", "SE" and "Se" through its omnifunc, which keeps only the
// words that begin with what was typed, case and all; then applies a quick fix and a rename as
// it applies workspace edits. And the installed runtime files alone, with no configuration of
// the user's: Neovim takes a .ftp file for a script and its plugin starts vxls, unless the user
// turns it off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(NeovimClient, GetsTheDiagnosticsOfTheFaultyLines) {
  if (std::system("command -v nvim > /dev/null") != 0) GTEST_SKIP() << "no nvim";
  const fs::path dir = fs::temp_directory_path() / ("vx-nvim-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "job.ftp", std::ios::binary)
      << "connect\r\n; fine\r\n  bogus line\r\nELSE\r\n\r\n";
  std::ofstream(dir / "client.lua") << R"(
local out = io.open(os.getenv("VX_OUT"), "w")
vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("VX_SCRIPT")))
local id = vim.lsp.start_client({cmd = {os.getenv("VX_VXLS")}, name = "vxls",
                                 root_dir = os.getenv("VX_DIR"),
                                 flags = {debounce_text_changes = 0}})
vim.lsp.buf_attach_client(0, id)
vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
for _, d in ipairs(vim.diagnostic.get(0)) do
  out:write(string.format("%d:%d %d %s\n", d.lnum, d.col, d.severity, d.message))
end
out:close()
-- The omnifunc as insert mode runs it (headless, the script stays in normal mode): what it gives
-- complete() is what the menu would offer. Vim calls it twice (to find the start, then for the
-- words), and Neovim 0.7 asks the server each time: both answers are awaited.
local offered, answers
vim.fn.mode = function() return "i" end
vim.fn.complete = function(_, items) offered = items; answers = answers + 1 end
vim.o.virtualedit = "onemore"
local words = io.open(os.getenv("VX_WORDS"), "w")
for _, typed in ipairs({"se", "SE", "Se"}) do
  vim.api.nvim_buf_set_lines(0, 4, 5, false, {typed})
  vim.api.nvim_win_set_cursor(0, {5, #typed})
  offered, answers = nil, 0
  vim.lsp.omnifunc(1, "")
  vim.lsp.omnifunc(0, typed)
  vim.wait(20000, function() return answers == 2 end, 20)
  local got = {}
  for _, item in ipairs(offered or {}) do table.insert(got, item.word) end
  table.sort(got)
  words:write(typed .. "\t" .. table.concat(got, "|") .. "\n")
end
words:close()
-- A quick fix and a rename, applied as the client applies a workspace edit.
vim.api.nvim_buf_set_lines(0, 0, -1, false, {"GOTO Finish", ":Done", "GOTO Done"})
local function no_label()
  for _, d in ipairs(vim.diagnostic.get(0)) do
    if d.lnum == 0 and d.code == "VXR005" then return true end
  end
  return false
end
vim.wait(20000, no_label, 20)
local uri = vim.uri_from_bufnr(0)
local edits = io.open(os.getenv("VX_EDITS"), "w")
local fixes = vim.lsp.buf_request_sync(0, "textDocument/codeAction", {
  textDocument = {uri = uri},
  range = {start = {line = 0, character = 0}, ["end"] = {line = 0, character = 11}},
  context = {diagnostics = vim.lsp.diagnostic.get_line_diagnostics(0, 0)}}, 20000)
for _, answer in pairs(fixes or {}) do
  for _, action in ipairs(answer.result or {}) do edits:write("action ", action.title, "\n") end
  if answer.result and answer.result[1] then
    vim.lsp.util.apply_workspace_edit(answer.result[1].edit, "utf-16")
  end
end
vim.wait(20000, function() return not no_label() end, 20)
local renamed = vim.lsp.buf_request_sync(0, "textDocument/rename", {
  textDocument = {uri = uri}, position = {line = 2, character = 6}, newName = "Top"}, 20000)
for _, answer in pairs(renamed or {}) do
  if answer.result then vim.lsp.util.apply_workspace_edit(answer.result, "utf-16") end
end
for _, line in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, false)) do edits:write(line, "\n") end
edits:close()
vim.cmd("qa!")
)";
  const std::string command =
      "cd '" + dir.string() + "' && HOME='" + dir.string() + "' VX_DIR='" + dir.string() +
      "' VX_OUT='" + (dir / "out.txt").string() + "' VX_WORDS='" + (dir / "words.txt").string() +
      "' VX_EDITS='" + (dir / "edits.txt").string() + "' VX_SCRIPT='" + (dir / "job.ftp").string() +
      "' VX_VXLS='" VX_PROGRAM_FOLDER
      "/vxls' timeout 60 nvim --headless -u NONE -i NONE -c "
      "'luafile " +
      (dir / "client.lua").string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::vector<std::string> got;
  for (std::string line; std::getline(out, line);) got.push_back(line);
  std::sort(got.begin(), got.end());
  // Neovim counts lines and columns from 0: the third line, its first word two blanks in, an
  // error (1); the fourth, a warning (2).
  EXPECT_EQ(got,
            (std::vector<std::string>{"2:2 1 no command of the language begins this line",
                                      "3:0 2 ELSE without IF: the runner refuses the script"}));
  // Each completion keeps the case typed; SEND is there (its snippet's words), SENDEMAIL, which
  // the runner does not carry out, is not.
  std::ifstream words(dir / "words.txt");
  std::vector<std::string> completed;
  for (std::string line; std::getline(words, line);) completed.push_back(line);
  ASSERT_EQ(completed.size(), 3u);
  for (const std::string& line : completed) {
    const std::string typed = line.substr(0, line.find('\t'));
    std::vector<std::string> offered;
    std::istringstream list(line.substr(typed.size() + 1));
    for (std::string word; std::getline(list, word, '|');) offered.push_back(word);
    EXPECT_GT(offered.size(), 3u) << line;
    std::string send = typed == "se" ? "send " : typed == "SE" ? "SEND " : "Send ";
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const std::string& w) {
      return w.rfind(send, 0) == 0;
    })) << line;
    for (std::string word : offered) {
      EXPECT_EQ(word.rfind(typed, 0), 0u) << line;
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_NE(word.rfind("SENDEMAIL", 0), 0u) << line;
    }
  }
  // The fix adds the missing label at the end; the rename changes a label and its jump.
  std::ifstream edits(dir / "edits.txt");
  std::vector<std::string> edited;
  for (std::string line; std::getline(edits, line);) edited.push_back(line);
  EXPECT_EQ(edited, (std::vector<std::string>{"action Add the label :Finish at the end",
                                              "GOTO Finish", ":Top", "GOTO Top", ":Finish"}));
  fs::remove_all(dir);
}

TEST(NeovimClient, TheInstalledPluginStartsVxlsForScripts) {
  if (std::system("command -v nvim > /dev/null") != 0) GTEST_SKIP() << "no nvim";
  const fs::path dir = fs::temp_directory_path() / ("vx-nvim-site-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const std::string prefix = (dir / "prefix").string();
  ASSERT_EQ(
      std::system(
          ("cmake --install '" VX_BUILD_DIR "' --prefix '" + prefix + "' > /dev/null").c_str()),
      0);
  std::ofstream(dir / "job.ftp", std::ios::binary) << "connect\r\n; fine\r\n  bogus line\r\n";
  // What the user would see after a few seconds: the file type, the servers and the diagnostics.
  std::ofstream(dir / "report.lua") << R"(
local out = io.open(os.getenv("VX_OUT"), "w")
vim.wait(tonumber(os.getenv("VX_WAIT")), function() return #vim.diagnostic.get(0) > 0 end, 50)
out:write(vim.bo.filetype, " ", vim.bo.commentstring, "\n")
for _, client in pairs(vim.lsp.buf_get_clients(0)) do out:write("client ", client.name, "\n") end
for _, d in ipairs(vim.diagnostic.get(0)) do
  out:write(string.format("%d:%d %s\n", d.lnum, d.col, d.message))
end
out:close()
vim.cmd("qa!")
)";
  // HOME, the configuration and data folders are empty ones; the prefix stands for /usr.
  auto run = [&](const std::string& extra, const std::string& wait) {
    const std::string home = (dir / "home").string();
    const std::string command =
        "cd '" + dir.string() + "' && env -i HOME='" + home + "' XDG_CONFIG_HOME='" + home +
        "/.config' XDG_DATA_HOME='" + home + "/.local/share' XDG_DATA_DIRS='" + prefix +
        "/share' PATH='" + prefix + "/bin:/usr/bin:/bin' VX_WAIT=" + wait + " VX_OUT='" +
        (dir / "out.txt").string() + "' timeout 60 nvim --headless -i NONE " + extra +
        " job.ftp -c 'luafile " + (dir / "report.lua").string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir / "out.txt");
    std::vector<std::string> got;
    for (std::string line; std::getline(out, line);) got.push_back(line);
    return got;
  };
  EXPECT_EQ(run("", "20000"),
            (std::vector<std::string>{"vornexftp ; %s", "client vxls",
                                      "2:2 no command of the language begins this line"}));
  EXPECT_EQ(run("--cmd 'let g:vornex_no_lsp = 1'", "2000"),
            (std::vector<std::string>{"vornexftp ; %s"}));
  fs::remove_all(dir);
}
