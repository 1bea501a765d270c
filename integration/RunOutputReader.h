#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One thing a run's standard output says, as the Runs panel shows it.
struct RunOutputItem {
  enum class Kind {
    Log,             // a line of the log
    StatementStart,  // `text`: "job.ftp:4  GET ..."
    StatementEnd,    // `text`: the line as the log has it; `outcome` ok, failed or skipped
    Progress,        // `name`, `bytes`, `total` (-1 unknown), `rate` (bytes a second)
    Prompt,          // `text`: the question
    End,             // `code`
    Text,            // a line of a runner without the stream
    PartialText,     // the start of a line still being written (an INPUT prompt waits so)
    Other,           // an event with nothing to show (the start, a kind added later)
  };
  Kind kind = Kind::Text;
  QString text;
  QString outcome;
  QString name;
  qint64 bytes = 0;
  qint64 total = -1;
  qint64 rate = 0;
  int code = 0;
};

// Whether the item is a line of the output (the others change the status, progress or prompt).
inline bool IsOutputLine(const RunOutputItem& item) {
  using Kind = RunOutputItem::Kind;
  return item.kind == Kind::Log || item.kind == Kind::Text || item.kind == Kind::StatementEnd;
}

// Reads the runner's standard output as it comes. With --log-format json it is a stream of
// JSON objects, one a line; a runner that writes text lines instead (an older one) is read as
// text in the scripts' code page, Windows-1252. Which it is, the first line tells.
//
// Any bytes at all may arrive (a program the script starts writes to the same output): a line
// that is no event of the stream, or whose fields have other types than the stream gives them,
// is read as far as it can be and never throws. A line longer than kMaxLineBytes keeps its first
// kMaxLineBytes bytes; the rest of it is dropped and the line says so at its end.
class RunOutputReader {
 public:
  static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

  // The items of the bytes that arrived, together with those before them.
  std::vector<RunOutputItem> Feed(const QByteArray& bytes);
  // The rest, when the output has ended.
  std::vector<RunOutputItem> Finish();

 private:
  enum class Mode { Unknown, Stream, Text };
  void Line(const QByteArray& line, std::vector<RunOutputItem>& out);
  static bool Event(const QByteArray& line, RunOutputItem& item);

  void Cut(std::vector<RunOutputItem>& out);

  QByteArray m_pending;
  bool m_cut = false;  // the line being read passed kMaxLineBytes: its rest is dropped
  Mode m_mode = Mode::Unknown;
};
