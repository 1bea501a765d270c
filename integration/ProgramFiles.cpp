#include "integration/ProgramFiles.h"

namespace {

constexpr const char* kProgramFiles[] = {"Vornex",     "Vxcheck",      "Vxexec.exe",
                                         "Vxstub.bin", "Vxsolo.bin",   "Vxhelp.html",
                                         "Vxbusy.avi", "lightng2.Avi", "vxls"};

}  // namespace

bool IsProgramFile(const QString& fileName) {
  for (const char* name : kProgramFiles) {
    if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}
