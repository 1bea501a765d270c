// Every focusable control of every window has a name a screen reader speaks, read through Qt's
// accessibility interface as an assistive technology reads it.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/SubsystemCommands.h"
#include "editor/FindReplace.h"
#include "editor/PrintProgressWindow.h"
#include "editor/SearchDialog.h"
#include "generate/ScriptWizard.h"
#include "integration/RunView.h"
#include "integration/SendToDescriptionDialog.h"
#include "tests/support/MainWindowFixture.h"

namespace {

// The focusable controls of `window` that a screen reader would find without a name.
QStringList Unnamed(QWidget& window) {
  QStringList unnamed;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) continue;
    // A drop-down's list is a window of its own, which names its entries.
    if (w->window() != &window) continue;
    // Qt's own parts (scroll bars, the tab bar's scroll buttons) name themselves.
    if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (a == nullptr || a->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                               QLatin1String(w->metaObject()->className()));
    }
  }
  return unnamed;
}

}  // namespace

class AccessibleNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyFocusableControlHasAName() {
    MainWindowFixture f;
    f.Open([&f](MainWindow& w) { AddSubsystemCommands(w, f.prompter, f.platform); });
    f.window->show();
    QVERIFY2(Unnamed(*f.window).isEmpty(), qPrintable(Unnamed(*f.window).join(QLatin1Char(' '))));
    // The search dialogs, as the Search menu opens them.
    for (const char* item : {TriggerName::kFindItem, TriggerName::kReplaceItem}) {
      f.Action(item).trigger();
    }
    for (const char* dialog : {"FindDialog", "ReplaceDialog"}) {
      SearchDialog& search = f.Find<SearchDialog>(dialog);
      QVERIFY(search.isVisible());
      QVERIFY2(Unnamed(search).isEmpty(), qPrintable(Unnamed(search).join(QLatin1Char(' '))));
    }

    ScriptWizard wizard(f.prompter, f.platform);
    wizard.show();
    QVERIFY2(Unnamed(wizard).isEmpty(), qPrintable(Unnamed(wizard).join(QLatin1Char(' '))));

    AboutBox about(f.prompter, f.platform, {});
    about.show();
    QVERIFY2(Unnamed(about).isEmpty(), qPrintable(Unnamed(about).join(QLatin1Char(' '))));

    SendToDescriptionDialog description;
    description.show();
    QVERIFY2(Unnamed(description).isEmpty(),
             qPrintable(Unnamed(description).join(QLatin1Char(' '))));

    PrintProgressWindow printing;
    printing.show();
    QVERIFY2(Unnamed(printing).isEmpty(), qPrintable(Unnamed(printing).join(QLatin1Char(' '))));

    RunView run(f.platform, f.prompter, QStringLiteral("/bin/true"), QStringLiteral("/x.ftp"));
    run.show();
    QVERIFY2(Unnamed(run).isEmpty(), qPrintable(Unnamed(run).join(QLatin1Char(' '))));
  }
};

QTEST_MAIN(AccessibleNamesTest)
#include "AccessibleNamesTest.moc"
