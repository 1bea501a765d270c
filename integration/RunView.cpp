#include "integration/RunView.h"

#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "integration/RunOutputPipe.h"
#include "integration/RunnerContract.h"
#include "platform/DocumentWindow.h"
#include "platform/ReadableColour.h"
#include "script/ExitCodes.h"

namespace {

// Keeps the process object of a run that the editor leaves running as it closes. A QProcess's
// destructor would end its process, so the object outlives every window and is never destroyed;
// the list is never destroyed either, so that it stays the objects' owner until the process ends.
void KeepRunning(QProcess* process, RunOutputPipe* output) {
  static auto* const kept = new std::vector<QObject*>;
  process->setParent(nullptr);
  kept->push_back(process);
  // The run's output is still read, and thrown away, so that the runner never waits to write it.
  output->Discard();
  output->setParent(nullptr);
  kept->push_back(output);
}

}  // namespace

QString ExitCodeMeaning(int code) { return QString::fromLatin1(ExitCodeText(code)); }

namespace {

// A progress bar that shows its text as it is: QProgressBar's own reads "%p", "%v" and "%m" in
// it, and a file name may hold them.
class PlainProgressBar : public QProgressBar {
 public:
  void SetPlainText(const QString& text) {
    m_text = text;
    update();
  }
  QString text() const override { return m_text; }

 private:
  QString m_text;
};

}  // namespace

RunView::RunView(Platform& platform, Prompter& prompter, QString runner, QString script,
                 QWidget* parent)
    : QWidget(parent),
      m_platform(platform),
      m_prompter(prompter),
      m_runner(std::move(runner)),
      m_script(std::move(script)) {
  setObjectName(QStringLiteral("RunView"));
  m_title = QFileInfo(m_script).fileName() + QLatin1Char(' ') +
            QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
  m_output = new QPlainTextEdit;
  m_output->setObjectName(QStringLiteral("RunOutput"));
  m_output->setAccessibleName(QStringLiteral("Output of the run"));
  m_output->setReadOnly(true);
  m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_output->setFont(QFont(QStringLiteral("Monospace")));
  m_output->setMaximumBlockCount(kMaxLines);
  m_output->setUndoRedoEnabled(false);  // read-only: an undo history would only grow
  ChooseToneFormats();
  m_progress = new PlainProgressBar;
  m_progress->setObjectName(QStringLiteral("RunProgress"));
  m_progress->setTextVisible(true);
  m_progress->hide();
  m_trimmed =
      new QLabel(QStringLiteral("Only the last %L1 lines are shown here; Open log has them all.")
                     .arg(kMaxLines));
  m_trimmed->setObjectName(QStringLiteral("RunTrimmed"));
  m_trimmed->setTextFormat(Qt::PlainText);
  m_trimmed->hide();
  m_status = new QLabel(QStringLiteral("Running..."));
  m_status->setObjectName(QStringLiteral("RunStatus"));
  // It shows the statement being run and the runner's errors: text, never markup.
  m_status->setTextFormat(Qt::PlainText);
  m_stop = new QPushButton(QStringLiteral("&Stop"));
  m_stop->setObjectName(QStringLiteral("RunStop"));
  m_input = new QLineEdit;
  m_input->setObjectName(QStringLiteral("RunInput"));
  m_input->setAccessibleName(QStringLiteral("Answer to the script's question"));
  m_input->setPlaceholderText(QStringLiteral("Input for the script; Enter sends it"));
  m_openLog = new QPushButton(QStringLiteral("Open &log"));
  m_openLog->setObjectName(QStringLiteral("RunOpenLog"));
  connect(m_stop, &QPushButton::clicked, this, &RunView::Stop);
  connect(m_input, &QLineEdit::returnPressed, this, &RunView::SendInput);
  connect(m_openLog, &QPushButton::clicked, this, &RunView::OpenLog);

  auto* row = new QHBoxLayout;
  row->addWidget(m_status, 1);
  row->addWidget(m_input, 2);
  row->addWidget(m_stop);
  row->addWidget(m_openLog);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_trimmed);
  layout->addWidget(m_output, 1);
  layout->addWidget(m_progress);
  layout->addLayout(row);

  m_process = new QProcess(this);
  m_process->setProgram(m_runner);
  // The run's events on standard output, its text in the log file.
  m_process->setArguments(WatchedRunArguments(m_script));
  m_process->setWorkingDirectory(QFileInfo(m_script).absolutePath());
  // The standard output goes to the pipe that a thread of its own reads.
  m_pipe = new RunOutputPipe(kMaxLines, this);
  m_process->setStandardOutputFile(QProcess::nullDevice());
  // A group of its own, so that Stop reaches whatever the script started too.
  m_process->setChildProcessModifier([output = m_pipe->WriteEnd()] {
    ::setpgid(0, 0);
    if (output >= 0) ::dup2(output, STDOUT_FILENO);
  });
  m_batchTimer.setSingleShot(true);
  connect(&m_batchTimer, &QTimer::timeout, this, &RunView::ShowArrived);
  connect(m_pipe, &RunOutputPipe::itemsArrived, this, &RunView::OutputArrived);
  connect(m_process, &QProcess::readyReadStandardError, this, &RunView::ReadErrors);
  connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    Finished(code, status == QProcess::CrashExit);
  });
}

