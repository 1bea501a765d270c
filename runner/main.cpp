#include <cstdio>
#include <string>
#include <vector>

#include "runner/RunnerMain.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunnerMain(arguments, stdin, stdout, stderr);
}
