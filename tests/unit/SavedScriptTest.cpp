#include <gtest/gtest.h>

#include "editor/SavedScript.h"

TEST(SavedScript, APathNamesAFileWhenSomethingIsLeftAfterTrimmingBlanksAndControls) {
  const struct {
    const char16_t* path;
    bool saved;
  } cases[] = {
      {u"", false},
      {u" \t ", false},
      {u"\x01\x1F\r\n", false},
      {u"/home/u/Scripts/a.ftp", true},
      {u"  a  ", true},
      {u"\u00A0", true},  // a no-break space is no control character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSavedScriptPath(QString::fromUtf16(c.path)), c.saved)
        << QString::fromUtf16(c.path).toStdString();
  }
}
