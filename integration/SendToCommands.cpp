#include "integration/SendToCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "editor/ScriptsFolder.h"
#include "integration/Launcher.h"
#include "integration/ProgramFiles.h"
#include "integration/SendToDescriptionDialog.h"
#include "integration/SendToEntries.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/WaitIndicator.h"

namespace {

const QString kParameterQuestion = QStringLiteral(
    "The SendTo menu is used to send selected files from the file manager\n"
    "to the Script for it's purpose. This script however, does not contain\n"
    "any reference to such parameters, like \"%%Param1%%\" or the command \"ALLPARAMS\"\n\n"
    "Are you sure you want to add this script to the SendTo menu?");

// Whether a Send-To entry starts this launcher.
bool IsOurLauncher(const SendToFolders& folders, const QString& launcher) {
  for (const QString& fileName : SendToEntryFiles(folders)) {
    const std::optional<SendToEntry> entry = ReadSendToEntry(folders, fileName);
    if (entry && QFileInfo(entry->launcher) == QFileInfo(launcher)) return true;
  }
  return false;
}

// Why a launcher cannot be written there: it would replace a file of the program; else empty.
QString ProgramFileProblem(const QString& launcher) {
  const QString name = QFileInfo(launcher).fileName();
  if (!IsProgramFile(name)) return {};
  return QStringLiteral(
             "The menu item's launcher \"%1\" would replace a file of the program "
             "itself.\n\nPlease give another description.")
      .arg(name);
}

// Whether the launcher may be written over a file that no entry starts (a standalone program,
// say): only after a Yes.
bool MayWriteLauncher(const SendToFolders& folders, const QString& launcher, Prompter& prompter) {
  if (!QFileInfo::exists(launcher) || IsOurLauncher(folders, launcher)) return true;
  return prompter.Message(QStringLiteral("The file \"%1\" already exists and is no Send-To "
                                         "launcher.\n\nDo you want to replace it?")
                              .arg(launcher),
                          MessageIcon::Confirmation, MessageButtons::YesNo) == MessageAnswer::Yes;
}

// Whether the user lets the new entry take the name of an entry that runs another script; true
// when there is none.
bool MayReplace(const SendToFolders& folders, const QString& description, Prompter& prompter) {
  const QString fileName = SendToEntryFileName(description);
  if (!QFileInfo::exists(QDir(folders.entries).filePath(fileName))) return true;
  const std::optional<SendToEntry> other = ReadSendToEntry(folders, fileName);
  const QString owner = other ? other->comment : QStringLiteral("(unreadable)");
  return prompter.Message(QStringLiteral("The menu item \"%1\" already exists for another script:"
                                         "\n      %2\n\nDo you want to replace it?")
                              .arg(description, owner),
                          MessageIcon::Confirmation, MessageButtons::YesNo) == MessageAnswer::Yes;
}

void RefreshDesktopDatabase(Platform& platform, const SendToFolders& folders) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!tool.isEmpty()) platform.StartDetached(tool, {folders.applications});
}

}  // namespace

bool ScriptUsesParameters(const QStringList& lines) {
  for (const QString& line : lines) {
    const QString t = line.trimmed().toLower();
    if (t.startsWith(QLatin1Char(';'))) continue;
    if (t.contains(QLatin1String("%%param")) || t.startsWith(QLatin1String("allparams"))) {
      return true;
    }
  }
  return false;
}

QString FindSendToEntry(const SendToFolders& folders, const QString& scriptPath) {
  for (const QString& fileName : SendToEntryFiles(folders)) {
    const std::optional<SendToEntry> entry = ReadSendToEntry(folders, fileName);
    if (entry && BelongsToScript(*entry, scriptPath)) return fileName;
  }
  return {};
}

QString LauncherFolder(const Platform& platform) {
  const QString programFolder = platform.ProgramFolder();
  // A launcher whose path no entry can name (a control character, or "=" in the folder) is made
  // in the user's own folder too.
  if (ProgramFolderKeepsUserFiles(programFolder) &&
      SendToLauncherProblem(programFolder + QStringLiteral("Vxstub.exe")).isEmpty()) {
    return programFolder;
  }
  const QString own = QDir(platform.DataHome()).filePath(QStringLiteral("vornex"));
  QDir().mkpath(own);
  return own + QLatin1Char('/');
}

