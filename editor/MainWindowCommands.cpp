#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

#include "editor/CommandGroups.h"
#include "editor/MainWindow.h"
#include "platform/ErrorGuard.h"

// The window's command table: binding each declared command to its triggers, and the start-up
// checks that no command and no name is missing or doubled.

namespace {

// The one button or action of `window` with that objectName.
QObject* FindTrigger(const QObject& window, const QString& name) {
  QList<QObject*> found;
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>(name)) found << b;
  for (QAction* a : window.findChildren<QAction*>(name)) found << a;
  if (found.size() != 1) {
    throw std::logic_error("the main window has " + std::to_string(found.size()) +
                           " buttons or menu items named \"" + name.toStdString() + "\"");
  }
  return found.front();
}

}  // namespace

void MainWindow::ResolveGroups() {
  for (const char* name : kContentButtons) {
    m_contentButtons.push_back(qobject_cast<QWidget*>(FindTrigger(*this, QLatin1String(name))));
  }
  for (const char* name : kSavedScriptItems) {
    m_savedScriptItems.push_back(qobject_cast<QAction*>(FindTrigger(*this, QLatin1String(name))));
  }
}

void MainWindow::AddCommand(Command id, std::function<void()> command) {
  const CommandDeclaration& declaration = DeclarationOf(id);
  if (std::find(m_boundCommands.begin(), m_boundCommands.end(), id) != m_boundCommands.end()) {
    throw std::logic_error(std::string("a command is bound twice: ") +
                           TriggerNames(declaration).join(QLatin1Char(' ')).toStdString());
  }
  if (declaration.dropDown != nullptr) {
    throw std::logic_error("a button with a drop-down has no action of its own");
  }
  QList<QObject*> found;
  for (const QString& name : TriggerNames(declaration)) found << FindTrigger(*this, name);
  auto run = [this, command = std::move(command)] { RunCommand(command); };
  for (QObject* trigger : found) {
    if (auto* button = qobject_cast<QAbstractButton*>(trigger)) {
      // A toolbar button is its action's: the toolbar's overflow menu triggers the action alone.
      auto* toolButton = qobject_cast<QToolButton*>(button);
      if (toolButton != nullptr && toolButton->defaultAction() != nullptr) {
        connect(toolButton->defaultAction(), &QAction::triggered, this, run);
      } else {
        connect(button, &QAbstractButton::clicked, this, run);
      }
    } else {
      connect(static_cast<QAction*>(trigger), &QAction::triggered, this, run);
    }
  }
  m_boundCommands.push_back(id);
}

QStringList MainWindow::TriggerNames(const CommandDeclaration& declaration) {
  QStringList names;
  if (declaration.button != nullptr) names << QString::fromLatin1(declaration.button);
  for (const MenuItemDeclaration& item : declaration.items) {
    if (item.name != nullptr) names << QString::fromLatin1(item.name);
  }
  return names;
}

void MainWindow::CheckCommands() const {
  CheckObjectNames();
  for (const CommandDeclaration& declaration : CommandDeclarations()) {
    if (declaration.dropDown != nullptr) continue;
    if (std::find(m_boundCommands.begin(), m_boundCommands.end(), declaration.id) ==
        m_boundCommands.end()) {
      throw std::logic_error(std::string("a command has no action: ") +
                             TriggerNames(declaration).join(QLatin1Char(' ')).toStdString());
    }
  }
}

void MainWindow::CheckObjectNames() const {
  // A dialog the window owns is a form of its own, with names of its own.
  QSet<QString> seen;
  std::function<void(const QObject&)> walk = [&seen, &walk](const QObject& parent) {
    for (const QObject* child : parent.children()) {
      if (qobject_cast<const QDialog*>(child) != nullptr) continue;
      // A tab bar names its scroll buttons itself, the same in every tab bar.
      if (qobject_cast<const QTabBar*>(&parent) != nullptr) continue;
      const QString name = child->objectName();
      // Qt names some parts of its widgets itself, with this prefix.
      if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
        if (seen.contains(name)) {
          throw std::logic_error("two parts of the main window are named \"" + name.toStdString() +
                                 "\"");
        }
        seen.insert(name);
      }
      walk(*child);
    }
  };
  walk(*this);
}

bool MainWindow::RunCommand(const std::function<void()>& command) {
  return RunGuarded(m_prompter, command);
}
