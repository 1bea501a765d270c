#include "integration/RunPanel.h"

#include <QTabWidget>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "integration/RunView.h"
#include "platform/Prompter.h"

RunPanel::RunPanel(MainWindow& window, Platform& platform, Prompter& prompter)
    : QDockWidget(QStringLiteral("Runs"), &window),
      m_window(window),
      m_platform(platform),
      m_prompter(prompter) {
  setObjectName(QStringLiteral("RunPanel"));
  setProperty(kKeepsItsKeys, true);  // an answer typed for a run is no edit of the script
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  m_tabs = new QTabWidget;
  m_tabs->setObjectName(QStringLiteral("RunTabs"));
  m_tabs->setAccessibleName(QStringLiteral("Runs"));
  m_tabs->setTabsClosable(true);
  m_tabs->setDocumentMode(true);
  connect(m_tabs, &QTabWidget::tabCloseRequested, this, &RunPanel::CloseTab);
  setWidget(m_tabs);
  window.addDockWidget(Qt::BottomDockWidgetArea, this);
  hide();  // until the first run
}

RunView* RunPanel::Start(const QString& runner, const QString& script) {
  auto* view = new RunView(m_platform, m_prompter, runner, script);
  // A question of the script brings its run to the front, with the keyboard in its input line.
  connect(view, &RunView::prompted, this, [this, view] {
    if (m_tabs->indexOf(view) >= 0) m_tabs->setCurrentWidget(view);
    show();
    raise();
  });
  // A run that ends with the keyboard in its input line gives the keyboard back to the script.
  connect(view, &RunView::inputClosed, this, [this] { m_window.Editor().setFocus(); });
  const int index = m_tabs->addTab(view, view->Title());
  m_tabs->setCurrentIndex(index);
  show();
  raise();
  if (!view->Start()) return nullptr;
  return view;
}

QList<RunView*> RunPanel::Running() const {
  QList<RunView*> running;
  for (RunView* view : findChildren<RunView*>()) {
    if (view->IsRunning()) running << view;
  }
  return running;
}

void RunPanel::CloseTab(int index) {
  auto* view = qobject_cast<RunView*>(m_tabs->widget(index));
  m_tabs->removeTab(index);
  if (view == nullptr) return;
  if (!view->IsRunning()) {
    view->deleteLater();
    return;
  }
  // Kept, unseen, until the run ends.
  view->hide();
  view->setParent(this);
  connect(view, &RunView::finished, view, &QObject::deleteLater);
}

bool RunPanel::MayClose() {
  const QList<RunView*> running = Running();
  if (running.isEmpty()) return true;
  const MessageAnswer answer = m_prompter.Message(
      QStringLiteral("%1 still running.\n\nDo you want to stop %2?")
          .arg(running.size() == 1 ? QStringLiteral("A script is")
                                   : QStringLiteral("%1 scripts are").arg(running.size()),
               running.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
      MessageIcon::Confirmation, MessageButtons::YesNoCancel);
  if (answer == MessageAnswer::Cancel) return false;
  for (RunView* view : running) answer == MessageAnswer::Yes ? view->Stop() : view->Release();
  return true;
}
