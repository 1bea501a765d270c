#include "editor/ProblemsPanel.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>

#include "editor/LiveProblems.h"
#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"

namespace {

// The problems as list rows, read from the analysis as they are drawn: a script with tens of
// thousands of them fills the list at once.
class ProblemsModel : public QAbstractListModel {
 public:
  explicit ProblemsModel(const LiveProblems& problems, QObject* parent)
      : QAbstractListModel(parent),
        m_problems(problems),
        m_errorIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical)),
        m_warningIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {}

  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_problems.Problems().size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const auto& all = m_problems.Problems();
    if (!index.isValid() || index.row() >= static_cast<int>(all.size())) return {};
    const Problem& p = all[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return ProblemText(p);
      case Qt::DecorationRole:
        // The palette's text colour stays, readable on any ground; the icon tells the kinds.
        return p.error ? m_errorIcon : m_warningIcon;
      default:
        return {};
    }
  }

 private:
  const LiveProblems& m_problems;
  // Looked up once: each row drawn asks for one.
  QIcon m_errorIcon;
  QIcon m_warningIcon;
};

// The list asks for a few rows only: the editor above it keeps the window's height.
class ProblemsList : public QListView {
 public:
  QSize sizeHint() const override {
    constexpr int kRowsAsked = 5;
    return {QListView::sizeHint().width(),
            kRowsAsked * (fontMetrics().height() + 4) + 2 * frameWidth()};
  }
};

}  // namespace

ProblemsPanel::ProblemsPanel(QMainWindow& window, ScriptTextEdit& editor, LiveProblems& problems)
    : QDockWidget(QStringLiteral("Problems"), &window), m_editor(editor), m_problems(problems) {
  setObjectName(QStringLiteral("ProblemsDock"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  setProperty(kKeepsItsKeys, true);  // moving through the list is no edit of the script
  m_list = new ProblemsList;
  m_list->setObjectName(QStringLiteral("ProblemsList"));
  m_list->setAccessibleName(QStringLiteral("Problems"));
  m_list->setUniformItemSizes(true);
  const int icon = m_list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_list);
  m_list->setIconSize(QSize(icon, icon));
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setModel(new ProblemsModel(problems, m_list));
  setWidget(m_list);
  window.addDockWidget(Qt::BottomDockWidgetArea, this);

  m_count = new QLabel;
  m_count->setObjectName(QStringLiteral("ProblemCount"));
  m_count->setTextFormat(Qt::PlainText);
  m_count->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  window.statusBar()->addPermanentWidget(m_count);

  // Enter activates the current row; a double click both activates and double-clicks, which
  // goes to the same line twice.
  connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { GoTo(i.row()); });
  connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& i) { GoTo(i.row()); });
  connect(&problems, &LiveProblems::problemsChanged, this, &ProblemsPanel::Show);
  Show();
}

void ProblemsPanel::Show() {
  static_cast<ProblemsModel*>(m_list->model())->Reset();
  m_count->setText(ProblemCountText(m_problems.Problems()));
}

void ProblemsPanel::GoTo(int row) {
  const auto& all = m_problems.Problems();
  if (row < 0 || row >= static_cast<int>(all.size())) return;
  const Problem& p = all[static_cast<std::size_t>(row)];
  m_editor.MoveCaretToLine(p.line);
  m_editor.centerCursor();
  m_editor.setFocus(Qt::OtherFocusReason);
}
