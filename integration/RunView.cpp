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
#include <QPushButton>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "integration/RunnerContract.h"
#include "platform/DocumentWindow.h"
#include "script/ExitCodes.h"

QString ExitCodeMeaning(int code) {
  switch (code) {
    case kExitOk:
      return QStringLiteral("every command succeeded");
    case kExitCommandFailed:
      return QStringLiteral("a command failed");
    case kExitScriptError:
      return QStringLiteral("a script error: nothing was run");
    case kExitConnectFailed:
      return QStringLiteral("connecting or logging in failed");
    case kExitUsage:
      return QStringLiteral("no script, or a script that cannot be read");
    case kExitStopped:
      return QStringLiteral("stopped before its end (the log says by what)");
    default:
      return QStringLiteral("an exit code the runner does not give");
  }
}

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
  m_output->setReadOnly(true);
  m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_output->setFont(QFont(QStringLiteral("Monospace")));
  m_status = new QLabel(QStringLiteral("Running..."));
  m_status->setObjectName(QStringLiteral("RunStatus"));
  m_stop = new QPushButton(QStringLiteral("&Stop"));
  m_stop->setObjectName(QStringLiteral("RunStop"));
  m_input = new QLineEdit;
  m_input->setObjectName(QStringLiteral("RunInput"));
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
  layout->addWidget(m_output, 1);
  layout->addLayout(row);

  m_process = new QProcess(this);
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  m_process->setProgram(m_runner);
  m_process->setArguments(RunArguments(m_script));
  m_process->setWorkingDirectory(QFileInfo(m_script).absolutePath());
  // A group of its own, so that Stop reaches whatever the script started too.
  m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
  connect(m_process, &QProcess::readyReadStandardOutput, this, &RunView::ReadOutput);
  connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    Finished(code, status == QProcess::CrashExit);
  });
}

RunView::~RunView() {
  // The view is going: its process must not report to it any more, even as it ends now.
  m_process->disconnect(this);
  if (m_released) {
    // The process object goes without its destructor, which would kill the run.
    m_process->setParent(nullptr);
    return;
  }
  Stop();  // the whole group; QProcess's own destructor ends the runner itself
}

bool RunView::Start() {
  m_process->start();
  if (!m_process->waitForStarted(10000)) {
    m_status->setText(QStringLiteral("Not started: ") + m_process->errorString());
    m_stop->setEnabled(false);
    return false;
  }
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

void RunView::ReadOutput() {
  // A line still being written (an INPUT prompt waits without its line end) shows at once, and
  // is replaced as it grows.
  if (m_partialShown) {
    QTextCursor last(m_output->document()->lastBlock());
    last.select(QTextCursor::BlockUnderCursor);
    last.removeSelectedText();
    m_partialShown = false;
  }
  m_partial += QString::fromLocal8Bit(m_process->readAllStandardOutput());
  for (qsizetype end; (end = m_partial.indexOf(QLatin1Char('\n'))) >= 0;) {
    AppendLine(m_partial.left(end));
    m_partial.remove(0, end + 1);
  }
  if (!m_partial.isEmpty()) {
    AppendLine(m_partial);
    m_partialShown = true;
  }
}

void RunView::AppendLine(const QString& line) {
  QTextCharFormat format;
  if (line.contains(QLatin1String("-> FAILED")) || line.startsWith(QLatin1String("Script error"))) {
    format.setForeground(QColor(190, 0, 0));
    format.setFontWeight(QFont::Bold);
  } else if (line.contains(QLatin1String("-> OK"))) {
    format.setForeground(QColor(0, 120, 0));
  }
  QTextCursor cursor(m_output->document());
  cursor.movePosition(QTextCursor::End);
  if (!m_output->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(line, format);  // the runner shows control characters escaped
  m_output->ensureCursorVisible();
}

void RunView::Finished(int code, bool crashed) {
  ReadOutput();
  m_status->setText(
      crashed ? QStringLiteral("Ended: stopped or crashed")
              : QStringLiteral("Finished: exit code %1, %2").arg(code).arg(ExitCodeMeaning(code)));
  m_stop->setEnabled(false);
  m_input->setEnabled(false);
  emit finished();
}

void RunView::SendInput() {
  if (!IsRunning()) return;
  const QString text = m_input->text();
  m_process->write((text + QLatin1Char('\n')).toLocal8Bit());
  if (m_partialShown) {  // the prompt's line is answered: it ends here
    m_partial.clear();
    m_partialShown = false;
    QTextCursor end(m_output->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" > ") + text);
  } else {
    AppendLine(QStringLiteral("> ") + text);
  }
  m_input->clear();
}

void RunView::OpenLog() { OpenOrShow(m_platform, m_prompter, LogNameOf(m_script), false, this); }
