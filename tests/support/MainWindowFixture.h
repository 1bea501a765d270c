#pragma once

#include <QAction>
#include <QDir>
#include <QList>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "editor/CommandNames.h"
#include "editor/FileListBox.h"
#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TestFiles.h"

// A main window on a program folder of its own (a temporary folder holding "Scripts" and the
// settings folder), with scripted dialogs and a scripted platform. Controls are found by their
// objectNames, as a reader of the window's form knows them.
class MainWindowFixture {
 public:
  QTemporaryDir dir;
  FakePrompter prompter;
  FakePlatform platform;
  std::unique_ptr<MainWindow> window;

  MainWindowFixture() { platform.PlaceIn(dir.path()); }
  ~MainWindowFixture() { Close(); }

  // Builds the window; `addCommands` adds the other subsystems' commands, as start-up does.
  MainWindow& Open(const std::function<void(MainWindow&)>& addCommands = {}) {
    Close();
    window = std::make_unique<MainWindow>(prompter, platform);
    if (addCommands) addCommands(*window);
    return *window;
  }

  // Destroys the window without the question about unsaved changes.
  void Close() {
    if (!window) return;
    window->MarkUnchanged();
    window.reset();
  }

  QString Scripts() const { return dir.filePath(QStringLiteral("Scripts")); }
  QString ScriptFile(const QString& name) const { return QDir(Scripts()).filePath(name); }

  // The window's child of that type and objectName; the test ends at once when there is none.
  template <typename T>
  T& Find(const char* name) const {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("the main window has no %s", name);
    return *child;
  }
  FileListBox& List() const { return Find<FileListBox>("fList"); }
  ScriptTextEdit& Editor() const { return window->Editor(); }
  QToolButton& Button(const char* name) const { return Find<QToolButton>(name); }
  QAction& Action(const char* name) const { return Find<QAction>(name); }

  // Writes a script into the library and lets the list show it.
  void AddScript(const QString& name, const QByteArray& bytes) {
    WriteBytes(ScriptFile(name), bytes);
    List().Reread();
  }

  // Selects a script as the user does, by clicking it in the list.
  void Select(const QString& name) {
    const QList<QListWidgetItem*> items = List().findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    List().setCurrentItem(items.front());
  }

  void Type(const QString& text) { QTest::keyClicks(&Editor(), text); }

  QStringList MessageTexts() const {
    QStringList texts;
    for (const auto& m : prompter.messages) texts << m.text;
    return texts;
  }
};