RunView::~RunView() {
  // The view is going: its process must not report to it any more, even as it ends now.
  m_process->disconnect(this);
  m_pipe->disconnect(this);
  if (m_released) {
    KeepRunning(m_process, m_pipe);  // without their destructors, which would end the run
    return;
  }
  Stop();  // the whole group; QProcess's own destructor ends the runner itself
}

bool RunView::Start() {
  if (m_pipe->WriteEnd() < 0) {
    m_status->setText(QStringLiteral("Not started: no pipe for its output"));
    m_stop->setEnabled(false);
    return false;
  }
  m_process->start();
  if (!m_process->waitForStarted(10000)) {
    m_status->setText(QStringLiteral("Not started: ") + m_process->errorString());
    m_stop->setEnabled(false);
    return false;
  }
  m_pipe->Start();
  m_sinceBatch.start();
  return true;
}

bool RunView::IsRunning() const { return m_process->state() != QProcess::NotRunning; }

void RunView::Stop() {
  if (!IsRunning()) return;
  const auto pid = static_cast<pid_t>(m_process->processId());
  if (pid > 0) ::kill(-pid, SIGTERM);
  QTimer::singleShot(3000, m_process, [this, pid] {
    if (IsRunning() && pid > 0) ::kill(-pid, SIGKILL);
  });
}

void RunView::Release() { m_released = true; }

QString RunView::Output() const { return m_output->toPlainText(); }
QString RunView::StatusText() const { return m_status->text(); }

void RunView::OutputArrived() {
  if (m_batchTimer.isActive()) return;  // a batch is due already
  const qint64 since = m_sinceBatch.isValid() ? m_sinceBatch.elapsed() : kBatchMs;
  if (since >= kBatchMs) {
    ShowArrived();
  } else {
    m_batchTimer.start(static_cast<int>(kBatchMs - since));
  }
}

void RunView::ShowArrived() {
  qsizetype dropped = 0;
  const std::vector<RunOutputItem> items = m_pipe->Take(dropped);
  ShowBatch(items, dropped);
  m_sinceBatch.start();
}

