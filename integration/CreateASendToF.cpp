#include "integration/CreateASendToF.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Whether Edit1KeyPress drops this typed character: those a file name cannot hold.
bool IsDroppedDescriptionCharacter(QChar c) {
  return c == QLatin1Char('*') || c == QLatin1Char('/') || c == QLatin1Char(':') ||
         c == QLatin1Char('?') || c == QLatin1Char('\\');
}

}  // namespace

TCreateASendTo::TCreateASendTo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreateASendTo"));
  setWindowTitle(QStringLiteral("CreateASendTo"));

  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFrameStyle(QFrame::NoFrame);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setFocusPolicy(Qt::NoFocus);
  QPalette face = Memo1->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  Memo1->setPalette(face);
  QTextOption centred = Memo1->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  Memo1->document()->setDefaultTextOption(centred);
  Memo1->setPlainText(QStringList{
      QStringLiteral(
          "This will create a new menu item in Windows Explorer's Send-To context menu."),
      QStringLiteral("This will allow you to send files from the Windows Explorer to the site to "
                     "which this script is "),
      QStringLiteral("designed to send them!"), QString(),
      QStringLiteral("Please provide a description and afterwards - Click [OK] to continue, "
                     "otherwise [Cancel]...")}
                          .join(QLatin1Char('\n')));
  const QFontMetrics metrics(Memo1->font());
  int widest = 0;
  for (const QString& line : Memo1->toPlainText().split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  Memo1->setFixedSize(widest + 24, metrics.lineSpacing() * 5 + 16);

  Label1 = new QLabel(QStringLiteral("Description:"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Label1->setBuddy(Edit1);
  Edit1->installEventFilter(this);

  OKButton = new QPushButton(QStringLiteral("OK"));
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);  // also Escape

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 0, Qt::AlignHCenter);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TCreateASendTo::Description() const { return Edit1->text(); }

bool TCreateASendTo::eventFilter(QObject* watched, QEvent* event) {
  // Edit1KeyPress: typed characters only; a paste is a key combination and passes.
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.size() == 1 && IsDroppedDescriptionCharacter(text.front())) return true;
  }
  return QDialog::eventFilter(watched, event);
}
