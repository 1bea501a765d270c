// vxls with a real client: Neovim's built-in LSP client, headless, opens a faulty script and
// gets the diagnostics for the right lines and columns: an error, and a warning of what the
// runner refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(NeovimClient, GetsTheDiagnosticsOfTheFaultyLines) {
  if (std::system("command -v nvim > /dev/null") != 0) GTEST_SKIP() << "no nvim";
  const fs::path dir = fs::temp_directory_path() / ("vx-nvim-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "job.ftp", std::ios::binary)
      << "connect\r\n; fine\r\n  bogus line\r\nELSE\r\n";
  std::ofstream(dir / "client.lua") << R"(
local out = io.open(os.getenv("VX_OUT"), "w")
vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("VX_SCRIPT")))
local id = vim.lsp.start_client({cmd = {os.getenv("VX_VXLS")}, name = "vxls",
                                 root_dir = os.getenv("VX_DIR")})
vim.lsp.buf_attach_client(0, id)
vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
for _, d in ipairs(vim.diagnostic.get(0)) do
  out:write(string.format("%d:%d %d %s\n", d.lnum, d.col, d.severity, d.message))
end
out:close()
vim.cmd("qa!")
)";
  const std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() + "' VX_DIR='" +
                              dir.string() + "' VX_OUT='" + (dir / "out.txt").string() +
                              "' VX_SCRIPT='" + (dir / "job.ftp").string() +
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
  fs::remove_all(dir);
}