void RunView::ShowBatch(const std::vector<RunOutputItem>& items, qsizetype dropped) {
  if (items.empty() && dropped == 0) return;
  using Kind = RunOutputItem::Kind;
  m_lines += dropped;
  // Lines that would fall off the top at once are counted, not shown.
  qsizetype skip = std::count_if(items.begin(), items.end(), IsOutputLine) - kMaxLines;
  QScrollBar* scroll = m_output->verticalScrollBar();
  const bool following = scroll->value() >= scroll->maximum();
  QTextCursor edit(m_output->document());
  edit.beginEditBlock();  // one relayout for the batch
  // Neighbouring lines of one tone go in as one text.
  QString run;
  Tone runTone = Tone::Plain;
  bool haveRun = false;
  auto endRun = [&] {
    if (haveRun) AppendLine(run, runTone);
    haveRun = false;
    run.clear();
  };
  QString status;
  for (size_t i = 0; i < items.size(); ++i) {
    const RunOutputItem& item = items[i];
    if (IsOutputLine(item)) {
      Tone tone = Tone::Plain;
      if (item.kind == Kind::StatementEnd) {
        m_progress->hide();
        // A statement a stop cut short did not do its work: it shows as a failure does.
        tone = item.outcome == QLatin1String("failed") || item.outcome == QLatin1String("stopped")
                   ? Tone::Failed
               : item.outcome == QLatin1String("skipped") ? Tone::Skipped
                                                          : Tone::Ok;
      }
      if (skip > 0) {
        --skip;
        ++m_lines;
        continue;
      }
      if (haveRun && tone == runTone) {
        run += QLatin1Char('\n');
        run += item.text;
      } else {
        endRun();
        run = item.text;
        runTone = tone;
        haveRun = true;
      }
      continue;
    }
    switch (item.kind) {
      case Kind::StatementStart:
        status = QStringLiteral("Running ") + item.text;  // the last one of the batch shows
        break;
      case Kind::Progress:
        if (i + 1 == items.size() || items[i + 1].kind != Kind::Progress) ShowProgress(item);
        break;
      case Kind::Prompt:
      case Kind::PartialText:
        endRun();
        Show(item);
        break;
      default:
        break;
    }
  }
  endRun();
  edit.endEditBlock();
  if (m_lines > kMaxLines) m_trimmed->show();
  if (!status.isEmpty()) m_status->setText(status);
  if (following) scroll->setValue(scroll->maximum());
}

void RunView::ReadErrors() {
  // What the runner says on standard error (bad usage, a log it cannot write) is text.
  const QString text = QString::fromLocal8Bit(m_process->readAllStandardError());
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    AppendLine(line, Tone::Failed);
  }
}

void RunView::Show(const RunOutputItem& item) {
  using Kind = RunOutputItem::Kind;
  switch (item.kind) {
    case Kind::Log:
    case Kind::Text:
      AppendLine(item.text);
      break;
    case Kind::StatementStart:
      m_status->setText(QStringLiteral("Running ") + item.text);
      break;
    case Kind::StatementEnd:
      m_progress->hide();
      // A statement a stop cut short did not do its work: it shows as a failure does.
      AppendLine(item.text,
                 item.outcome == QLatin1String("failed") || item.outcome == QLatin1String("stopped")
                     ? Tone::Failed
                 : item.outcome == QLatin1String("skipped") ? Tone::Skipped
                                                            : Tone::Ok);
      break;
    case Kind::Progress:
      ShowProgress(item);
      break;
    case Kind::Prompt:
      AppendLine(item.text.isEmpty() ? QStringLiteral("?") : item.text);
      m_input->setPlaceholderText(QStringLiteral("Answer: ") + item.text);
      m_input->setFocus(Qt::OtherFocusReason);
      emit prompted();
      break;
    case Kind::End:
    case Kind::Other:
      break;
    case Kind::PartialText:
      ShowPartial(item.text);
      break;
  }
}

