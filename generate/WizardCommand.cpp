#include "generate/WizardCommand.h"

#include <QTimer>
#include <memory>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "generate/ScriptWizard.h"
#include "platform/WindowEffect.h"

namespace {

void RunScriptWizard(MainWindow& window, Prompter& prompter, Platform& platform,
                     const std::shared_ptr<bool>& toldPasswordNotKept) {
  if (!window.SaveIfChanged(true)) return;
  ScriptWizard wizard(prompter, platform, &window);
  // Said once in a session: every later close would say it again.
  wizard.SetPasswordNotKeptHandler([&prompter, told = toldPasswordNotKept] {
    if (*told) return;
    *told = true;
    TellPasswordNotKept(prompter);
  });
  QTimer::singleShot(0, &wizard, [&wizard] { ExplodeOntoScreen(wizard); });
  if (wizard.exec() != QDialog::Accepted) return;
  window.DetachFromFile();
  window.MarkChangedQuietly();
  window.Editor().SetLines(wizard.ScriptLines());
  window.ColourAllLines();
}

}  // namespace

void AddWizardCommand(MainWindow& window, Prompter& prompter, Platform& platform) {
  window.AddCommand(Command::Wizard,
                    [&window, &prompter, &platform, told = std::make_shared<bool>(false)] {
                      RunScriptWizard(window, prompter, platform, told);
                    });
}
