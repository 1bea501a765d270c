#include "platform/AccessibleNames.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

// A caption as spoken: without "&" markers and trailing dots or "!".
QString Spoken(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) ||
         text.endsWith(QLatin1Char(':'))) {
    text.chop(1);
  }
  return text.trimmed();
}

}  // namespace

void NameForScreenReaders(QWidget& window) {
  QHash<const QWidget*, QString> buddies;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->buddy() != nullptr) buddies.insert(label->buddy(), Spoken(label->text()));
  }
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->focusPolicy() == Qt::NoFocus || !w->accessibleName().isEmpty()) continue;
    QString name = Spoken(w->toolTip());
    // The label of the control, or of the field the control is part of (a text and its browse
    // button).
    QString label;
    for (const QWidget* p = w; p != nullptr && p != &window && label.isEmpty();
         p = p->parentWidget()) {
      label = buddies.value(p);
    }
    const auto* button = qobject_cast<QAbstractButton*>(w);
    if (name.isEmpty() && button != nullptr && Spoken(button->text()).isEmpty() &&
        !label.isEmpty()) {
      name = QStringLiteral("Choose ") + label;  // a "..." button beside its field
    }
    if (name.isEmpty() && w != nullptr && button == nullptr) name = label;
    if (name.isEmpty() && button != nullptr) name = Spoken(button->text());
    if (name.isEmpty()) {
      if (const auto* edit = qobject_cast<QLineEdit*>(w)) name = Spoken(edit->placeholderText());
    }
    // The text field of an editable drop-down speaks for the drop-down.
    if (name.isEmpty()) {
      if (const auto* combo = qobject_cast<QComboBox*>(w->parentWidget())) {
        name = combo->accessibleName();
      }
    }
    if (!name.isEmpty()) w->setAccessibleName(name);
  }
}
