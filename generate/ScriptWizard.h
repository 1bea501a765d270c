#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>

#include "generate/WizardActivities.h"

class Platform;
class Prompter;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QWidget;

// Tells the user that the keyring could not keep the dial-up password.
void TellPasswordNotKept(Prompter& prompter);

// The script wizard: a description, the dial-up and host settings and a list of activities, put
// together by Finish into a new script. The dial-up fields and the proxy are remembered between
// uses (the dial-up password in the keyring, never in the settings file).
class ScriptWizard : public QDialog {
  Q_OBJECT

 public:
  ScriptWizard(Prompter& prompter, Platform& platform, QWidget* parent = nullptr);

  // The script the pages hold, as Finish writes it. Throws RefusedValue for a field that cannot
  // go into it; Finish then tells the user which and stays open.
  QStringList ScriptLines() const;

  // The keyring key of the remembered dial-up password.
  static QString DialPasswordKey();
  // What closing does when the keyring could not keep a typed password; by default a message.
  // It may run after the wizard is gone.
  void SetPasswordNotKeptHandler(std::function<void()> handler) {
    m_passwordNotKept = std::move(handler);
  }

  // The activity chooser's entry `activity` was chosen: its page is shown.
  void ChooseActivity(int activity);
  // Submit and Cancel of the activity panel. A refused field is named in a message, and the
  // panel stays with what was typed.
  void SubmitActivity();
  void CancelActivity();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ActivityPage {
    QWidget* page = nullptr;
    QWidget* a = nullptr;  // the field's control: a line edit, a spin box or a combo box
    QWidget* b = nullptr;
  };

  QWidget* BuildDescriptionTab();
  QWidget* BuildDialupTab();
  QWidget* BuildHostTab();
  QWidget* BuildActivityTab();
  ActivityPage BuildActivityPage(int activity);
  // The control to lay out for a field; `value` gets the one that holds its text.
  QWidget* FieldControl(const ActivityField& field, int activity, char which, QWidget*& value);
  void RestoreSettings();
  void SaveSettings();
  void UpdateDialEnabling();
  void UpdateProxyEnabling();
  void LookUpDialEntry();
  // Shows the page of the field a refusal names, with the focus in the field.
  void ShowField(const QString& field);
  static QString FieldText(const QWidget* control);
  static void SetFieldText(QWidget* control, const QString& text);

  Prompter& m_prompter;
  Platform& m_platform;
  bool m_restored = false;
  // The remembered password comes from the keyring later: until it answers, what the keyring
  // holds is unknown, and a field the user has not changed must not overwrite it.
  bool m_passwordAnswered = false;
  bool m_passwordChanged = false;
  QString m_keptPassword;
  std::function<void()> m_passwordNotKept;
  int m_shownActivity = -1;  // the activity whose page the panel shows

  QTabWidget* m_tabs = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QCheckBox* m_doNotDial = nullptr;
  QComboBox* m_dialEntry = nullptr;
  QLineEdit* m_dialUser = nullptr;
  QLineEdit* m_dialPassword = nullptr;
  QLineEdit* m_host = nullptr;
  QLineEdit* m_user = nullptr;
  QLineEdit* m_password = nullptr;
  QLineEdit* m_port = nullptr;
  QLineEdit* m_timeout = nullptr;
  QCheckBox* m_useProxy = nullptr;
  QLineEdit* m_proxy = nullptr;
  QLineEdit* m_proxyPort = nullptr;
  QComboBox* m_activityChooser = nullptr;
  QWidget* m_activityPanel = nullptr;
  QStackedWidget* m_activityPages = nullptr;
  QPushButton* m_submit = nullptr;
  QPlainTextEdit* m_activityList = nullptr;
  std::array<ActivityPage, kWizardActivityCount> m_pages;
};
