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

#include "editor/CommandTemplates.h"
#include "editor/ScriptMemo.h"
#include "editor/ScriptText.h"
#include "editor/ScriptingEditorF.h"
#include "platform/Platform.h"

QPoint ListDropPoint;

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

}  // namespace

void TScriptingEditor::BuildEditingAids() {
  // The lists float over the client area, which starts below the menu bar.
  QWidget* client = centralWidget();
  ComboBox1 = MakeList(client, "ComboBox1", 30);
  ComboBox1->addItems(LinesFromBytes(CommandTemplates()));
  ComboBox2 = MakeList(client, "ComboBox2", 0);
  ComboBox3 = MakeList(client, "ComboBox3", 0);
  ComboBox3->addItems(LinesFromBytes(ServerTypeCaptions()));
  FitDropDownWidth(ComboBox1);
  FitDropDownWidth(ComboBox3);
  // A choice from the drop-down (also of the entry already shown) and typing into the text field
  // both count as a change of the list's text.
  auto bind = [this](QComboBox* list, void (TScriptingEditor::*change)(const QString&)) {
    connect(list, &QComboBox::textActivated, this,
            [this, change](const QString& text) { Guard([&] { (this->*change)(text); }); });
    connect(list->lineEdit(), &QLineEdit::textEdited, this,
            [this, change](const QString& text) { Guard([&] { (this->*change)(text); }); });
  };
  bind(ComboBox1, &TScriptingEditor::ComboBox1Change);
  bind(ComboBox2, &TScriptingEditor::ComboBox2Change);
  bind(ComboBox3, &TScriptingEditor::ComboBox3Change);

  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &TScriptingEditor::FocusMoved);

  ServersMenu = new QMenu(this);
  ServersMenu->setObjectName(QStringLiteral("ServersMenu"));
  for (const ServersMenuEntry& entry : ServersMenuEntries()) {
    if (entry.caption == nullptr) {
      ServersMenu->addSeparator();
      continue;
    }
    QAction* a = ServersMenu->addAction(QString::fromLatin1(entry.caption));
    a->setData(entry.tag);
    connect(a, &QAction::triggered, this,
            [this, tag = entry.tag] { Guard([&] { Automatixdetect1Click(tag); }); });
  }
}

void TScriptingEditor::FillDialEntryList() {
  ComboBox2->clear();
  ComboBox2->addItems(m_platform.DialEntryNames());
  ComboBox2->setCurrentIndex(-1);
  FitDropDownWidth(ComboBox2);
}

void TScriptingEditor::Memo1MouseDown(QPoint position) {
  ListDropPoint = QPoint(position.x() + Panel1->width(), position.y() + ToolBar1->height());
}

void TScriptingEditor::ShowList(QComboBox* list) {
  list->move(ListDropPoint);
  list->raise();
  list->show();
  QCoreApplication::processEvents();
  // The template list is hidden when the editor loses the focus, so the editor keeps it; the
  // other two take it, and are hidden when it leaves them.
  if (list != ComboBox1) list->setFocus(Qt::PopupFocusReason);
  list->showPopup();
}

void TScriptingEditor::Commands1Click() { ShowList(ComboBox1); }
void TScriptingEditor::Dialupentries1Click() { ShowList(ComboBox2); }
void TScriptingEditor::Hostnames1Click() { ShowList(ComboBox3); }

void TScriptingEditor::InsertFromList(QComboBox* list, const QString& text) {
  const int firstLine = Memo1->CaretLine();
  Memo1->InsertText(text);
  // An insertion changes the script as typing does.
  MarkChanged();
  // The change notification coloured the caret's line; a template that split a line left its own
  // line above it.
  if (firstLine != Memo1->CaretLine()) ColourLine(firstLine);
  list->hide();
  Memo1->setFocus();
}

void TScriptingEditor::ComboBox1Change(const QString& text) {
  InsertFromList(ComboBox1, text + QLatin1Char('\n'));
}

void TScriptingEditor::ComboBox2Change(const QString& text) { InsertFromList(ComboBox2, text); }

void TScriptingEditor::ComboBox3Change(const QString& text) { InsertFromList(ComboBox3, text); }

void TScriptingEditor::FocusMoved(QWidget* from, QWidget* to) {
  // A drop-down or menu taking the keyboard, or another program becoming active, is no loss of
  // focus; a control of this window taking it is.
  auto inPopup = [](QWidget* w) { return w->window()->windowType() == Qt::Popup; };
  if (from == nullptr || to == nullptr || inPopup(from) || inPopup(to)) return;
  auto within = [from](QWidget* control) { return from == control || control->isAncestorOf(from); };
  if (within(Memo1)) Memo1Exit();
  if (within(ComboBox2) && !(to == ComboBox2 || ComboBox2->isAncestorOf(to))) ComboBox2Exit();
  if (within(ComboBox3) && !(to == ComboBox3 || ComboBox3->isAncestorOf(to))) ComboBox3Exit();
}

void TScriptingEditor::Memo1Exit() { ComboBox1->hide(); }
void TScriptingEditor::ComboBox2Exit() { ComboBox2->hide(); }
void TScriptingEditor::ComboBox3Exit() { ComboBox3->hide(); }

void TScriptingEditor::CheckServerTypeLine() {
  QString line = Memo1->LineText(Memo1->CaretLine()).toUpper();
  line.remove(QLatin1Char(' '));
  if (line != QLatin1String("SERVERTYPE=")) return;
  ServersMenu->popup(Memo1->viewport()->mapToGlobal(Memo1->pos()));
}

void TScriptingEditor::Automatixdetect1Click(int tag) {
  const int caretLine = Memo1->CaretLine();
  const QString line = Memo1->LineText(caretLine);
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  const QString kept = equals < 0 ? QString() : line.left(equals + 1);
  Memo1->ReplaceLine(caretLine,
                     kept + QLatin1Char('"') + ServerTypeNames.value(tag) + QLatin1Char('"'));
  ColourLine(caretLine);
}
