#include <gtest/gtest.h>

#include "std/StripQuotes.h"

TEST(StripQuotes, TrimsThenRemovesOneQuoteAtEachEnd) {
  const std::pair<const char*, const char*> cases[] = {{"  \"Office\"  ", "Office"},
                                                       {"\"\"Office\"\"", "\"Office\""},
                                                       {"\"Office", "Office"},
                                                       {"Office\"", "Office"},
                                                       {"\"", ""},
                                                       {"", ""},
                                                       {" \" a b \" ", " a b "},
                                                       {"\t\"x\"\r", "x"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(StripQuotes(in), out) << in;
}
