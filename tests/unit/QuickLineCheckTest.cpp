#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "script/CheckScriptSyntax.h"
#include "script/CommandTable.h"
#include "script/KeywordLookup.h"
#include "script/QuickLineCheck.h"
#include "script/ScriptFile.h"
#include "std/TrimControl.h"

namespace {

// Lines that sit on the edges of what a glance may vouch for: blanks before and after keywords,
// control bytes where a terminator would be, bare keywords as prefixes, dial entries, bytes
// above 127, and plain good lines.
const std::vector<std::string> kShapes = {"SEND \"/remote/a.txt\" \"b\"",
                                          "send  x",
                                          "SEND ",
                                          "SEND",
                                          "SEND\t",
                                          "SEND \t",
                                          "SEND \tx",
                                          "\tGET x",
                                          "   GetIfNewer \"a\" \"b\"",
                                          "LOGOUT",
                                          "LOGOUT  ",
                                          "logout x",
                                          "HOST=\"ftp.example.com\"",
                                          "HOST =\"x\"",
                                          "HOST\x1dx",
                                          "HOST\x1d",
                                          "SEND\x08x",
                                          "DIALENTRY=\"Office\"",
                                          "DIALENTRY=\"Nowhere\"",
                                          "   ; a comment",
                                          ";",
                                          ":label",
                                          ":",
                                          "",
                                          "   ",
                                          "\t \x01",
                                          "bogus line",
                                          "CONNECTED",
                                          "SENDX y",
                                          "s\xe9nd x",
                                          "\xa0SEND x",
                                          "SEND(x",
                                          "IF (x)",
                                          std::string(40, 'A'),
                                          "SENDTREE \"a\" \"b\"",
                                          "=x",
                                          "(x",
                                          "\x7f",
                                          "PASSWORD=\"x\"",
                                          "WaitSeconds \"2\""};

const std::vector<std::string> kDialEntries = {"Office"};
// Each path of the batches; one the processor lacks runs the widest it has below it.
const BatchVectors kAllVectors[] = {BatchVectors::kAvx512, BatchVectors::kAvx2,
                                    BatchVectors::kPlain};
const std::vector<std::string> kNoDialEntries;

// The keyword at `index` of the table with an argument, as a script writes it.
std::string StatementText(std::size_t index, const std::string& argument) {
  std::string keyword(CommandTable[index % CommandTable.size()]);
  if (keyword == "DIALENTRY=") keyword = "DIALLOGINUSER=";
  if (keyword.back() != ' ' && keyword.back() != '=' && keyword.back() != '(') keyword += ' ';
  return keyword + argument;
}

// A text of `count` lines drawn from the shapes and from every keyword, each ended by LF, CR LF,
// or (when `loneCrs`) now and then a lone CR, with 64 bytes of room after it.
std::string RandomText(std::mt19937& random, std::size_t count, bool loneCrs) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // Mostly statements, so that a batch often holds one edge shape among good lines.
    if (random() % 400 == 0) {
      text += kShapes[random() % kShapes.size()];
    } else {
      text += std::string(random() % 3, ' ') + StatementText(random(), "\"x\"");
    }
    const std::size_t end = random() % 400;
    text += end == 0 && loneCrs ? "\r" : end < 150 ? "\r\n" : "\n";
  }
  return text;
}

// What CountSurelyGoodLines claims holds: the lines it vouches for end in an LF, are as many as
// it says, and are each good at a glance or a dial entry that names one of `names`; the unsure
// part ends in an LF or ends the text; the whole text is covered by repeated calls. Gives how
// many bytes it vouched for.
std::size_t CheckRuns(const std::string& padded, std::size_t size, BatchVectors vectors,
                      const std::vector<std::string>& names = {}) {
  std::size_t vouched = 0;
  for (std::size_t at = 0; at < size;) {
    const std::string_view rest(padded.data() + at, size - at);
    const SurelyGoodRun run = CountSurelyGoodLines(rest, padded.size() - at, vectors, names);
    EXPECT_GT(run.bytes + run.unsure, 0u);
    EXPECT_LE(run.bytes + run.unsure, rest.size());
    if (run.bytes > 0) {
      EXPECT_EQ(rest[run.bytes - 1], '\n');
      EXPECT_EQ(rest.substr(0, run.bytes).find('\0'), std::string_view::npos);
      const std::vector<std::string> lines = SplitScriptBytes(rest.substr(0, run.bytes));
      EXPECT_EQ(lines.size(), run.lines);
      for (const std::string& line : lines) {
        const bool dialEntry = MatchCommand(TrimControl(line)) == kDialEntryCommand;
        EXPECT_TRUE(dialEntry || LineSurelyGood(line, line.size())) << "vouched for: " << line;
        EXPECT_FALSE(CheckScriptLine(line, names).faulty) << "vouched for: " << line;
      }
    }
    if (run.bytes + run.unsure < rest.size()) {
      EXPECT_EQ(rest[run.bytes + run.unsure - 1], '\n');
    }
    vouched += run.bytes;
    at += run.bytes + run.unsure;
    if (::testing::Test::HasFailure()) break;
  }
  return vouched;
}

}  // namespace

