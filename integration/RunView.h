#pragma once

#include <QString>
#include <QWidget>

class Platform;
class Prompter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QPushButton;

// One run of the runner on a script: its output as it comes (OK and FAILED lines in their own
// colours), its exit code and what it means, Stop, a line for its standard input, and its log.
class RunView : public QWidget {
  Q_OBJECT

 public:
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

 private:
  void ReadOutput();
  void AppendLine(const QString& line);
  void Finished(int code, bool crashed);
  void SendInput();
  void OpenLog();

  Platform& m_platform;
  Prompter& m_prompter;
  QString m_runner;
  QString m_script;
  QString m_title;
  QString m_partial;            // output after the last line end
  bool m_partialShown = false;  // whether it stands as the output's last line
  QProcess* m_process = nullptr;
  bool m_released = false;
  QPlainTextEdit* m_output = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_stop = nullptr;
  QLineEdit* m_input = nullptr;
  QPushButton* m_openLog = nullptr;
};

// What an exit code of the runner means, for the end of a run.
QString ExitCodeMeaning(int code);