void RunView::ShowProgress(const RunOutputItem& item) {
  auto bytes = [](double n) {
    static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    for (; n >= 1024 && unit < 4; ++unit) n /= 1024;
    return QString::number(n, 'f', unit == 0 ? 0 : 1) + QLatin1Char(' ') +
           QLatin1String(kUnits[unit]);
  };
  QString text = item.name + QStringLiteral("  ") + bytes(static_cast<double>(item.bytes));
  if (item.total >= 0) {
    m_progress->setRange(0, 1000);
    m_progress->setValue(item.total > 0 ? static_cast<int>(item.bytes * 1000 / item.total) : 1000);
    text += QStringLiteral(" of ") + bytes(static_cast<double>(item.total));
  } else {
    m_progress->setRange(0, 0);  // no end known: a busy bar
  }
  text += QStringLiteral("  ") + bytes(static_cast<double>(item.rate)) + QStringLiteral("/s");
  if (item.total > item.bytes && item.rate > 0) {
    const qint64 left = (item.total - item.bytes) / item.rate;
    text += QStringLiteral("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
  }
  static_cast<PlainProgressBar*>(m_progress)->SetPlainText(text);
  m_progress->show();
}

void RunView::DropPartial() {
  if (!m_partialShown) return;
  QTextCursor last(m_output->document()->lastBlock());
  last.select(QTextCursor::BlockUnderCursor);
  last.removeSelectedText();
  m_partialShown = false;
  --m_lines;
}

void RunView::ShowPartial(const QString& text) {
  // A line still being written (an INPUT prompt waits without its line end) shows at once, and
  // is replaced as it grows.
  DropPartial();
  AppendLine(text);
  m_partialShown = true;
}

void RunView::ChooseToneFormats() {
  // The outcomes' colours as on a light background, made lighter on a dark one.
  const QColor base = m_output->palette().color(QPalette::Base);
  for (QTextCharFormat& format : m_toneFormats) format = QTextCharFormat();
  auto& failed = m_toneFormats[static_cast<size_t>(Tone::Failed)];
  failed.setForeground(ReadableOn(QColor(190, 0, 0), base));
  failed.setFontWeight(QFont::Bold);
  m_toneFormats[static_cast<size_t>(Tone::Ok)].setForeground(ReadableOn(QColor(0, 120, 0), base));
  m_toneFormats[static_cast<size_t>(Tone::Skipped)].setForeground(
      ReadableOn(m_output->palette().color(QPalette::PlaceholderText), base));
}

void RunView::RecolourLines() {
  QTextCursor edit(m_output->document());
  edit.beginEditBlock();
  for (QTextBlock b = m_output->document()->begin(); b.isValid(); b = b.next()) {
    const int tone = b.userState();
    if (tone <= static_cast<int>(Tone::Plain) || tone > static_cast<int>(Tone::Skipped)) continue;
    QTextCursor line(b);
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.setCharFormat(m_toneFormats[static_cast<size_t>(tone)]);
  }
  edit.endEditBlock();
}

void RunView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    ChooseToneFormats();
    RecolourLines();
  }
}

void RunView::AppendLine(const QString& line, Tone tone) {
  DropPartial();
  QTextDocument* document = m_output->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  if (!document->isEmpty()) cursor.insertBlock();
  const int first = cursor.blockNumber();
  // "\n" starts a block; the runner shows control characters escaped
  cursor.insertText(line, m_toneFormats[static_cast<size_t>(tone)]);
  if (tone != Tone::Plain) {
    // The tone stays with its lines, for a change of the palette.
    for (QTextBlock b = cursor.block(); b.isValid() && b.blockNumber() >= first; b = b.previous()) {
      b.setUserState(static_cast<int>(tone));
    }
  }
  m_lines += line.count(QLatin1Char('\n')) + 1;
  if (m_lines > kMaxLines) m_trimmed->show();
}

void RunView::Finished(int code, bool crashed) {
  m_batchTimer.stop();
  qsizetype dropped = 0;
  const std::vector<RunOutputItem> rest = m_pipe->Finish(dropped);
  ShowBatch(rest, dropped);
  ReadErrors();
  m_progress->hide();
  m_status->setText(
      crashed ? QStringLiteral("Ended: stopped or crashed")
              : QStringLiteral("Finished: exit code %1, %2").arg(code).arg(ExitCodeMeaning(code)));
  m_stop->setEnabled(false);
  const bool hadKeys = m_input->hasFocus();
  m_input->setEnabled(false);
  if (hadKeys) emit inputClosed();
  emit finished();
}

void RunView::SendInput() {
  if (!IsRunning()) return;
  const QString text = m_input->text();
  m_process->write((text + QLatin1Char('\n')).toLocal8Bit());
  if (m_partialShown) {  // the prompt's line is answered: it ends here
    m_partialShown = false;
    QTextCursor end(m_output->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" > ") + text);
  } else {
    AppendLine(QStringLiteral("> ") + text);
  }
  m_input->clear();
  m_input->setPlaceholderText(QStringLiteral("Input for the script; Enter sends it"));
}

void RunView::OpenLog() { OpenOrShow(m_platform, m_prompter, LogNameOf(m_script), false, this); }
