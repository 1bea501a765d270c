#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "integration/RunOutputReader.h"

class Platform;
class Prompter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QProgressBar;
class QPushButton;
class RunOutputPipe;

// One run of the runner on a script: its output as it comes, from the runner's event stream
// (statements in the colours of their outcomes, the current transfer's progress, a prompt that
// takes the keyboard), its exit code and what it means, Stop, a line for its standard input, and
// its log. The output keeps its last kMaxLines lines; the log has them all.
//
// The runner's output is read on a thread of its own (RunOutputPipe), so that the run never
// waits for the window; the view shows what arrived in batches, at most one every kBatchMs, each
// one edit of the output.
class RunView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 50'000;
  static constexpr int kBatchMs = 50;

  RunView(Platform& platform, Prompter& prompter, QString runner, QString script,
          QWidget* parent = nullptr);
  ~RunView() override;

  // Starts the runner in the script's folder, in a process group of its own; false when it
  // cannot be started.
  bool Start();
  bool IsRunning() const;
  // Ends the run's process group: asked to stop, then killed when it does not within 3 s.
  void Stop();
  // Lets the run go on without the editor: nothing stops it when the view goes.
  void Release();
  // "upload.ftp 14:03:12": the script's name and the start time.
  QString Title() const { return m_title; }
  QString Output() const;
  QString StatusText() const;

 signals:
  void finished();
  // The script asks a question: the view wants to be seen.
  void prompted();
  // The input line closed while it had the keyboard: the keys belong elsewhere now.
  void inputClosed();

 private:
  void OutputArrived();
  void ShowArrived();
  void ShowBatch(const std::vector<RunOutputItem>& items, qsizetype dropped);
  void ReadErrors();
  void Show(const RunOutputItem& item);
  void ShowProgress(const RunOutputItem& item);
  void ShowPartial(const QString& text);
  void DropPartial();
  enum class Tone { Plain, Ok, Failed, Skipped };
  // Appends one line, or several joined by "\n", all in the tone.
  void AppendLine(const QString& line, Tone tone = Tone::Plain);
  // The tones' formats, readable on the output's background; lines shown keep their tones.
  void ChooseToneFormats();
  void RecolourLines();
  void changeEvent(QEvent* event) override;
  void Finished(int code, bool crashed);
  void SendInput();
  void OpenLog();

  Platform& m_platform;
  Prompter& m_prompter;
  QString m_runner;
  QString m_script;
  QString m_title;
  RunOutputPipe* m_pipe = nullptr;
  QTimer m_batchTimer;
  QElapsedTimer m_sinceBatch;
  std::array<QTextCharFormat, 4> m_toneFormats;  // by Tone
  bool m_partialShown = false;  // whether a line still being written stands as the last line
  qint64 m_lines = 0;           // lines shown, those dropped off the top too
  QProcess* m_process = nullptr;
  bool m_released = false;
  QPlainTextEdit* m_output = nullptr;
  QLabel* m_status = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_trimmed = nullptr;
  QPushButton* m_stop = nullptr;
  QLineEdit* m_input = nullptr;
  QPushButton* m_openLog = nullptr;
};

// What an exit code of the runner means, for the end of a run.
QString ExitCodeMeaning(int code);
