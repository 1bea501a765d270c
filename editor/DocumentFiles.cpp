// How the window opens, saves and removes scripts, and shows the document's changed state: the
// status bar's change text, the lamp, the Save button and the title's mark.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "editor/FileListBox.h"
#include "editor/LiveProblems.h"
#include "editor/MainWindow.h"
#include "editor/ScriptText.h"
#include "editor/ScriptTextEdit.h"
#include "editor/StatusLamp.h"
#include "editor/WriteScript.h"
#include "platform/Prompter.h"
#include "script/ScriptFile.h"

namespace {

const QString kChangedText = QStringLiteral("Changed!");
const QString kEditorTitle = QStringLiteral("Brantive's FTP Vornex - Textorin script editor");

}  // namespace

void MainWindow::EnableTrigger(QWidget* trigger, bool enabled) {
  // A toolbar button follows its action, so the action is what gets enabled: the toolbar's
  // overflow menu shows the action, not the button.
  auto* button = qobject_cast<QToolButton*>(trigger);
  if (button != nullptr && button->defaultAction() != nullptr) {
    button->defaultAction()->setEnabled(enabled);
  } else {
    trigger->setEnabled(enabled);
  }
}

void MainWindow::SetScriptPath(const QString& path) {
  // Set where the text was just read or written, or where the document leaves its file. What
  // the status bar said of the file before (deleted, changed) is said no more.
  ClearDiskMessage();
  m_document->Attach(path);
  m_liveProblems->SetFolder(path.isEmpty() ? QString() : QFileInfo(path).absolutePath());
  UpdateTitle();
}

void MainWindow::UpdateTitle() {
  const QString& path = m_document->Path();
  const QString name = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
  setWindowTitle(name + QStringLiteral("[*] \u2014 ") + kEditorTitle);
  setWindowModified(m_document->IsChanged());
}

void MainWindow::SetChanged(bool changed, const QString& changeText) {
  m_document->SetChanged(changed);
  setWindowModified(changed);
  SetStatusText(1, changeText);
  m_lamp->SetOn(changed);
  EnableTrigger(m_saveButton, changed);
  m_saveItem->setEnabled(changed);
}

void MainWindow::MarkChanged() { SetChanged(true, kChangedText); }

void MainWindow::MarkChangedQuietly() {
  m_document->SetChanged(true);
  setWindowModified(true);
  EnableTrigger(m_saveButton, true);
  m_saveItem->setEnabled(true);
}
void MainWindow::MarkUnchanged() { SetChanged(false, QLatin1String(kUnchangedText)); }
void MainWindow::MarkUntouched() { SetChanged(false, QString()); }

bool MainWindow::SaveIfChanged(bool ask, bool* discarded) {
  if (!m_document->IsChanged()) {
    MarkUnchanged();
    return true;
  }
  if (ask) {
    const MessageAnswer answer = m_prompter.Message(
        QStringLiteral("The file has changed...\n\nDo you want to save the changed file?"),
        MessageIcon::Confirmation, MessageButtons::YesNo);
    if (answer == MessageAnswer::Cancel) return false;  // Escape or closing the box: go back
    if (answer != MessageAnswer::Yes) {
      // No discards the edits; a caller that may still go back keeps them until it is sure.
      if (discarded != nullptr) {
        *discarded = true;
      } else {
        MarkUnchanged();
      }
      return true;
    }
  }
  const QString path = m_document->Path();
  if (path.isEmpty()) return SaveAs();
  if (!ConfirmSaveOverDisk()) return false;
  WriteScriptFile(path);
  ClearDiskMessage();
  m_document->Attach(path);
  MarkUnchanged();
  return true;
}

bool MainWindow::StartUnnamedDocument() {
  if (!SaveIfChanged(true)) return false;
  {
    QSignalBlocker blocker(m_scriptList);
    m_scriptList->SelectPath(QString());
  }
  ScriptSelected();
  SetStatusText(0, QString());
  SetScriptPath(QString());
  return true;
}

void MainWindow::DetachFromFile() {
  SetStatusText(0, QString());
  SetScriptPath(QString());
}

void MainWindow::OpenScript(const QString& path) {
  SetScriptPath(path);
  MarkUnchanged();
  {
    QSignalBlocker blocker(m_scriptList);
    m_scriptList->SelectPath(path);
  }
  ScriptSelected();
}

