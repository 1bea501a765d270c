#include "editor/SearchDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QPushButton* AddButton(QVBoxLayout* column, const char* name, const QString& text) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(name));
  column->addWidget(button);
  return button;
}

}  // namespace

SearchDialog::SearchDialog(bool replacing, QWidget* parent) : QDialog(parent) {
  setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);

  auto* fields = new QFormLayout;
  m_findText = new QLineEdit;
  m_findText->setObjectName(QStringLiteral("FindText"));
  m_findText->setMinimumWidth(240);
  fields->addRow(QStringLiteral("Fi&nd what:"), m_findText);
  if (replacing) {
    m_replaceText = new QLineEdit;
    m_replaceText->setObjectName(QStringLiteral("ReplaceText"));
    fields->addRow(QStringLiteral("Re&place with:"), m_replaceText);
  }
  m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"));
  m_wholeWord->setObjectName(QStringLiteral("WholeWord"));
  m_matchCase = new QCheckBox(QStringLiteral("Match &case"));
  m_matchCase->setObjectName(QStringLiteral("MatchCase"));
  auto* direction = new QGroupBox(QStringLiteral("Direction"));
  m_up = new QRadioButton(QStringLiteral("&Up"));
  m_up->setObjectName(QStringLiteral("Up"));
  m_down = new QRadioButton(QStringLiteral("&Down"));
  m_down->setObjectName(QStringLiteral("Down"));
  m_down->setChecked(true);
  auto* directionRow = new QHBoxLayout(direction);
  directionRow->addWidget(m_up);
  directionRow->addWidget(m_down);

  auto* options = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  checks->addWidget(m_wholeWord);
  checks->addWidget(m_matchCase);
  options->addLayout(checks);
  options->addWidget(direction);

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addStretch(1);

  auto* buttons = new QVBoxLayout;
  QPushButton* findNext = AddButton(buttons, "FindNextButton", QStringLiteral("&Find Next"));
  findNext->setDefault(true);
  connect(findNext, &QPushButton::clicked, this, &SearchDialog::findNextPressed);
  if (replacing) {
    connect(AddButton(buttons, "ReplaceButton", QStringLiteral("&Replace")), &QPushButton::clicked,
            this, &SearchDialog::replacePressed);
    connect(AddButton(buttons, "ReplaceAllButton", QStringLiteral("Replace &All")),
            &QPushButton::clicked, this, &SearchDialog::replaceAllPressed);
  }
  connect(AddButton(buttons, "CancelButton", QStringLiteral("Cancel")), &QPushButton::clicked, this,
          &QDialog::reject);  // also Escape; the dialog only hides
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString SearchDialog::FindText() const { return m_findText->text(); }

QString SearchDialog::ReplaceText() const {
  return m_replaceText != nullptr ? m_replaceText->text() : QString();
}

SearchOptions SearchDialog::Options() const {
  // The direction is offered as the standard dialogs offer it; every search runs forwards.
  return {m_matchCase->isChecked(), m_wholeWord->isChecked()};
}
