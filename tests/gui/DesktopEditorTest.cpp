#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include "app/SubsystemCommands.h"
#include "tests/support/MainWindowFixture.h"

// What users of a desktop editor expect of the main window: the question that can be taken back,
// the keys, a list that follows its folder, the title, the focus and the status bar.
class DesktopEditorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  void Load(const QString& name, const QByteArray& bytes) {
    m_f->AddScript(name, bytes);
    m_f->Select(name);
  }
  QString Status(const char* panel) { return m_f->Find<QLabel>(panel).text(); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
  }

  void cleanup() { m_f.reset(); }

  void escapeOnTheQuestionTakesTheActionBack() {
    Load(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->AddScript(QStringLiteral("b.ftp"), "disconnect\r\n");
    m_f->Type(QStringLiteral("x"));
    m_f->prompter.answers = {MessageAnswer::Cancel};  // what Escape or the close button answers
    m_f->Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_f->window->ScriptPath(), m_f->ScriptFile(QStringLiteral("a.ftp")));
    QCOMPARE(m_f->window->SelectedScriptPath(), m_f->ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(m_f->window->IsChanged());
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("xconnect")});
    m_f->prompter.answers = {MessageAnswer::Cancel};
    QVERIFY(!m_f->window->close());  // the window stays open
    QVERIFY(m_f->window->isVisible());
    m_f->prompter.answers = {MessageAnswer::No};  // No still discards
    m_f->Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("disconnect")});
  }

  void theKeysStandBesideTheirItems() {
    const struct {
      const char* item;
      QList<QKeySequence> keys;
    } cases[] = {
        {TriggerName::kSaveItem, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {TriggerName::kSaveAsItem, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {TriggerName::kDefaultItem, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {TriggerName::kExitItem, {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {TriggerName::kUndoItem, {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
        {TriggerName::kRedoItem,
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
        {TriggerName::kRereadListItem, {QKeySequence(Qt::Key_F5)}},
    };
    for (const auto& c : cases) QCOMPARE(m_f->Action(c.item).shortcuts(), c.keys);

    Load(QStringLiteral("a.ftp"), "connect\r\n");
    QVERIFY(!m_f->Action(TriggerName::kUndoItem).isEnabled());
    m_f->Type(QStringLiteral("x"));
    QVERIFY(m_f->Action(TriggerName::kUndoItem).isEnabled());
    m_f->window->MarkUnchanged();
    m_f->Action(TriggerName::kUndoItem).trigger();
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("connect")});
    QVERIFY(m_f->window->IsChanged());  // undoing changes the script too
    QVERIFY(m_f->Action(TriggerName::kRedoItem).isEnabled());
    QTest::keyClick(&m_f->Editor(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("xconnect")});
  }

  // A script given on the command line, from another folder: the list shows that folder with
  // it selected; the next start shows the library again.
  void aScriptGivenOnTheCommandLineOpensInItsFolder() {
    QTemporaryDir elsewhere;
    const QString job = QDir(elsewhere.path()).filePath(QStringLiteral("job.ftp"));
    WriteBytes(job, "; theirs\r\nconnect\r\n");
    m_f->window->OpenGivenScript(job);
    QCOMPARE(m_f->window->ScriptPath(), job);
    QCOMPARE(m_f->Editor().Lines(), (QStringList{"; theirs", "connect"}));
    QCOMPARE(m_f->List().SelectedPath(), job);
    QVERIFY(!m_f->window->IsChanged());

    for (const QString& bad :
         {QDir(elsewhere.path()).filePath(QStringLiteral("gone.ftp")), elsewhere.path()}) {
      m_f->prompter.messages.clear();
      m_f->window->OpenGivenScript(bad);
      QCOMPARE(
          m_f->MessageTexts(),
          QStringList{QStringLiteral("Cannot open \"%1\": it is no .ftp script file.").arg(bad)});
      QCOMPARE(m_f->window->ScriptPath(), job);
    }
    m_f->Open();
    QCOMPARE(QDir(m_f->List().Folder()).canonicalPath(), QDir(m_f->Scripts()).canonicalPath());
  }

  void theListFollowsItsFolderAndKeepsTheSelection() {
    Load(QStringLiteral("b.ftp"), "connect\r\n");
    WriteBytes(m_f->ScriptFile(QStringLiteral("a.ftp")), "connect\r\n");
    QTRY_COMPARE(m_f->List().count(), 2);
    QCOMPARE(m_f->window->SelectedScriptPath(), m_f->ScriptFile(QStringLiteral("b.ftp")));
    QVERIFY(QFile::remove(m_f->ScriptFile(QStringLiteral("a.ftp"))));
    QTRY_COMPARE(m_f->List().count(), 1);
    QCOMPARE(m_f->window->SelectedScriptPath(), m_f->ScriptFile(QStringLiteral("b.ftp")));
  }

  void afterSaveAsTheButtonsFollowTheLines() {
    m_f->Action(TriggerName::kEmptyDocumentItem).trigger();
    QVERIFY(!m_f->Button(TriggerName::kCheckSyntaxButton).isEnabled());
    m_f->Type(QStringLiteral("connect"));
    m_f->prompter.saveNames = {m_f->ScriptFile(QStringLiteral("new.ftp"))};
    QVERIFY(m_f->window->SaveAs());
    QVERIFY(m_f->Button(TriggerName::kCheckSyntaxButton).isEnabled());
    QVERIFY(m_f->Button(TriggerName::kExecuteButton).isEnabled());
    QCOMPARE(Status("sBarPanel0"), m_f->ScriptFile(QStringLiteral("new.ftp")));
  }

  void aFailedCheckLeavesTheFocusOnTheFaultyLine() {
    Load(QStringLiteral("a.ftp"), "connect\r\nnonsense here\r\n");
    m_f->List().setFocus();
    m_f->Button(TriggerName::kCheckSyntaxButton).click();
    QCOMPARE(m_f->Editor().textCursor().selectedText(), QStringLiteral("nonsense here"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&m_f->Editor()));
  }

  void theTitleNamesTheScriptAndItsState() {
    const QString editor = QStringLiteral(" \u2014 Brantive's FTP Vornex - Textorin script editor");
    QCOMPARE(m_f->window->windowTitle(), QStringLiteral("Untitled[*]") + editor);
    Load(QStringLiteral("upload.ftp"), "connect\r\n");
    QCOMPARE(m_f->window->windowTitle(), QStringLiteral("upload.ftp[*]") + editor);
    QVERIFY(!m_f->window->isWindowModified());
    m_f->Type(QStringLiteral("x"));
    QVERIFY(m_f->window->isWindowModified());
  }

  void theServerTypeChoiceCompletesTheLineOfTheEqualsSign() {
    // After the menu is offered: a new line below, or the "=" itself taken back.
    const QList<QList<Qt::Key>> afterwards = {{Qt::Key_Backspace, Qt::Key_Return},
                                              {Qt::Key_Backspace, Qt::Key_Backspace}};
    for (const QList<Qt::Key>& keys : afterwards) {
      Load(QStringLiteral("a%1.ftp").arg(keys.last()), "ServerType=\r\nconnect\r\n");
      m_f->Editor().MoveCaretToLine(0);
      QTest::keyClick(&m_f->Editor(), Qt::Key_End);
      QTest::keyClick(&m_f->Editor(), ' ');  // typed behind the "=": the menu is offered
      QMenu& menu = m_f->Find<QMenu>("ServersMenu");
      QVERIFY(menu.isVisible());
      for (const Qt::Key key : keys) QTest::keyClick(&m_f->Editor(), key);
      for (QAction* entry : menu.actions()) {
        if (entry->isSeparator()) continue;
        entry->trigger();
        break;
      }
      const QString first = m_f->Editor().LineText(0);
      QVERIFY2(first.startsWith(QLatin1String("ServerType=\"")) && first.endsWith('"'),
               qPrintable(first));
      QCOMPARE(m_f->Editor().LineText(1).contains(QLatin1Char('"')), false);
      menu.hide();
      m_f->window->MarkUnchanged();
    }
  }

  void aFullDiskIsNamedAndTheOldFileStaysWhole() {
    const QString disk = m_f->dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(disk));
    // A file system of 16 KB of our own; only root may make one.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=16k"), QStringLiteral("tmpfs"), disk}) != 0) {
      QSKIP("a small file system cannot be mounted here (not root)");
    }
    const auto unmount =
        qScopeGuard([&disk] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString path = QDir(disk).filePath(QStringLiteral("big.ftp"));
    WriteBytes(path, "old\r\n");
    m_f->Editor().SetLines(QStringList(4000, QStringLiteral("; a line that fills the disk")));
    m_f->window->MarkChanged();
    m_f->prompter.saveNames = {path};
    m_f->Action(TriggerName::kSaveAsItem).trigger();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY2(m_f->prompter.messages[0].text.contains(QLatin1String("No space left on device")),
             qPrintable(m_f->prompter.messages[0].text));
    QVERIFY(m_f->prompter.messages[0].text.contains(path));
    QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));
    QVERIFY(m_f->window->IsChanged());
  }

  void theStatusBarShowsTheCaretAndForgetsARemovedScript() {
    Load(QStringLiteral("a.ftp"), "connect\r\nget x\r\n");
    m_f->Editor().MoveCaretToLine(1);
    QTest::keyClick(&m_f->Editor(), Qt::Key_Right);
    QTest::keyClick(&m_f->Editor(), Qt::Key_Right);
    QCOMPARE(Status("sBarPanel2"), QStringLiteral("Ln 2, Col 3"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_f->Button(TriggerName::kRemoveButton).click();
    QCOMPARE(Status("sBarPanel0"), QString());
  }
};

QTEST_MAIN(DesktopEditorTest)
#include "DesktopEditorTest.moc"