TEST(CountSurelyGoodLines, VouchesOnlyForLinesGoodAtAGlance) {
  std::mt19937 random(7);
  std::size_t vouched = 0;
  std::size_t total = 0;
  for (BatchVectors vectors : kAllVectors) {
    for (bool loneCrs : {false, true}) {
      for (int round = 0; round < 20 && !HasFailure(); ++round) {
        std::string text = RandomText(random, 6000, loneCrs);
        const std::size_t size = text.size();
        text.append(64, 'E');
        vouched += CheckRuns(text, size, vectors, round % 2 == 0 ? kNoDialEntries : kDialEntries);
        total += size;
      }
    }
  }
  // The edge shapes are rare enough that many batches hold one among good lines.
  EXPECT_GT(vouched, total / 4);
}

// A text whose lines are all good at a glance is vouched for in batches, but for its last few
// thousand bytes; a faulty line, a dial entry of no given name, a lone CR or a NUL byte costs
// only its batch, and a dial entry of a given name costs none.
TEST(CountSurelyGoodLines, GoodTextPassesInBatchesAndAFaultCostsOneBatch) {
  std::string good;
  for (int i = 0; good.size() < 200000; ++i) {
    good +=
        std::string(i % 4, i % 8 < 4 ? ' ' : '\t') +
        StatementText(static_cast<std::size_t>(i), "\"/remote/file" + std::to_string(i) + "\"") +
        (i % 3 == 0 ? "\r\n" : "\n");
  }
  for (BatchVectors vectors : kAllVectors) {
    // A line longer than a batch is looked at on its own.
    const std::string longLine = "SEND \"" + std::string(9000, 'x') + "\"\n";
    const std::string office = "DIALENTRY=\"Office\"\n";
    for (const std::string& inserted :
         {std::string(), std::string("bogus\n"), office, std::string("\tdialEntry=Office \r\n"),
          std::string("DIALENTRY=\"Nowhere\"\n"), std::string("SEND x\rGET y\n"),
          std::string("SEND \"a\0b\"\n", 11), longLine}) {
      for (const std::vector<std::string>* names : {&kNoDialEntries, &kDialEntries}) {
        std::string text = good;
        // Dial entries throughout, as a script that dials sets one now and then.
        for (std::size_t at = 3000; names == &kDialEntries && at < text.size(); at += 5000) {
          text.insert(text.find('\n', at) + 1, office);
        }
        text.insert(text.find('\n', 100000) + 1, inserted);
        const std::size_t size = text.size();
        text.append(64, 'E');
        const std::size_t vouched = CheckRuns(text, size, vectors, *names);
        const bool named = names == &kDialEntries && inserted.find("Office") != std::string::npos;
        const std::size_t allowed = inserted.empty() || named ? 1 : 3;  // batches missed
        EXPECT_GE(vouched + allowed * 4096 + inserted.size() + 64, size)
            << static_cast<int>(vectors) << " " << names->size() << " " << inserted.substr(0, 20);
      }
    }
  }
}

