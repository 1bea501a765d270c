// How the main window meets another program's changes to the open script, and the unsaved text
// that an editor which ended without saving left behind.

#include <QFileInfo>
#include <QStatusBar>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "platform/Prompter.h"

namespace {

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

void MainWindow::ReactToDiskChange() {
  const QString path = ScriptPath();
  if (path.isEmpty() || !m_document->DiffersOnDisk()) return;
  if (m_document->GoneFromDisk()) {
    // The text on screen is now the only copy: it is kept as a changed document, so that no
    // action goes without offering to save it.
    ShowDiskMessage(
        QStringLiteral("\"%1\" was deleted or renamed by another program; the text here is "
                       "kept, unsaved")
            .arg(NameOf(path)));
    if (!IsChanged()) MarkChanged();
    return;
  }
  // Yes, the answer Enter gives, is the one that loses nothing.
  if (IsChanged() &&
      m_prompter.Message(QStringLiteral("The script \"%1\" was changed by another program.\n\n"
                                        "Do you want to keep your edits? (No loads its new text, "
                                        "and your edits here are lost.)")
                             .arg(NameOf(path)),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::No) {
    m_document->AcceptDiskState();  // the edits stay, and a save writes them
    return;
  }
  const int line = m_editor->CaretLine();
  LoadScript(path);
  m_editor->MoveCaretToLine(line);
  ShowDiskMessage(
      QStringLiteral("\"%1\" was changed by another program and loaded again").arg(NameOf(path)));
}

void MainWindow::ShowDiskMessage(const QString& message) {
  m_diskMessage = message;
  statusBar()->showMessage(message, 30000);
}

void MainWindow::ClearDiskMessage() {
  if (!m_diskMessage.isEmpty() && statusBar()->currentMessage() == m_diskMessage) {
    statusBar()->clearMessage();
  }
  m_diskMessage.clear();
}

bool MainWindow::ConfirmSaveOverDisk() {
  if (!m_document->SaveReplacesAnotherVersion()) return true;
  const QString question =
      m_document->GoneFromDisk()
          ? QStringLiteral(
                "The script \"%1\" was deleted or renamed by another program since it "
                "was read.\n\nDo you want to save it under its name again?")
          : QStringLiteral(
                "The script \"%1\" was changed by another program since it was "
                "read.\n\nDo you want to replace that version with yours?");
  return m_prompter.Message(question.arg(NameOf(ScriptPath())), MessageIcon::Confirmation,
                            MessageButtons::YesNo) == MessageAnswer::Yes;
}

void MainWindow::OfferRecoveries(const std::optional<QString>& path) {
  for (const RecoveredText& recovery :
       ScriptDocument::FindRecoveries(m_document->RecoveryFolder(), path)) {
    const QString what = recovery.scriptPath.isEmpty()
                             ? QStringLiteral("an unnamed script")
                             : QStringLiteral("the script \"%1\"").arg(recovery.scriptPath);
    const MessageAnswer answer = m_prompter.Message(
        QStringLiteral("The editor ended without saving the changes of %1.\n\nDo you want to "
                       "recover them? (No discards them.)")
            .arg(what),
        MessageIcon::Confirmation, MessageButtons::YesNo);
    if (answer == MessageAnswer::Cancel) continue;  // asked again at the next start
    if (answer == MessageAnswer::Yes) {
      Recover(recovery);
      // One text at a time in the editor: the others wait for the next start.
      ScriptDocument::RemoveRecovery(recovery);
      return;
    }
    ScriptDocument::RemoveRecovery(recovery);
  }
}

void MainWindow::Recover(const RecoveredText& recovery) {
  if (!recovery.scriptPath.isEmpty() && recovery.scriptPath == ScriptPath()) {
    // The script is open already, as its file holds it.
  } else if (!recovery.scriptPath.isEmpty() && QFileInfo(recovery.scriptPath).isFile()) {
    if (!SaveIfChanged(true)) return;
    OpenScript(recovery.scriptPath);
  } else if (!StartUnnamedDocument()) {
    return;
  }
  m_editor->SetLines(recovery.lines);
  ColourAllLines();
  EnableContentButtons();
  MarkChanged();
  // Kept again at once under this editor's name, before the old copy goes.
  m_document->WriteRecoveryNow();
}
