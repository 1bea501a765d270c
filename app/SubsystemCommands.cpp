#include "app/SubsystemCommands.h"

#include "app/AboutCommand.h"
#include "generate/TemplateCommands.h"
#include "integration/RunAndLog.h"

void AddSubsystemCommands(MainWindow& window, Prompter& prompter, Platform& platform) {
  AddTemplateCommands(window);
  AddRunCommands(window, platform, prompter);
  AddAboutCommand(window, prompter, platform);
}
