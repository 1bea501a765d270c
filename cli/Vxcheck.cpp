#include <clocale>
#include <cstdio>

#include "cli/VxcheckMain.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // --dial-entry names come in the locale's encoding
  return VxcheckMain(argc, argv, stdout, stderr);
}
