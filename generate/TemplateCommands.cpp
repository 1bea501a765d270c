#include "generate/TemplateCommands.h"

#include <QAction>
#include <QStringList>

#include "editor/ScriptMemo.h"
#include "editor/ScriptText.h"
#include "editor/ScriptingEditorF.h"
#include "generate/DefaultTemplate.h"

namespace {

// The steps both commands begin with. False when the command must stop.
bool StartNewDocument(TScriptingEditor& editor) {
  if (!editor.SaveIfChanged(true)) return false;
  editor.ClearListSelection();
  editor.SetStatusText(0, QString());
  editor.ScriptPath.clear();
  return true;
}

}  // namespace

void RxSpeedButton2Click(TScriptingEditor& editor) {
  if (!StartNewDocument(editor)) return;
  editor.MarkChanged();
  editor.Memo()->SetLines(LinesFromBytes(DefaultTemplateLines()));
  editor.ColourAllLines();
}

void Emptydocument1Click(TScriptingEditor& editor) {
  if (!StartNewDocument(editor)) return;
  editor.Changed = false;
  editor.SetStatusText(1, QString());
  editor.SetChangeLamp(false);
  editor.EnableSave(false);
  editor.Memo()->SetLines({});
}

void InstallTemplateCommands(TScriptingEditor& editor) {
  auto bind = [&editor](const char* name, void (*command)(TScriptingEditor&)) {
    if (auto* a = editor.findChild<QAction*>(QString::fromLatin1(name))) {
      QObject::connect(a, &QAction::triggered, &editor,
                       [&editor, command] { editor.RunCommand([&] { command(editor); }); });
    }
  };
  bind("Default1", &RxSpeedButton2Click);
  bind("Default2", &RxSpeedButton2Click);
  bind("Emptydocument1", &Emptydocument1Click);
}
