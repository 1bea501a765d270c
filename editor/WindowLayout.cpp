// The window's toolbar, menus and status bar, built from the command declarations.

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "editor/CommandNames.h"
#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "editor/StatusLamp.h"
#include "editor/WindowCommands.h"
#include "platform/Platform.h"

void MainWindow::BuildToolBar() {
  m_toolbarPanel = new QWidget;
  m_toolbarPanel->setObjectName(QStringLiteral("MPanel1"));
  auto* layout = new QHBoxLayout(m_toolbarPanel);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* caption = new QLabel(QStringLiteral("Script files"));
  caption->setObjectName(QStringLiteral("ScriptFilesLabel"));
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  caption->setMinimumWidth(90);
  layout->addWidget(caption);

  m_toolBar = new QToolBar;
  m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
  m_toolBar->setIconSize(QSize(20, 20));
  layout->addWidget(m_toolBar);
  layout->addStretch(1);

  // The panel holder's maximise switch: the toolbar panel either fits its buttons or takes the
  // whole width.
  m_toolbarPanelToggle = new QToolButton;
  m_toolbarPanelToggle->setObjectName(QStringLiteral("MPanel1Maximize"));
  m_toolbarPanelToggle->setCheckable(true);
  m_toolbarPanelToggle->setAutoRaise(true);
  m_toolbarPanelToggle->setArrowType(Qt::RightArrow);
  m_toolbarPanelToggle->setToolTip(QStringLiteral("Maximize the toolbar panel"));
  layout->addWidget(m_toolbarPanelToggle);
  // The panel already takes the window's width, so the switch would change nothing a user can
  // see: it stays hidden, and its stored state is kept for the settings file.
  m_toolbarPanelToggle->hide();
  connect(m_toolbarPanelToggle, &QToolButton::toggled, this, [this, layout](bool maximized) {
    m_toolbarPanelToggle->setArrowType(maximized ? Qt::LeftArrow : Qt::RightArrow);
    layout->setStretch(1, maximized ? 1 : 0);
    layout->setStretch(2, maximized ? 0 : 1);
  });

  for (const char* name : ToolbarLayout()) {
    if (name == nullptr) {
      m_toolBar->addSeparator();
      continue;
    }
    const CommandDeclaration* command = DeclarationNaming(name);
    if (command == nullptr)
      throw std::logic_error(std::string("no command has the button ") + name);
    // A button made for an action with text, as Qt's toolbars make them: screen readers speak
    // the text; the toolbar shows the icon alone, with the hint as the tip.
    QAction* action =
        m_toolBar->addAction(CommandIcon(*command), QString::fromLatin1(command->hint));
    action->setToolTip(QString::fromLatin1(command->hint));
    QWidget* b = m_toolBar->widgetForAction(action);
    b->setObjectName(QString::fromLatin1(name));
  }
  m_saveButton = m_toolBar->findChild<QToolButton*>(QLatin1String(TriggerName::kSaveButton));
}

QIcon MainWindow::CommandIcon(const CommandDeclaration& command) const {
  if (command.icon == nullptr) return {};
  const QString icon = QLatin1String(command.icon);
  const QString own =
      m_platform.ProgramFolder() + QStringLiteral("icons/") + icon + QStringLiteral(".svg");
  return QIcon::fromTheme(icon, QFileInfo::exists(own) ? QIcon(own) : QIcon());
}

void MainWindow::FillMenu(QMenu& menu, const MenuDeclaration& declaration) {
  menu.setObjectName(QString::fromLatin1(declaration.name));
  const auto others = OtherMenus();
  for (const char* entry : declaration.entries) {
    if (entry == nullptr) {
      menu.addSeparator();
      continue;
    }
    const auto sub = std::find_if(others.begin(), others.end(), [entry](const MenuDeclaration& m) {
      return std::strcmp(m.name, entry) == 0;
    });
    if (sub != others.end()) {
      FillMenu(*menu.addMenu(QString::fromLatin1(sub->caption)), *sub);
      continue;
    }
    int item = 0;
    const CommandDeclaration* command = DeclarationNaming(entry, &item);
    if (command == nullptr || item < 0) {
      throw std::logic_error(std::string("no command has the menu item ") + entry);
    }
    QAction* a =
        menu.addAction(CommandIcon(*command), QString::fromLatin1(command->items[item].caption));
    a->setObjectName(QString::fromLatin1(entry));
    a->setCheckable(command->checkable);
    // The key goes to the command's first item only, so that it never means two items.
    if (item == 0 && command->key.key() != Qt::Key_unknown) {
      QList<QKeySequence> keys{QKeySequence(command->key)};
      if (command->otherKey.key() != Qt::Key_unknown) keys << QKeySequence(command->otherKey);
      a->setShortcuts(keys);
    }
  }
}