// A batch remembers the dial entry it found good, so that the same line again costs no check; a
// dial entry that differs from it by a byte, before or after it in the batch, is still checked.
TEST(CountSurelyGoodLines, ADialEntryFoundGoodVouchesOnlyForTheSameLine) {
  const std::string office = "DIALENTRY=\"Office\"";
  for (const std::string bad : {"DIALENTRY=\"Offices\"", "DIALENTRY=\"Offic\"",
                                "DIALENTRY=\"Office\" \"x\"", "DIALENTRY=\"Offi e\""}) {
    ASSERT_TRUE(CheckScriptLine(bad, kDialEntries).faulty) << bad;
    for (BatchVectors vectors : kAllVectors) {
      for (const bool badFirst : {false, true}) {
        std::string text;
        for (std::size_t i = 0; text.size() < 20000; ++i) {
          const bool dial = i % 60 == 7;  // a few in each batch
          text += (dial ? (badFirst && i == 307 ? bad : office) : StatementText(i, "\"x\"")) +
                  (i % 2 == 0 ? "\n" : "\r\n");
          if (!badFirst && i == 307) text += bad + "\n";
        }
        const std::size_t size = text.size();
        text.append(64, 'E');
        const std::size_t vouched = CheckRuns(text, size, vectors, kDialEntries);
        // Only the bad line's batch and the last one are missed.
        EXPECT_LT(vouched, size - bad.size());
        EXPECT_GE(vouched + 2 * kSurelyGoodBatch + bad.size(), size) << bad;
      }
    }
  }
}

// A word that the keyword hash sends to the slot of a bare keyword that it only begins with
// ("CONNECT" of "CONNECTXQ") matches the keyword's bytes; it must still not pass for it.
TEST(CountSurelyGoodLines, AWordIsNotTakenForAKeywordItOnlyBeginsWith) {
  std::vector<std::string> words;
  for (std::size_t k = 0; k < CommandTable.size(); ++k) {
    const std::string keyword(CommandTable[k]);
    const char last = keyword.back();
    if (last == ' ' || last == '=' || last == '(') continue;
    for (int suffix = 0; suffix < 26 * 26 * 26 && keyword.size() + 3 <= 24; ++suffix) {
      std::string word = keyword + char('A' + suffix % 26) + char('A' + suffix / 26 % 26) +
                         char('A' + suffix / 676);
      uint64_t first8 = 0;
      for (std::size_t i = 0; i < 8 && i < word.size(); ++i) {
        first8 |= uint64_t{static_cast<uint8_t>(word[i] | 0x20)} << (8 * i);
      }
      if (keyword_lookup::kKeywords.Candidate(first8, word.size()) == k + 1) {
        words.push_back(word);
        break;
      }
    }
  }
  ASSERT_FALSE(words.empty());
  for (BatchVectors vectors : kAllVectors) {
    std::string text;
    for (std::size_t i = 0; text.size() < 100000; ++i) {
      text += (i % 300 == 150 ? words[i / 300 % words.size()] : StatementText(i, "\"x\"")) + "\n";
    }
    const std::size_t size = text.size();
    text.append(64, 'E');
    CheckRuns(text, size, vectors);
  }
}

// Each edge shape at every place a 64-byte block may cut it (its start at each byte of a block),
// and where a batch of 4096 bytes ends: a statement whose word or terminator lies across a block
// or batch edge is judged as any other, and a batch holding a line the glance does not find good
// is never vouched for.
TEST(CountSurelyGoodLines, LinesAcrossBlockAndBatchEdgesAreJudgedAlike) {
  const std::string filler = "GET \"x\"\n";
  for (BatchVectors vectors : kAllVectors) {
    for (const std::string& shape : kShapes) {
      for (std::size_t start : {std::size_t{0}, std::size_t{4096 - 64}}) {
        for (std::size_t offset = 0; offset < 64 && !HasFailure(); ++offset) {
          // Filler lines of 8 bytes, then blanks, put the shape's start at start + offset.
          std::string text;
          while (text.size() + filler.size() <= start + offset) text += filler;
          text.append(start + offset - text.size() - (offset % 8 == 0 ? 0 : 1), ' ');
          if (offset % 8 != 0) text += '\n';
          ASSERT_EQ(text.size(), start + offset);
          text += shape + "\n";
          while (text.size() < 2 * 4096 + 100) text += filler;
          const std::size_t size = text.size();
          text.append(64, 'E');
          const std::size_t vouched = CheckRuns(text, size, vectors, kDialEntries);
          const bool good = LineSurelyGood(shape, shape.size());
          const bool dialEntry = MatchCommand(TrimControl(shape)) == kDialEntryCommand &&
                                 !CheckScriptLine(shape, kDialEntries).faulty;
          // A shape the glance finds bad, or a dial entry of no given name, costs its batch.
          if (!good && !dialEntry) {
            EXPECT_LE(vouched, size - 4096 + 64)
                << static_cast<int>(vectors) << " " << offset << " " << shape;
          }
        }
      }
    }
  }
}