void MainWindow::OpenGivenScript(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.suffix().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0) {
    m_prompter.Message(QStringLiteral("Cannot open \"%1\": it is no .ftp script file.").arg(path),
                       MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  OpenScript(info.absoluteFilePath());
}

void MainWindow::WriteScriptFile(const QString& path) { WriteScriptLines(path, m_editor->Lines()); }

void MainWindow::ReselectCurrentScript() {
  const auto reselecting = m_reselecting.Enter();
  m_scriptList->SelectPath(m_document->Path());
}

void MainWindow::EnableContentButtons() {
  const bool hasLines = m_editor->LineCount() > 0;
  for (QWidget* button : m_contentButtons) EnableTrigger(button, hasLines);
}

void MainWindow::ScriptSelected() {
  if (m_reselecting.Active()) return;
  RunCommand([this] {
    bool proceed = false;
    try {
      proceed = SaveIfChanged(true);
    } catch (...) {
      ReselectCurrentScript();
      throw;
    }
    if (!proceed) {
      ReselectCurrentScript();
      return;
    }
    // Whatever happens from here on, the document ends unchanged and the content buttons follow
    // the editor's lines.
    const auto settle = qScopeGuard([this] {
      MarkUnchanged();
      EnableContentButtons();
    });
    const QString path = m_scriptList->SelectedPath();
    if (path.isEmpty()) return;
    LoadScript(path);
    SetStatusText(0, m_scriptList->SelectedPath());
  });
}

void MainWindow::LoadScript(const QString& path) {
  std::optional<size_t> nulLine;
  m_editor->BeginUpdate();
  const auto resume = qScopeGuard([this] {
    m_editor->MoveCaretToLine(0);
    m_editor->EndUpdate();
  });
  if (QFileInfo::exists(path)) {
    // Colouring runs once per line below, not on every change of the whole text.
    disconnect(m_editor, &QPlainTextEdit::textChanged, this, &MainWindow::EditorTextChanged);
    const auto reattach = qScopeGuard([this] {
      connect(m_editor, &QPlainTextEdit::textChanged, this, &MainWindow::EditorTextChanged);
    });
    const QString text = ReadScriptText(path, &nulLine);
    // The includes of the text are looked for beside it from the analysis it starts on.
    m_liveProblems->SetFolder(QFileInfo(path).absolutePath());
    m_editor->SetText(text);
    SetScriptPath(path);
  }
  ReselectCurrentScript();  // re-reads the list's folder
  MarkUnchanged();
  QCoreApplication::processEvents();
  ColourAllLines();
  if (m_shownOnce && QFileInfo::exists(path)) {
    QTimer::singleShot(0, this, [this, path] {
      if (m_document->Path() == path) RunCommand([this, path] { OfferRecoveries(path); });
    });
  }
  if (nulLine) {
    m_prompter.Message(QStringLiteral("The script \"%1\" holds a NUL byte in line %2.\n\nThe "
                                      "text after it is not shown, and saving the script would "
                                      "remove it.")
                           .arg(QFileInfo(path).fileName())
                           .arg(*nulLine + 1),
                       MessageIcon::Error, MessageButtons::Ok);
  }
}

void MainWindow::Save() {
  if (!SaveIfChanged(false)) return;  // the document stays changed
  MarkUnchanged();
  ReselectCurrentScript();  // re-reads the list's folder
}

bool MainWindow::SaveAs() {
  SaveDialogRequest request{QStringLiteral("Script files (*.ftp)"), QStringLiteral("ftp"),
                            m_scriptList->Folder(), m_saveDialogFileName, QString()};
  std::optional<QString> chosen = m_prompter.SaveFileName(request);
  if (!chosen) return false;
  QFileInfo info(*chosen);
  QString name = info.fileName();
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString path = QDir(info.absolutePath()).filePath(name);
  // The dialog asked about the name as typed; the changed name may be another existing script.
  if (name != info.fileName() && QFileInfo::exists(path) &&
      m_prompter.Message(QStringLiteral("The file \"%1\" already exists.\n\nDo you want to replace "
                                        "it?")
                             .arg(name),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return false;
  }
  WriteScriptFile(path);
  m_saveDialogFileName = name;
  SetScriptPath(path);
  MarkUnchanged();
  ReselectCurrentScript();  // re-reads the list's folder
  SetStatusText(0, path);
  EnableContentButtons();
  return true;
}

void MainWindow::RemoveScript() {
  const QString path = m_scriptList->SelectedPath();
  if (path.isEmpty()) return;
  if (m_prompter.Message(QStringLiteral("Delete script: \"%1\"?").arg(QFileInfo(path).fileName()),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  if (!QFile::remove(path)) return;  // a failed deletion is silent
  SetScriptPath(QString());
  SetStatusText(0, QString());
  MarkUnchanged();
  m_scriptList->Reread();
}
