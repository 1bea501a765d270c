#include "integration/SendToDescriptionDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Whether the description field drops this character: those a file name cannot hold, and the
// control characters, which would break the lines of a menu entry.
bool IsDroppedDescriptionCharacter(QChar c) {
  return c == QLatin1Char('*') || c == QLatin1Char('/') || c == QLatin1Char(':') ||
         c == QLatin1Char('?') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127;
}

}  // namespace

SendToDescriptionDialog::SendToDescriptionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreateASendTo"));
  setWindowTitle(QStringLiteral("CreateASendTo"));

  m_explanation = new QPlainTextEdit;
  m_explanation->setObjectName(QStringLiteral("Memo1"));
  m_explanation->setReadOnly(true);
  m_explanation->setFrameStyle(QFrame::NoFrame);
  m_explanation->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_explanation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_explanation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_explanation->setFocusPolicy(Qt::NoFocus);
  QPalette face = m_explanation->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  m_explanation->setPalette(face);
  QTextOption centred = m_explanation->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  m_explanation->document()->setDefaultTextOption(centred);
  m_explanation->setPlainText(QStringList{
      QStringLiteral(
          "This will create a new menu item in the file manager's Send-To context menu."),
      QStringLiteral("This will allow you to send files from the file manager to the site to "
                     "which this script is "),
      QStringLiteral("designed to send them!"), QString(),
      QStringLiteral("Please provide a description and afterwards - Click [OK] to continue, "
                     "otherwise [Cancel]...")}
                                  .join(QLatin1Char('\n')));
  const QFontMetrics metrics(m_explanation->font());
  int widest = 0;
  for (const QString& line : m_explanation->toPlainText().split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  m_explanation->setFixedSize(widest + 24, metrics.lineSpacing() * 5 + 16);

  m_descriptionLabel = new QLabel(QStringLiteral("Description:"));
  m_descriptionLabel->setObjectName(QStringLiteral("Label1"));
  m_descriptionEdit = new QLineEdit;
  m_descriptionEdit->setObjectName(QStringLiteral("Edit1"));
  m_descriptionLabel->setBuddy(m_descriptionEdit);
  // Typed and pasted text alike: the description names the entry's files.
  connect(m_descriptionEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    QString kept;
    int cursor = m_descriptionEdit->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
      if (!IsDroppedDescriptionCharacter(text[i])) {
        kept += text[i];
      } else if (i < m_descriptionEdit->cursorPosition()) {
        --cursor;
      }
    }
    if (kept == text) return;
    m_descriptionEdit->setText(kept);
    m_descriptionEdit->setCursorPosition(cursor);
  });

  m_problem = new QLabel;
  m_problem->setObjectName(QStringLiteral("ProblemLabel"));
  m_problem->setTextFormat(Qt::PlainText);
  m_problem->setWordWrap(true);
  m_problem->hide();
  connect(m_descriptionEdit, &QLineEdit::textChanged, m_problem, &QWidget::hide);

  m_okButton = new QPushButton(QStringLiteral("OK"));
  m_okButton->setObjectName(QStringLiteral("OKButton"));
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(QStringLiteral("Cancel"));
  m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);  // also Escape

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_explanation, 0, Qt::AlignHCenter);
  layout->addWidget(m_descriptionLabel);
  layout->addWidget(m_descriptionEdit);
  layout->addWidget(m_problem);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString SendToDescriptionDialog::Description() const { return m_descriptionEdit->text(); }

QString SendToDescriptionDialog::Problem() const {
  return m_problem->isHidden() ? QString() : m_problem->text();
}

void SendToDescriptionDialog::accept() {
  const QString problem = m_check ? m_check(Description()) : QString();
  if (problem.isEmpty()) {
    QDialog::accept();
    return;
  }
  m_problem->setText(problem);
  m_problem->show();
  m_descriptionEdit->setFocus();
  m_descriptionEdit->selectAll();
}

void SendToDescriptionDialog::showEvent(QShowEvent* event) {
  m_problem->hide();
  QDialog::showEvent(event);
}
