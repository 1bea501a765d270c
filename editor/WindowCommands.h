#pragma once

#include <QKeyCombination>
#include <array>
#include <span>

// Every command of the main window, declared once: its toolbar button and menu items (by their
// objectNames, TriggerName), their hint and captions, its icon and its key. The window builds
// its toolbar, menus, icons and key bindings from these declarations, and binds each command's
// action to all of its triggers at once.

enum class Command {
  NewScript,  // the toolbar's "New script...": opens its drop-down, no action of its own
  EmptyDocument,
  Wizard,
  DefaultDocument,
  SendToScript,
  Save,
  SaveAs,
  RemoveScript,
  Exit,
  Undo,
  Redo,
  Copy,
  Paste,
  Cut,
  SelectAll,
  Find,
  FindNext,
  Replace,
  ViewLog,
  RereadList,
  Execute,
  CheckSyntax,
  Print,
  RegisterFileType,
  UnregisterFileType,
  AddToSendTo,
  RemoveFromSendTo,
  MakeProgram,
  Schedule,
  Help,
  About,
  ChangeBackground,
  CommandList,
  DialEntryList,
  ServerTypeList,
  GoToLine,
  LineNumbers,
};

struct MenuItemDeclaration {
  const char* name = nullptr;  // objectName; null for no item
  const char* caption = nullptr;
};

struct CommandDeclaration {
  Command id;
  const char* button = nullptr;  // the toolbar button's objectName; null for none
  const char* hint = nullptr;    // the button's hint
  // Its menu items; the key is bound to the first, so that one key never means two items.
  std::array<MenuItemDeclaration, 2> items{};
  // The freedesktop icon name of the button and the items, or null: the desktop theme's icon, or
  // the program's own icon of that name.
  const char* icon = nullptr;
  QKeyCombination key = Qt::Key_unknown;
  QKeyCombination otherKey = Qt::Key_unknown;
  const char* dropDown = nullptr;  // the menu that the button drops down instead of acting
  bool checkable = false;          // its items are switches, each on or off
};

// A menu: its objectName, its caption (null for a context menu or drop-down) and its entries,
// each a menu item's or a submenu's objectName, or null for a separator.
struct MenuDeclaration {
  const char* name;
  const char* caption;
  std::span<const char* const> entries;
};

std::span<const CommandDeclaration> CommandDeclarations();
const CommandDeclaration& DeclarationOf(Command id);
// The declaration whose button or one of whose items has that objectName, with the item's index
// (-1 for the button); null for none.
const CommandDeclaration* DeclarationNaming(const char* name, int* item = nullptr);

// The toolbar, left to right: button objectNames, null for a separator.
std::span<const char* const> ToolbarLayout();
// The menu bar's menus, left to right, then its submenus and the context menus.
std::span<const MenuDeclaration> MenuBarLayout();
std::span<const MenuDeclaration> OtherMenus();
