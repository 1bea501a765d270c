#include "generate/WizardCommand.h"

#include <QTimer>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "generate/ScriptWizard.h"
#include "platform/WindowEffect.h"

void RunScriptWizard(MainWindow& window, Prompter& prompter, Platform& platform) {
  if (!window.SaveIfChanged(true)) return;
  ScriptWizard wizard(prompter, platform, &window);
  QTimer::singleShot(0, &wizard, [&wizard] { ExplodeWindow(wizard); });
  if (wizard.exec() != QDialog::Accepted) return;
  window.DetachFromFile();
  window.MarkChangedQuietly();
  window.Editor().SetLines(wizard.ScriptLines());
  window.ColourAllLines();
}

void AddWizardCommand(MainWindow& window, Prompter& prompter, Platform& platform) {
  window.AddCommand(Command::Wizard, [&window, &prompter, &platform] {
    RunScriptWizard(window, prompter, platform);
  });
}
