#include <gtest/gtest.h>

#include "std/FileNamePart.h"
#include "std/ReplaceAll.h"

TEST(FileNamePart, TakesTheTextAfterTheLastSeparator) {
  EXPECT_EQ(FileNamePart("c:\\data\\a.txt"), "a.txt");
  EXPECT_EQ(FileNamePart("c:a.txt"), "a.txt");
  EXPECT_EQ(FileNamePart("/home/u/a.txt"), "a.txt");
  EXPECT_EQ(FileNamePart("a.txt"), "a.txt");
  EXPECT_EQ(FileNamePart("c:\\data\\"), "");
  EXPECT_EQ(FileNamePart(""), "");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRegardToCase) {
  EXPECT_EQ(ReplaceAll("/pub/in/a", "/", "\\"), "\\pub\\in\\a");
  EXPECT_EQ(ReplaceAll("aXbxc", "x", "--"), "a--b--c");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
}
