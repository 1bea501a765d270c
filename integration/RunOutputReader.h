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

// Reads the runner's standard output as it comes. With --log-format json it is a stream of
// JSON objects, one a line; a runner that writes text lines instead (an older one) is read as
// text in the scripts' code page, Windows-1252. Which it is, the first line tells.
class RunOutputReader {
 public:
  // The items of the bytes that arrived, together with those before them.
  std::vector<RunOutputItem> Feed(const QByteArray& bytes);
  // The rest, when the output has ended.
  std::vector<RunOutputItem> Finish();

 private:
  enum class Mode { Unknown, Stream, Text };
  void Line(const QByteArray& line, std::vector<RunOutputItem>& out);
  static bool Event(const QByteArray& line, RunOutputItem& item);

  QByteArray m_pending;
  Mode m_mode = Mode::Unknown;
};
