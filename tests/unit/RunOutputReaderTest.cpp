/*
 * Feeds the output of a run to a RunOutputReader in pieces of a chosen size and checks the items
 * that come back. A line that holds a JSON event becomes an item of that event's kind, and other
 * lines become text. Most of the input is bad on purpose: fields of the wrong type or range, very
 * deep nesting, broken JSON, bytes that are not UTF-8, and lines beyond the length cap. Where a
 * start event is put first it is item 0, so the lines under test count from item 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/RunOutputReader.h"

namespace {

using Kind = RunOutputItem::Kind;

// The pieces are cut by size alone, so one may end in the middle of a line. The items must come
// out the same however the bytes are split.
std::vector<RunOutputItem> ReadAll(const QByteArray& bytes, qsizetype piece) {
  RunOutputReader reader;
  std::vector<RunOutputItem> items;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    for (RunOutputItem& item : reader.Feed(bytes.mid(at, piece))) {
      // Text of an unfinished line depends on where the pieces were cut, so it is left out to keep
      // the results comparable.
      if (item.kind != Kind::PartialText) items.push_back(std::move(item));
    }
  }
  // The output need not end with a line break; what the reader still holds comes out here, after
  // the last Feed.
  for (RunOutputItem& item : reader.Finish()) items.push_back(std::move(item));
  return items;
}

const QByteArray kStart = R"({"event":"start","version":1})"
                          "\n";

}  // namespace

TEST(RunOutputReaderTest, FieldsOfOtherTypesOrRangesCountAsMissing) {
  struct Case {
    const char* line;
    Kind kind;
    const char* text;
    // A missing field reads as 0 for bytes and rate and as -1 for the total. The code is 0, except
    // in an end event, where a missing one is -1.
    qint64 bytes, total, rate;
    int code;
  };
  const Case cases[] = {
      {R"({"event":1})", Kind::Other, "", 0, -1, 0, 0},
      {R"({"event":null})", Kind::Other, "", 0, -1, 0, 0},
      {R"({"event":[]})", Kind::Other, "", 0, -1, 0, 0},
      {R"({"event":{"a":2}})", Kind::Other, "", 0, -1, 0, 0},
      {R"({"event":"log","text":5})", Kind::Log, "", 0, -1, 0, 0},
      {R"({"event":"log","text":["a"]})", Kind::Log, "", 0, -1, 0, 0},
      {R"({"event":"prompt","question":{}})", Kind::Prompt, "", 0, -1, 0, 0},
      {R"({"event":"progress","bytes":"x","total":1e300,"rate":-5})", Kind::Progress, "", 0, -1, 0,
       0},
      {R"({"event":"progress","bytes":18446744073709551615,"total":-9223372036854775808})",
       Kind::Progress, "", 0, -1, 0, 0},
      {R"({"event":"progress","bytes":7,"total":9,"rate":3,"local":"/a/b.txt"})", Kind::Progress,
       "", 7, 9, 3, 0},
      {R"({"event":"end","code":4294967297})", Kind::End, "", 0, -1, 0, -1},
      {R"({"event":"end","code":-2})", Kind::End, "", 0, -1, 0, -2},
      {R"({"event":"end","code":"0"})", Kind::End, "", 0, -1, 0, -1},
      {R"({"event":"statement-end","line":"x","file":7,"statement":null,"outcome":1})",
       Kind::StatementEnd, "  :0    -> OK", 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<RunOutputItem> items = ReadAll(kStart + c.line + "\n", 1 << 20);
    ASSERT_EQ(items.size(), 2u);
    const RunOutputItem& item = items[1];
    EXPECT_EQ(item.kind, c.kind);
    EXPECT_EQ(item.text.toStdString(), c.text);
    EXPECT_EQ(item.bytes, c.bytes);
    EXPECT_EQ(item.total, c.total);
    EXPECT_EQ(item.rate, c.rate);
    EXPECT_EQ(item.code, c.code);
  }
}

TEST(RunOutputReaderTest, NestingBrokenJsonAndBadUtf8AreShownAsText) {
  // Nesting of 100,000 levels could use up the stack of a parser that calls itself for each level.
  // Alone it is no event and stays text; in a field that the event does not use, it must not cost
  // the log line its text.
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  const QByteArray deepObject = "{\"event\":\"log\",\"x\":" + deep + ",\"text\":\"deep\"}";
  const QByteArray bytes = kStart + deep + "\n" + deepObject + "\n" + "{\"event\":\"log\"\n" +
                           "{\"event\":\"log\",\"text\":\"\xff\xfe\"}\n" +
                           "{\"event\":\"log\",\"text\":\"after\"}\n";
  const std::vector<RunOutputItem> items = ReadAll(bytes, 4096);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].kind, Kind::Text);
  EXPECT_EQ(items[2].kind, Kind::Log);
  EXPECT_EQ(items[2].text, QStringLiteral("deep"));
  EXPECT_EQ(items[3].kind, Kind::Text);  // no whole object: the line as it came
  EXPECT_EQ(items[3].text, QStringLiteral("{\"event\":\"log\""));
  EXPECT_EQ(items[4].kind, Kind::Text);  // not UTF-8: no event, its bytes in the code page
  EXPECT_TRUE(items[4].text.contains(QStringLiteral("\u00ff\u00fe")));
  EXPECT_EQ(items[5].text, QStringLiteral("after"));
}

TEST(RunOutputReaderTest, AnOverlongLineIsCutAndTheNextOneIsRead) {
  const qsizetype cap = RunOutputReader::kMaxLineBytes;
  // With 1000 bytes a long line spreads over many pieces, with cap + 7 it passes the cap inside
  // one piece, and with the largest size the whole first long line arrives at once.
  for (const qsizetype piece : {qsizetype{1000}, qsizetype{cap + 7}, qsizetype{3 * cap + 100}}) {
    SCOPED_TRACE(piece);
    const QByteArray bytes = kStart + "{\"event\":\"log\",\"text\":\"" + QByteArray(3 * cap, 'a') +
                             "\"}\n" + "{\"event\":\"log\",\"text\":\"next\"}\n" +
                             QByteArray(cap + 1, 'b');  // cut at the end of the output too
    const std::vector<RunOutputItem> items = ReadAll(bytes, piece);
    ASSERT_EQ(items.size(), 4u);
    for (const size_t cut : {size_t{1}, size_t{3}}) {
      EXPECT_EQ(items[cut].kind, Kind::Text);
      EXPECT_TRUE(items[cut].text.endsWith(QStringLiteral(" [line cut: longer than 1 MB]")));
      // Exactly the first `cap` bytes are kept and the mark is added to them. The text is ASCII,
      // so bytes and characters count the same.
      EXPECT_EQ(items[cut].text.size(),
                cap + QStringLiteral(" [line cut: longer than 1 MB]").size());
    }
    EXPECT_EQ(items[2].kind, Kind::Log);
    EXPECT_EQ(items[2].text, QStringLiteral("next"));
  }
  // A line of exactly the cap is whole.
  const std::vector<RunOutputItem> exact = ReadAll(QByteArray(cap, 'c') + "\nd\n", 999);
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].text.size(), cap);
  EXPECT_EQ(exact[1].text, QStringLiteral("d"));
}
