#include "app/SubsystemCommands.h"

#include "app/AboutCommand.h"
#include "app/PleaseWaitWindow.h"
#include "editor/MainWindow.h"
#include "generate/SendToProfileCommand.h"
#include "generate/TemplateCommands.h"
#include "generate/WizardCommand.h"
#include "integration/FileTypeRegistration.h"
#include "integration/RunAndLog.h"
#include "integration/ScheduleCommand.h"
#include "integration/SendToCommands.h"
#include "integration/SendToDescriptionDialog.h"
#include "integration/StandaloneCommand.h"

void AddSubsystemCommands(MainWindow& window, Prompter& prompter, Platform& platform) {
  AddTemplateCommands(window);
  AddWizardCommand(window, prompter, platform);
  AddRunCommands(window, platform, prompter);
  AddAboutCommand(window, prompter, platform);
  AddFileTypeCommand(window, platform, prompter);
  AddScheduleCommand(window, platform, prompter);
  // Made once and kept, hidden, as long as the window: the windows the Send-To and
  // EXE commands show.
  auto* wait = new PleaseWaitWindow(&window);
  auto* description = new SendToDescriptionDialog(&window);
  AddSendToCommands(window, platform, prompter, *wait, *description);
  AddStandaloneCommand(window, platform, prompter, *wait);
  AddSendToScriptCommand(window, prompter, platform,
                         [&window, &platform, &prompter, wait, description] {
                           AddScriptToSendTo(window, platform, prompter, *wait, *description);
                         });
}