void AddScriptToSendTo(MainWindow& window, Platform& platform, Prompter& prompter,
                       WaitIndicator& wait, SendToDescriptionDialog& dialog) {
  const QString script = window.ScriptPath();
  const SendToFolders folders = SendToFoldersIn(platform.DataHome());
  const QString existing = FindSendToEntry(folders, script);
  if (!existing.isEmpty()) {
    prompter.Message(QStringLiteral("This script is already active as a \"Send-To\" menu item!\n\n"
                                    "This script is currently executed by means of the menu item "
                                    "called:\n      ") +
                         existing,
                     MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  if (!ScriptUsesParameters(window.Editor().Lines()) &&
      prompter.Message(kParameterQuestion, MessageIcon::Confirmation, MessageButtons::YesCancel) ==
          MessageAnswer::Cancel) {
    return;
  }
  const QString launcherFolder = LauncherFolder(platform);
  auto launcherOf = [&launcherFolder](const QString& description) {
    return launcherFolder + SendToFileStem(description) + QStringLiteral(".exe");
  };
  dialog.SetCheck([&launcherOf](const QString& description) {
    QString problem = SendToDescriptionProblem(description);
    if (problem.isEmpty()) problem = ProgramFileProblem(launcherOf(description));
    if (problem.isEmpty()) problem = SendToLauncherProblem(launcherOf(description));
    return problem;
  });
  if (dialog.exec() != QDialog::Accepted) return;
  const QString description = dialog.Description();
  const QString launcher = launcherOf(description);
  if (!MayWriteLauncher(folders, launcher, prompter)) return;
  if (!MayReplace(folders, description, prompter)) return;

  wait.ShowWaiting();
  const auto hide = qScopeGuard([&wait] {
    wait.HideWaiting();
    QCoreApplication::processEvents();
  });
  QCoreApplication::processEvents();
  const QString programFolder = platform.ProgramFolder();
  // The launcher is complete before an entry names it.
  BuildLauncher(programFolder + QStringLiteral("Vxstub.bin"), launcher, script,
                programFolder + QStringLiteral("Vxexec.exe"),
                [&wait] { wait.AdvanceWaitProgress(); });
  QCoreApplication::processEvents();
  WriteSendToEntry(folders, {description, SendToComment(description, script), launcher,
                             ScriptsFolder(platform), SendToScriptKey(script)});
  RefreshDesktopDatabase(platform, folders);
}

void RemoveScriptFromSendTo(MainWindow& window, Platform& platform, Prompter& prompter) {
  const QString script = window.ScriptPath();
  const SendToFolders folders = SendToFoldersIn(platform.DataHome());
  bool removed = false;
  for (const QString& fileName : SendToEntryFiles(folders)) {
    const std::optional<SendToEntry> entry = ReadSendToEntry(folders, fileName);
    if (!entry || !BelongsToScript(*entry, script)) continue;
    if (prompter.Message(
            QStringLiteral("Remove %1 from the \"SendTo\" Menu?").arg(entry->description),
            MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
      continue;
    }
    // The entry goes only with its launcher, so that no launcher is left without an entry.
    if (!QFile::remove(entry->launcher)) continue;
    removed = DeleteSendToEntry(folders, fileName) || removed;
  }
  if (removed) RefreshDesktopDatabase(platform, folders);
}

void AddSendToCommands(MainWindow& window, Platform& platform, Prompter& prompter,
                       WaitIndicator& wait, SendToDescriptionDialog& dialog) {
  window.AddCommand(Command::AddToSendTo, [&window, &platform, &prompter, &wait, &dialog] {
    AddScriptToSendTo(window, platform, prompter, wait, dialog);
  });
  window.AddCommand(Command::RemoveFromSendTo, [&window, &platform, &prompter] {
    RemoveScriptFromSendTo(window, platform, prompter);
  });
}
