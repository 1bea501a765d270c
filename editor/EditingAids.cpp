// The main window's editing aids: the lists that insert command templates, dial-up entry names
// and server-type names where the editor was last clicked, and the server-type menu that
// completes a "SERVERTYPE=" line.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <algorithm>

#include "editor/MainWindow.h"
#include "editor/ScriptText.h"
#include "editor/ScriptTextEdit.h"
#include "platform/Platform.h"
#include "script/CommandTemplates.h"

namespace {

constexpr int kListWidth = 145;
constexpr int kItemHeight = 13;

class FixedHeightItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

QComboBox* MakeList(QWidget* parent, const char* name, int rows) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(true);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->setFixedWidth(kListWidth);
  QFont small = list->font();
  small.setPixelSize(11);
  list->view()->setFont(small);
  list->setItemDelegate(new FixedHeightItems(list));
  if (rows > 0) list->setMaxVisibleItems(rows);
  list->hide();
  return list;
}

// The control stays narrow; its drop-down is as wide as its longest entry.
void FitDropDownWidth(QComboBox* list) {
  QAbstractItemView* view = list->view();
  const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  view->setMinimumWidth(std::max(kListWidth, view->sizeHintForColumn(0) + scrollBar + 8));
}

bool IsWithin(const QWidget* widget, const QWidget* control) {
  return widget == control || control->isAncestorOf(widget);
}

}  // namespace

void MainWindow::BuildEditingAids() {
  // The lists float over the client area, which starts below the menu bar.
  QWidget* client = centralWidget();
  m_commandList = MakeList(client, "ComboBox1", 30);
  m_commandList->setAccessibleName(QStringLiteral("Commands"));
  m_commandList->addItems(LinesFromBytes(CommandTemplates()));
  m_dialEntryList = MakeList(client, "ComboBox2", 0);
  m_dialEntryList->setAccessibleName(QStringLiteral("Dial-up entries"));
  m_serverTypeList = MakeList(client, "ComboBox3", 0);
  m_serverTypeList->setAccessibleName(QStringLiteral("Host names"));
  m_serverTypeList->addItems(LinesFromBytes(ServerTypeListEntries()));
  FitDropDownWidth(m_commandList);
  FitDropDownWidth(m_serverTypeList);
  // A choice from the drop-down (also of the entry already shown) and typing into the text field
  // both count as a change of the list's text. A template ends with a line break.
  auto bind = [this](QComboBox* list, QString suffix) {
    auto insert = [this, list, suffix](const QString& text) {
      RunCommand([&] { InsertFromList(list, text + suffix); });
    };
    connect(list, &QComboBox::textActivated, this, insert);
    connect(list->lineEdit(), &QLineEdit::textEdited, this, insert);
  };
  bind(m_commandList, QStringLiteral("\n"));
  bind(m_dialEntryList, QString());
  bind(m_serverTypeList, QString());

  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &MainWindow::FocusMoved);

  m_serversMenu = new QMenu(this);
  m_serversMenu->setObjectName(QStringLiteral("ServersMenu"));
  for (const ServersMenuEntry& entry : ServersMenuEntries()) {
    if (entry.caption == nullptr) {
      m_serversMenu->addSeparator();
      continue;
    }
    QAction* a = m_serversMenu->addAction(QString::fromLatin1(entry.caption));
    a->setData(entry.nameIndex);
    connect(a, &QAction::triggered, this,
            [this, index = entry.nameIndex] { RunCommand([&] { CompleteServerType(index); }); });
  }
}

void MainWindow::FillDialEntryList() {
  m_dialEntryList->clear();
  m_dialEntryList->addItems(m_platform.DialEntryNames());
  m_dialEntryList->setCurrentIndex(-1);
  FitDropDownWidth(m_dialEntryList);
}

void MainWindow::EditorPressed(QPoint position) {
  m_listDropPoint = QPoint(position.x() + m_listPanel->width(), position.y() + m_toolBar->height());
}

void MainWindow::ShowList(QComboBox* list) {
  list->move(m_listDropPoint);
  list->raise();
  list->show();
  QCoreApplication::processEvents();
  // The template list is hidden when the editor loses the focus, so the editor keeps it; the
  // other two take it, and are hidden when it leaves them.
  if (list != m_commandList) list->setFocus(Qt::PopupFocusReason);
  list->showPopup();
}

void MainWindow::ShowCommandList() { ShowList(m_commandList); }
void MainWindow::ShowDialEntryList() { ShowList(m_dialEntryList); }
void MainWindow::ShowServerTypeList() { ShowList(m_serverTypeList); }

void MainWindow::InsertFromList(QComboBox* list, const QString& text) {
  const int firstLine = m_editor->CaretLine();
  m_editor->InsertText(text);
  // An insertion changes the script as typing does.
  MarkChanged();
  // The change notification coloured the caret's line; a template that split a line left its own
  // line above it.
  if (firstLine != m_editor->CaretLine()) ColourLine(firstLine);
  list->hide();
  m_editor->setFocus();
}

void MainWindow::FocusMoved(QWidget* from, QWidget* to) {
  // A drop-down or menu taking the keyboard, or another program becoming active, is no loss of
  // focus; a control of this window taking it is.
  auto inPopup = [](QWidget* w) { return w->window()->windowType() == Qt::Popup; };
  if (from == nullptr || to == nullptr || inPopup(from) || inPopup(to)) return;
  if (IsWithin(from, m_editor)) m_commandList->hide();
  for (QComboBox* list : {m_dialEntryList, m_serverTypeList}) {
    if (IsWithin(from, list) && !IsWithin(to, list)) list->hide();
  }
}

void MainWindow::OfferServerTypeMenu() {
  const int caretLine = m_editor->CaretLine();
  QString line = m_editor->LineText(caretLine).toUpper();
  line.remove(QLatin1Char(' '));
  if (line != QLatin1String("SERVERTYPE=")) return;
  // The choice completes this line, whatever keys come before it.
  m_serverTypeLine = caretLine;
  m_serversMenu->popup(m_editor->viewport()->mapToGlobal(m_editor->cursorRect().bottomLeft()));
}

void MainWindow::CompleteServerType(int nameIndex) {
  int target = m_editor->CaretLine();
  const bool typed = m_serverTypeLine >= 0 && m_serverTypeLine < m_editor->LineCount();
  if (typed) target = m_serverTypeLine;
  m_serverTypeLine = -1;
  const QString line = m_editor->LineText(target);
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  QString kept = equals < 0 ? QString() : line.left(equals + 1);
  // The line the menu was offered for keeps its keyword even when its "=" went again.
  if (typed && equals < 0) kept = QStringLiteral("ServerType=");
  const QString name = LineFromBytes(ServerTypeNames().at(static_cast<size_t>(nameIndex)));
  m_editor->ReplaceLine(target, kept + QLatin1Char('"') + name + QLatin1Char('"'));
  ColourLine(target);
}
