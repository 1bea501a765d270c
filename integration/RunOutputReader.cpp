#include "integration/RunOutputReader.h"

#include <QFileInfo>
#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "std/CodePage1252.h"

using nlohmann::json;

namespace {

QString Utf8(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

// A whole number within [0, 2^53], as sizes, rates and line numbers are; otherwise `otherwise`.
qint64 Number(const json& object, const char* key, qint64 otherwise) {
  constexpr qint64 kLargest = qint64{1} << 53;
  const auto it = object.find(key);
  if (it == object.end()) return otherwise;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(kLargest) ? static_cast<qint64>(value) : otherwise;
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    return value >= 0 && value <= kLargest ? value : otherwise;
  }
  return otherwise;
}

// The exit code: any whole number that fits an int (a negative one too); otherwise `otherwise`.
int Code(const json& object, const char* key, int otherwise) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return otherwise;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(value) : otherwise;
  }
  const auto value = it->get<std::int64_t>();
  return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : otherwise;
}

// "05:32:32" of "2026-12-25T05:32:32".
QString ClockOf(const json& object) { return Utf8(object, "time").mid(11); }

QString Cp1252Text(const QByteArray& bytes) {
  const std::u16string text = Cp1252Decode(std::string_view(bytes.constData(), bytes.size()));
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool RunOutputReader::Event(const QByteArray& line, RunOutputItem& item) {
  const json object = json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
  if (!object.is_object() || !object.contains("event")) return false;
  // Any value of any type may arrive: what is not the expected type counts as missing.
  const QString eventName = Utf8(object, "event");
  const std::string event = eventName.toStdString();
  using Kind = RunOutputItem::Kind;
  const QString where = QFileInfo(Utf8(object, "file")).fileName() + QLatin1Char(':') +
                        QString::number(Number(object, "line", 0));
  if (event == "log") {
    item.kind = Kind::Log;
    item.text = Utf8(object, "text");
  } else if (event == "statement-start") {
    item.kind = Kind::StatementStart;
    item.text = where + QStringLiteral("  ") + Utf8(object, "statement");
  } else if (event == "statement-end") {
    item.kind = Kind::StatementEnd;
    item.outcome = Utf8(object, "outcome");
    const QString message = Utf8(object, "message");
    // A stopped statement's message reads on from "STOPPED" ("by SIGTERM: ..."), as the log's
    // line does.
    const bool stopped = item.outcome == QLatin1String("stopped");
    item.text = ClockOf(object) + QStringLiteral("  ") + where + QStringLiteral("  ") +
                Utf8(object, "statement") +
                (stopped                                   ? QStringLiteral("  -> STOPPED")
                 : item.outcome == QLatin1String("failed") ? QStringLiteral("  -> FAILED")
                                                           : QStringLiteral("  -> OK")) +
                (message.isEmpty() ? QString()
                 : stopped         ? QStringLiteral(" ") + message
                                   : QStringLiteral(": ") + message);
  } else if (event == "progress") {
    item.kind = Kind::Progress;
    item.name = QFileInfo(Utf8(object, "local")).fileName();
    item.bytes = Number(object, "bytes", 0);
    item.total = Number(object, "total", -1);
    item.rate = Number(object, "rate", 0);
  } else if (event == "prompt") {
    item.kind = Kind::Prompt;
    item.text = Utf8(object, "question");
  } else if (event == "end") {
    item.kind = Kind::End;
    item.code = Code(object, "code", -1);
  } else {
    item.kind = Kind::Other;  // the start, or a kind this editor does not know yet
  }
  return true;
}

void RunOutputReader::Line(const QByteArray& line, std::vector<RunOutputItem>& out) {
  RunOutputItem item;
  if (m_mode != Mode::Text && Event(line, item)) {
    m_mode = Mode::Stream;
    out.push_back(std::move(item));
    return;
  }
  if (m_mode == Mode::Unknown && !line.trimmed().startsWith('{')) m_mode = Mode::Text;
  item.kind = RunOutputItem::Kind::Text;
  item.text = Cp1252Text(line);
  out.push_back(std::move(item));
}

void RunOutputReader::Cut(std::vector<RunOutputItem>& out) {
  // What is kept of an overlong line, as text: a cut event is no event any more.
  RunOutputItem item;
  item.kind = RunOutputItem::Kind::Text;
  item.text = Cp1252Text(m_pending) +
              QStringLiteral(" [line cut: longer than %1 MB]").arg(kMaxLineBytes / (1024 * 1024));
  out.push_back(std::move(item));
}

std::vector<RunOutputItem> RunOutputReader::Feed(const QByteArray& bytes) {
  std::vector<RunOutputItem> out;
  qsizetype from = 0;
  while (from < bytes.size()) {
    const qsizetype end = bytes.indexOf('\n', from);
    const qsizetype stop = end < 0 ? bytes.size() : end;
    // Only what fits under the cap joins the line; the rest of an overlong line is dropped.
    if (!m_cut) {
      const qsizetype room = kMaxLineBytes - m_pending.size();
      m_pending.append(bytes.constData() + from, std::min(stop - from, room));
      if (stop - from > room) m_cut = true;
    }
    if (end < 0) break;
    from = end + 1;
    if (m_cut) {
      Cut(out);
    } else {
      if (m_pending.endsWith('\r')) m_pending.chop(1);
      Line(m_pending, out);
    }
    m_pending.truncate(0);  // keeping its room for the next line
    m_cut = false;
  }
  // A text line still being written shows at once; the stream writes whole lines only.
  if (!m_pending.isEmpty() && !m_cut && m_mode != Mode::Stream && !m_pending.startsWith('{')) {
    RunOutputItem partial;
    partial.kind = RunOutputItem::Kind::PartialText;
    partial.text = Cp1252Text(m_pending);
    out.push_back(std::move(partial));
  }
  return out;
}

std::vector<RunOutputItem> RunOutputReader::Finish() {
  std::vector<RunOutputItem> out;
  if (m_cut) {
    Cut(out);
  } else if (!m_pending.isEmpty()) {
    Line(m_pending, out);
  }
  m_pending.clear();
  m_cut = false;
  return out;
}
