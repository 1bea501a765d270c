#include "app/SubsystemCommands.h"

#include "app/AboutCommand.h"
#include "generate/TemplateCommands.h"
#include "generate/WizardCommand.h"
#include "integration/RunAndLog.h"

void AddSubsystemCommands(MainWindow& window, Prompter& prompter, Platform& platform) {
  AddTemplateCommands(window);
  AddWizardCommand(window, prompter, platform);
  AddRunCommands(window, platform, prompter);
  AddAboutCommand(window, prompter, platform);
}
