#include "app/ShellCommands.h"

#include <QAction>
#include <QTimer>
#include <memory>

#include "editor/ScriptingEditorF.h"
#include "platform/WindowEffect.h"

void About1Click(TScriptingEditor& editor, Prompter& prompter, Platform& platform,
                 AboutTimings timings) {
  auto box = std::make_unique<TFTPabout>(prompter, platform, timings, &editor);
  QTimer::singleShot(0, box.get(), [window = box.get()] { ExplodeWindow(*window); });
  box->exec();
}

void InstallShellCommands(TScriptingEditor& editor, Prompter& prompter, Platform& platform) {
  if (auto* about = editor.findChild<QAction*>(QStringLiteral("About1"))) {
    QObject::connect(about, &QAction::triggered, &editor, [&editor, &prompter, &platform] {
      editor.RunCommand([&] { About1Click(editor, prompter, platform); });
    });
  }
}