void MainWindow::BuildMenus() {
  for (const MenuDeclaration& declaration : MenuBarLayout()) {
    FillMenu(*menuBar()->addMenu(QString::fromLatin1(declaration.caption)), declaration);
  }
  for (const MenuDeclaration& declaration : OtherMenus()) {
    if (declaration.caption == nullptr) FillMenu(*new QMenu(this), declaration);
  }
  // A button with a drop-down has no action of its own: it opens its menu.
  for (const CommandDeclaration& command : CommandDeclarations()) {
    if (command.dropDown == nullptr) continue;
    auto* button = findChild<QToolButton*>(QLatin1String(command.button));
    QMenu* menu = findChild<QMenu*>(QLatin1String(command.dropDown));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The toolbar's overflow menu shows the action, which then opens the same menu.
    if (QAction* action = button->defaultAction()) action->setMenu(menu);
  }
  auto item = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };
  m_saveItem = item(TriggerName::kSaveItem);
  m_undoItem = item(TriggerName::kUndoItem);
  m_redoItem = item(TriggerName::kRedoItem);
  m_undoItem->setEnabled(false);
  m_redoItem->setEnabled(false);
  connect(m_editor, &QPlainTextEdit::undoAvailable, m_undoItem, &QAction::setEnabled);
  connect(m_editor, &QPlainTextEdit::redoAvailable, m_redoItem, &QAction::setEnabled);

  m_powerMenu = findChild<QMenu*>(QLatin1String(TriggerName::kPowerMenu));
  connect(m_powerMenu, &QMenu::aboutToShow, this, &MainWindow::EnablePowerItems);

  // The toolbar's own menu, on a right click anywhere on the toolbar panel.
  m_toolbarMenu = findChild<QMenu*>(QLatin1String(TriggerName::kToolbarMenu));
  for (QWidget* area : std::initializer_list<QWidget*>{m_toolbarPanel, m_toolBar}) {
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(area, &QWidget::customContextMenuRequested, this,
            [this, area](QPoint at) { m_toolbarMenu->popup(area->mapToGlobal(at)); });
  }

  m_editorMenu = findChild<QMenu*>(QLatin1String(TriggerName::kEditorMenu));
  m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_editor, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { m_editorMenu->popup(m_editor->viewport()->mapToGlobal(at)); });
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("sBar"));
  bar->setSizeGripEnabled(false);
  m_pathPanel = new QLabel;
  m_pathPanel->setObjectName(QStringLiteral("sBarPanel0"));
  m_pathPanel->setFixedWidth(420);
  m_changePanel = new QLabel(QLatin1String(kUnchangedText));
  m_changePanel->setObjectName(QStringLiteral("sBarPanel1"));
  m_changePanel->setFixedWidth(100);
  for (QLabel* panel : {m_pathPanel, m_changePanel}) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
  }
  m_caretPanel = new QLabel;
  m_caretPanel->setObjectName(QStringLiteral("sBarPanel2"));
  m_caretPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // A size of its own, so that the text changing at every key repaints the panel alone, without
  // laying out the status bar again.
  m_caretPanel->setText(QStringLiteral("Ln 9999999, Col 9999999"));
  m_caretPanel->setFixedSize(std::max(110, m_caretPanel->sizeHint().width()),
                             m_caretPanel->sizeHint().height());
  connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::ShowCaretPlace);
  m_lamp = new StatusLamp;
  m_lamp->setObjectName(QStringLiteral("Light"));
  bar->addWidget(m_pathPanel);
  bar->addWidget(m_changePanel);
  bar->addWidget(m_caretPanel);
  ShowCaretPlace();
  bar->addPermanentWidget(m_lamp);
}
