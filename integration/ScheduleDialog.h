#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "integration/Schedules.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;

// Schedule...: the schedules there are, each removable, and when to run the current script:
// daily at a time, hourly, weekly on a day at a time, or a calendar expression of systemd's.
class ScheduleDialog : public QDialog {
  Q_OBJECT

 public:
  // `remove` drops a schedule by its unit name; the list shows `list()` again afterwards.
  ScheduleDialog(std::function<std::vector<Schedule>()> list,
                 std::function<void(const QString& unit)> remove, QWidget* parent = nullptr);

  void SetScript(const QString& scriptPath);
  ScheduleWhen When() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Refill();
  void UpdateFields();

  std::function<std::vector<Schedule>()> m_list;
  std::function<void(const QString&)> m_remove;
  QListWidget* m_schedules = nullptr;
  QPushButton* m_removeButton = nullptr;
  QComboBox* m_kind = nullptr;
  QTimeEdit* m_time = nullptr;
  QComboBox* m_weekday = nullptr;
  QLineEdit* m_expression = nullptr;
  QPushButton* m_scheduleButton = nullptr;
};
