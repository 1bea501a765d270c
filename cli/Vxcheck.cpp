#include <cstdio>

#include "cli/VxcheckMain.h"

int main(int argc, char** argv) { return VxcheckMain(argc, argv, stdout, stderr); }
