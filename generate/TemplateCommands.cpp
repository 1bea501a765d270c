#include "generate/TemplateCommands.h"

#include "editor/MainWindow.h"
#include "editor/ScriptText.h"
#include "editor/ScriptTextEdit.h"
#include "generate/DefaultTemplate.h"

void NewDefaultDocument(MainWindow& window) {
  if (!window.StartUnnamedDocument()) return;
  window.MarkChanged();
  window.Editor().SetLines(LinesFromBytes(DefaultTemplateLines()));
  window.ColourAllLines();
}

void NewEmptyDocument(MainWindow& window) {
  if (!window.StartUnnamedDocument()) return;
  window.MarkUntouched();
  window.Editor().SetLines({});
}

void AddTemplateCommands(MainWindow& window) {
  window.AddCommand(Command::DefaultDocument, [&window] { NewDefaultDocument(window); });
  // The File menu's Empty document does what the "New script..." menu's item does.
  window.AddCommand(Command::EmptyDocument, [&window] { NewEmptyDocument(window); });
}
