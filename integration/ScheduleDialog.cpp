#include "integration/ScheduleDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "platform/AccessibleNames.h"

ScheduleDialog::ScheduleDialog(std::function<std::vector<Schedule>()> list,
                               std::function<void(const QString&)> remove, QWidget* parent)
    : QDialog(parent), m_list(std::move(list)), m_remove(std::move(remove)) {
  setObjectName(QStringLiteral("ScheduleDialog"));
  setWindowTitle(QStringLiteral("Schedule..."));

  m_schedules = new QListWidget;
  m_schedules->setObjectName(QStringLiteral("ScheduleList"));
  m_schedules->setAccessibleName(QStringLiteral("Scheduled scripts"));
  m_removeButton = new QPushButton(QStringLiteral("&Remove schedule"));
  m_removeButton->setObjectName(QStringLiteral("RemoveScheduleButton"));
  connect(m_removeButton, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = m_schedules->currentItem()) {
      m_remove(item->data(Qt::UserRole).toString());
      Refill();
    }
  });
  auto* existing = new QGroupBox(QStringLiteral("Scheduled scripts"));
  auto* existingLayout = new QVBoxLayout(existing);
  existingLayout->addWidget(m_schedules);
  existingLayout->addWidget(m_removeButton, 0, Qt::AlignRight);

  m_kind = new QComboBox;
  m_kind->setObjectName(QStringLiteral("ScheduleKind"));
  m_kind->addItems({QStringLiteral("Every day at"), QStringLiteral("Every hour"),
                    QStringLiteral("Every week on"), QStringLiteral("Calendar expression")});
  m_time = new QTimeEdit(QTime(7, 0));
  m_time->setObjectName(QStringLiteral("ScheduleTime"));
  m_time->setDisplayFormat(QStringLiteral("HH:mm"));
  m_weekday = new QComboBox;
  m_weekday->setObjectName(QStringLiteral("ScheduleWeekday"));
  m_weekday->addItems({QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                       QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                       QStringLiteral("Friday"), QStringLiteral("Saturday"),
                       QStringLiteral("Sunday")});
  m_expression = new QLineEdit;
  m_expression->setObjectName(QStringLiteral("ScheduleExpression"));
  m_expression->setPlaceholderText(QStringLiteral("Mon..Fri *-*-* 08:00"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Run:"), m_kind);
  form->addRow(QStringLiteral("&Day:"), m_weekday);
  form->addRow(QStringLiteral("&Time:"), m_time);
  form->addRow(QStringLiteral("&Expression:"), m_expression);
  auto* when = new QGroupBox(QStringLiteral("When to run this script"));
  when->setObjectName(QStringLiteral("ScheduleWhen"));
  when->setLayout(form);
  connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { UpdateFields(); });

  auto* buttons = new QDialogButtonBox;
  m_scheduleButton = buttons->addButton(QStringLiteral("&Schedule"), QDialogButtonBox::AcceptRole);
  m_scheduleButton->setObjectName(QStringLiteral("ScheduleButton"));
  buttons->addButton(QDialogButtonBox::Close)->setObjectName(QStringLiteral("CloseButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(existing);
  layout->addWidget(when);
  layout->addWidget(buttons);
  UpdateFields();
}

void ScheduleDialog::SetScript(const QString& scriptPath) {
  findChild<QGroupBox*>(QStringLiteral("ScheduleWhen"))
      ->setTitle(QStringLiteral("When to run %1").arg(QFileInfo(scriptPath).fileName()));
}

ScheduleWhen ScheduleDialog::When() const {
  ScheduleWhen when;
  when.kind = static_cast<ScheduleWhen::Kind>(m_kind->currentIndex());
  when.time = m_time->time();
  when.weekday = m_weekday->currentIndex() + 1;
  when.expression = m_expression->text();
  return when;
}

void ScheduleDialog::showEvent(QShowEvent* event) {
  Refill();
  NameForScreenReaders(*this);
  QDialog::showEvent(event);
}

void ScheduleDialog::Refill() {
  m_schedules->clear();
  for (const Schedule& s : m_list()) {
    auto* item = new QListWidgetItem(QStringLiteral("%1 \u2014 %2").arg(s.scriptPath, s.calendar));
    item->setData(Qt::UserRole, s.unit);
    m_schedules->addItem(item);
  }
  m_removeButton->setEnabled(m_schedules->count() > 0);
  if (m_schedules->count() > 0) m_schedules->setCurrentRow(0);
}

void ScheduleDialog::UpdateFields() {
  const auto kind = static_cast<ScheduleWhen::Kind>(m_kind->currentIndex());
  m_time->setEnabled(kind == ScheduleWhen::Kind::Daily || kind == ScheduleWhen::Kind::Weekly);
  m_weekday->setEnabled(kind == ScheduleWhen::Kind::Weekly);
  m_expression->setEnabled(kind == ScheduleWhen::Kind::Calendar);
}
