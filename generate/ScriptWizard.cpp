#include "generate/ScriptWizard.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "generate/RefusedValueMessage.h"
#include "generate/WizardScript.h"
#include "platform/AccessibleNames.h"
#include "platform/IniFile.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/SettingsFiles.h"
#include "platform/WindowPlacement.h"
#include "script/StatementLine.h"

namespace {

constexpr QSize kSize(472, 351);
const QString kSection = QString::fromLatin1(kScriptWizardSection);
const QString kHostPasswordPlaceholder = QStringLiteral("anonymous@example.com");

// The vertical "Scripting" banner along the window's left edge.
class Banner : public QWidget {
 public:
  Banner() { setFixedWidth(36); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x1F, 0x4E, 0x9A));
    fill.setColorAt(1, QColor(0x0B, 0x22, 0x4A));
    p.fillRect(rect(), fill);
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(Qt::white);
    p.translate(width() / 2.0 + 8, height() - 12);
    p.rotate(-90);
    p.drawText(0, 0, QStringLiteral("Scripting"));
  }
};

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QStringList TextLines(const QPlainTextEdit& edit) {
  QStringList lines;
  if (edit.document()->isEmpty()) return lines;
  // Shift+Enter breaks a line inside its block (U+2028): each part is a line of its own.
  static const QRegularExpression kBreakInBlock(QStringLiteral("[\\x{2028}\\x{2029}]"));
  for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
    lines << b.text().split(kBreakInBlock);
  }
  return lines;
}

QLabel* NoteLabel(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

void TellPasswordNotKept(Prompter& prompter) {
  prompter.Message(QStringLiteral("The dial-up password was not kept: no keyring answered.\n\n"
                                  "It is never stored in the clear, so it has to be typed again "
                                  "the next time."),
                   MessageIcon::Information, MessageButtons::Ok);
}

ScriptWizard::ScriptWizard(Prompter& prompter, Platform& platform, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_platform(platform) {
  m_passwordNotKept = [&prompter] { TellPasswordNotKept(prompter); };
  setObjectName(QStringLiteral("ScriptWizard"));
  setWindowTitle(QStringLiteral("Scripting Wizard..."));
  resize(kSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), kSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  m_tabs = new QTabWidget;
  m_tabs->setObjectName(QStringLiteral("PageControl1"));
  m_tabs->setAccessibleName(QStringLiteral("Wizard pages"));
  QStyle* s = style();
  m_tabs->addTab(BuildDescriptionTab(), s->standardIcon(QStyle::SP_FileDialogInfoView),
                 QStringLiteral("Description"));
  m_tabs->addTab(BuildDialupTab(), s->standardIcon(QStyle::SP_DriveNetIcon),
                 QStringLiteral("Dialup"));
  m_tabs->addTab(BuildHostTab(), s->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Host"));
  m_tabs->addTab(BuildActivityTab(), s->standardIcon(QStyle::SP_FileDialogListView),
                 QStringLiteral("Activity"));

  auto* finish =
      new QPushButton(s->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Finish"));
  finish->setObjectName(QStringLiteral("BitBtn1"));
  finish->setAutoDefault(false);
  auto* cancel =
      new QPushButton(s->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  cancel->setAutoDefault(false);
  connect(finish, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // also Escape

  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(finish);
  bar->addWidget(cancel);
  auto* right = new QVBoxLayout;
  right->addWidget(m_tabs, 1);
  right->addLayout(bar);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 8, 8);
  layout->addWidget(new Banner);
  layout->addLayout(right, 1);
}

QString ScriptWizard::DialPasswordKey() { return QStringLiteral("TScriptWizard/Edit2_Text"); }

QWidget* ScriptWizard::BuildDescriptionTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* prompt = new QLabel(
      QStringLiteral("You can write a free text description about the script and it's purpose:"));
  prompt->setWordWrap(true);
  layout->addWidget(prompt);
  m_description = new QPlainTextEdit;
  m_description->setObjectName(QStringLiteral("Memo1"));
  prompt->setBuddy(m_description);
  m_description->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(m_description, 1);
  return tab;
}

QWidget* ScriptWizard::BuildDialupTab() {
  auto* tab = new QWidget;
  auto* form = new QFormLayout(tab);
  m_doNotDial = new QCheckBox(QStringLiteral("Do not dial up!"));
  m_doNotDial->setObjectName(QStringLiteral("CheckBox1"));
  m_dialEntry = new QComboBox;
  m_dialEntry->setObjectName(QStringLiteral("ComboBox1"));
  m_dialEntry->setEditable(true);
  m_dialEntry->setInsertPolicy(QComboBox::NoInsert);
  m_dialUser = new QLineEdit;
  m_dialUser->setObjectName(QStringLiteral("Edit1"));
  m_dialPassword = new QLineEdit;
  m_dialPassword->setObjectName(QStringLiteral("Edit2"));
  m_dialPassword->setEchoMode(QLineEdit::Password);
  connect(m_dialPassword, &QLineEdit::textChanged, this, [this] { m_passwordChanged = true; });
  form->addRow(m_doNotDial);
  form->addRow(QStringLiteral("Dial up entry:"), m_dialEntry);
  form->addRow(QStringLiteral("Username:"), m_dialUser);
  form->addRow(QStringLiteral("Password:"), m_dialPassword);
  connect(m_doNotDial, &QCheckBox::toggled, this, &ScriptWizard::UpdateDialEnabling);
  m_dialEntry->installEventFilter(this);
  return tab;
}

QWidget* ScriptWizard::BuildHostTab() {
  auto* tab = new QWidget;
  auto* form = new QFormLayout(tab);
  auto edit = [](const char* name, const QString& start) {
    auto* e = new QLineEdit(start);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  m_host = edit("Edit3", {});
  m_user = edit("Edit4", QStringLiteral("anonymous"));
  m_password = edit("Edit5", kHostPasswordPlaceholder);
  m_port = edit("Edit6", QStringLiteral("21"));
  m_timeout = edit("Edit7", QStringLiteral("60"));
  m_useProxy = new QCheckBox(QStringLiteral("Connect via Proxy:"));
  m_useProxy->setObjectName(QStringLiteral("CheckBox2"));
  m_proxy = edit("Edit8", {});
  m_proxyPort = edit("Edit10", QStringLiteral("21"));
  form->addRow(QStringLiteral("FTP Host:"), m_host);
  form->addRow(QStringLiteral("User login:"), m_user);
  form->addRow(QStringLiteral("Password:"), m_password);
  form->addRow(QStringLiteral("Port:"), m_port);
  form->addRow(QStringLiteral("Timeout [seconds]:"), m_timeout);
  form->addRow(m_useProxy);
  form->addRow(QStringLiteral("Proxy:"), m_proxy);
  form->addRow(QStringLiteral("Port:"), m_proxyPort);
  connect(m_useProxy, &QCheckBox::toggled, this, &ScriptWizard::UpdateProxyEnabling);
  m_password->installEventFilter(this);
  UpdateProxyEnabling();
  return tab;
}

QWidget* ScriptWizard::BuildActivityTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* group = new QGroupBox(QStringLiteral("[ Action/Command ]"));
  auto* groupLayout = new QHBoxLayout(group);
  auto* chooserLabel = new QLabel(QStringLiteral("Select a command:"));
  groupLayout->addWidget(chooserLabel);
  m_activityChooser = new QComboBox;
  chooserLabel->setBuddy(m_activityChooser);
  m_activityChooser->setObjectName(QStringLiteral("ComboBox2"));
  m_activityChooser->setEditable(true);
  m_activityChooser->setInsertPolicy(QComboBox::NoInsert);
  m_activityChooser->setMaxVisibleItems(20);
  // The field is as wide as the window allows; its drop-down shows the long entries whole.
  m_activityChooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_activityChooser->setMinimumContentsLength(16);
  for (const WizardActivity& activity : WizardActivities()) {
    m_activityChooser->addItem(QString::fromUtf8(activity.listText));
  }
  m_activityChooser->setCurrentIndex(-1);
  QAbstractItemView* entries = m_activityChooser->view();
  entries->setMinimumWidth(entries->sizeHintForColumn(0) +
                           entries->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
  groupLayout->addWidget(m_activityChooser, 1);
  layout->addWidget(group);
  connect(m_activityChooser, &QComboBox::activated, this, &ScriptWizard::ChooseActivity);

  m_activityPanel = new QWidget;
  m_activityPanel->setObjectName(QStringLiteral("ActivityPanel"));
  auto* panelLayout = new QVBoxLayout(m_activityPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  m_activityPages = new QStackedWidget;
  for (int n = 0; n < kWizardActivityCount; ++n) {
    m_pages[static_cast<size_t>(n)] = BuildActivityPage(n);
    m_activityPages->addWidget(m_pages[static_cast<size_t>(n)].page);
  }
  panelLayout->addWidget(m_activityPages);
  m_submit = new QPushButton(QStringLiteral("&Submit!"));
  m_submit->setObjectName(QStringLiteral("Button1"));
  m_submit->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
  cancel->setObjectName(QStringLiteral("Button2"));
  cancel->setAutoDefault(false);
  connect(m_submit, &QPushButton::clicked, this, &ScriptWizard::SubmitActivity);
  connect(cancel, &QPushButton::clicked, this, &ScriptWizard::CancelActivity);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(m_submit);
  bar->addWidget(cancel);
  panelLayout->addLayout(bar);
  m_activityPanel->hide();
  layout->addWidget(m_activityPanel);

  m_activityList = new QPlainTextEdit;
  m_activityList->setObjectName(QStringLiteral("Memo2"));
  m_activityList->setAccessibleName(QStringLiteral("Activities of the script"));
  m_activityList->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(m_activityList, 1);
  return tab;
}

ScriptWizard::ActivityPage ScriptWizard::BuildActivityPage(int activity) {
  const WizardActivity& spec = WizardActivities()[static_cast<size_t>(activity)];
  ActivityPage page;
  page.page = new QWidget;
  page.page->setObjectName(QStringLiteral("Activity%1").arg(activity));
  auto* form = new QFormLayout(page.page);
  form->setContentsMargins(4, 4, 4, 4);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);  // a long label stands above its field
  if (spec.question != nullptr) form->addRow(NoteLabel(spec.question));
  if (spec.note != nullptr) form->addRow(NoteLabel(spec.note));
  if (spec.a.kind != ActivityFieldKind::None) {
    form->addRow(QString::fromUtf8(spec.a.label), FieldControl(spec.a, activity, 'A', page.a));
  }
  if (spec.b.kind != ActivityFieldKind::None) {
    form->addRow(QString::fromUtf8(spec.b.label), FieldControl(spec.b, activity, 'B', page.b));
    page.b->installEventFilter(this);  // the auto-fill as the field takes the focus
  }
  return page;
}

QWidget* ScriptWizard::FieldControl(const ActivityField& field, int activity, char which,
                                    QWidget*& value) {
  const QString name = QStringLiteral("Activity%1%2").arg(activity).arg(QLatin1Char(which));
  const QString start = QString::fromUtf8(field.start);
  switch (field.kind) {
    case ActivityFieldKind::Number: {
      // A number as typed ("2.5" gives its whole part, 2, when submitted), with up and down
      // buttons that step by one.
      auto* box = new QDoubleSpinBox;
      box->setObjectName(name);
      box->setDecimals(3);
      box->setRange(0, 999'999'999);
      box->setValue(start.toDouble());
      value = box;
      return box;
    }
    case ActivityFieldKind::ServerType: {
      auto* box = new QComboBox;
      box->setObjectName(name);
      box->addItem(start);
      box->setEnabled(false);
      value = box;
      return box;
    }
    case ActivityFieldKind::FileBox:
    case ActivityFieldKind::FolderBox: {
      // A text with a button that chooses; a chosen name with a blank comes in double quotes.
      auto* holder = new QWidget;
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      auto* edit = new QLineEdit(start);
      edit->setObjectName(name);
      auto* choose = new QToolButton;
      choose->setText(QStringLiteral("..."));
      const bool folder = field.kind == ActivityFieldKind::FolderBox;
      connect(choose, &QToolButton::clicked, this, [this, edit, folder] {
        const std::optional<QString> chosen = folder ? m_prompter.FolderName(QDir::homePath())
                                                     : m_prompter.OpenFileName(QDir::homePath());
        if (!chosen) return;
        // A name that could not stay one argument is not taken: the field keeps its text.
        if (const std::optional<std::string> fault = ChosenNameFault(Utf8(*chosen))) {
          const QString what = folder ? QStringLiteral("the chosen folder \"")
                                      : QStringLiteral("the chosen file \"");
          TellRefusedValue(
              m_prompter, RefusedValue(Utf8(what + ShownName(*chosen) + QLatin1Char('"')), *fault));
          return;
        }
        edit->setText(chosen->contains(QLatin1Char(' '))
                          ? QLatin1Char('"') + *chosen + QLatin1Char('"')
                          : *chosen);
      });
      row->addWidget(edit, 1);
      row->addWidget(choose);
      holder->setFocusProxy(edit);
      value = edit;
      return holder;
    }
    case ActivityFieldKind::Text:
    case ActivityFieldKind::None:
      break;
  }
  auto* edit = new QLineEdit(start);
  edit->setObjectName(name);
  value = edit;
  return edit;
}

QString ScriptWizard::FieldText(const QWidget* control) {
  if (control == nullptr) return {};
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (const auto* box = qobject_cast<const QDoubleSpinBox*>(control)) {
    return QString::number(box->value(), 'f', box->decimals());
  }
  if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
  return {};
}

void ScriptWizard::SetFieldText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
  if (auto* box = qobject_cast<QDoubleSpinBox*>(control)) box->setValue(text.toDouble());
}

void ScriptWizard::ChooseActivity(int activity) {
  if (activity < 0 || activity >= kWizardActivityCount) return;  // free text: nothing happens
  ActivityPage& page = m_pages[static_cast<size_t>(activity)];
  m_shownActivity = activity;
  if (m_activityChooser->currentIndex() != activity) m_activityChooser->setCurrentIndex(activity);
  m_activityPages->setCurrentIndex(activity);
  m_activityPanel->show();
  if (ActivityEmptiesItsFields(activity)) {
    for (QWidget* field : {page.a, page.b}) {
      if (qobject_cast<QLineEdit*>(field) != nullptr) SetFieldText(field, QString());
    }
  }
  switch (FocusOf(activity)) {
    case ActivityFocus::FirstField:
      if (page.a != nullptr) page.a->setFocus();
      break;
    case ActivityFocus::SubmitButton:
      m_submit->setFocus();
      break;
    case ActivityFocus::Unchanged:
      break;
  }
}

void ScriptWizard::SubmitActivity() {
  const int activity = m_shownActivity;
  if (m_activityPanel->isVisible() && activity >= 0 && activity < kWizardActivityCount) {
    const ActivityPage& page = m_pages[static_cast<size_t>(activity)];
    std::optional<std::vector<std::string>> lines;
    try {
      lines = SubmitLines(activity, Utf8(FieldText(page.a)), Utf8(FieldText(page.b)));
    } catch (const RefusedValue& refused) {
      // The page stays, with what was typed, for the value to be changed.
      TellRefusedValue(m_prompter, refused);
      return;
    }
    if (lines) {
      for (const std::string& line : *lines) m_activityList->appendPlainText(FromUtf8(line));
    }
  }
  CancelActivity();
}

void ScriptWizard::CancelActivity() {
  m_shownActivity = -1;
  m_activityChooser->setCurrentIndex(-1);
  m_activityChooser->setEditText(QString());
  // The chooser takes the focus before the panel goes: a hidden button that held it would lose
  // its default state, and Enter would no longer submit the next activity.
  m_activityChooser->setFocus();
  m_activityPanel->hide();
  m_submit->setDefault(true);
}

bool ScriptWizard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == m_password) {
      const bool anonymous =
          m_user->text().compare(QLatin1String("ANONYMOUS"), Qt::CaseInsensitive) == 0;
      m_password->setEchoMode(anonymous ? QLineEdit::Normal : QLineEdit::Password);
    }
    for (int activity : {8, 9, 13}) {
      ActivityPage& page = m_pages[static_cast<size_t>(activity)];
      if (watched != page.b) continue;
      if (const auto text = AutoFill(activity, Utf8(FieldText(page.a)), Utf8(FieldText(page.b)))) {
        SetFieldText(page.b, FromUtf8(*text));
      }
    }
  }
  if (event->type() == QEvent::FocusOut && watched == m_dialEntry) LookUpDialEntry();
  return QDialog::eventFilter(watched, event);
}

void ScriptWizard::LookUpDialEntry() {
  const QString entry = m_dialEntry->currentText();
  if (entry.isEmpty()) return;
  const DialEntryLogin login = m_platform.LookUpDialEntry(entry);
  switch (login.status) {
    case DialEntryLogin::Status::Found:
      m_dialUser->setText(login.user);
      m_dialPassword->setText(login.password);
      break;
    case DialEntryLogin::Status::Error:  // swallowed: the fields keep their values
      break;
    // Without a dial-up service (no pppd peers at all, as on most desktops) the fields keep what
    // was typed or restored: emptying them would lose a kept password to a Tab key.
    case DialEntryLogin::Status::NoService:
      break;
    case DialEntryLogin::Status::Missing:
      m_dialUser->clear();
      m_dialPassword->clear();
      break;
  }
}

void ScriptWizard::UpdateDialEnabling() {
  const bool dial = !m_doNotDial->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_dialEntry, m_dialUser, m_dialPassword}) {
    w->setEnabled(dial);
  }
}

void ScriptWizard::UpdateProxyEnabling() {
  m_proxy->setEnabled(m_useProxy->isChecked());
  m_proxyPort->setEnabled(m_useProxy->isChecked());
}

void ScriptWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_restored) return;
  m_restored = true;
  NameForScreenReaders(*this);
  RestoreSettings();
  const QString typed = m_dialEntry->currentText();
  m_dialEntry->clear();
  m_dialEntry->addItems(m_platform.DialEntryNames());
  m_dialEntry->setEditText(typed);
  // Typing at once goes into the description, the first thing the wizard asks for.
  m_tabs->setCurrentIndex(0);
  m_description->setFocus();
}

void ScriptWizard::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      ScriptLines();
    } catch (const RefusedValue& refused) {
      // Finish stops: the wizard stays open with every field as it was, the refused one shown.
      TellRefusedValue(m_prompter, refused);
      ShowField(QString::fromStdString(refused.Field()));
      return;
    }
  }
  SaveSettings();
  QDialog::done(result);
}

void ScriptWizard::ShowField(const QString& field) {
  // Fields are named as "<label>" on the <tab> page; the proxy's port and the description in
  // words of their own.
  QWidget* control = nullptr;
  if (field == QLatin1String("the description")) control = m_description;
  if (field.startsWith(QLatin1String("the proxy's "))) control = m_proxyPort;
  for (int tab = 0; control == nullptr && tab < m_tabs->count(); ++tab) {
    const QString page = QStringLiteral(" on the %1 page").arg(m_tabs->tabText(tab));
    if (!field.endsWith(page)) continue;
    for (const QFormLayout* form : m_tabs->widget(tab)->findChildren<QFormLayout*>()) {
      for (int row = 0; control == nullptr && row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
        const auto* text = label != nullptr ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        if (text != nullptr && item != nullptr && item->widget() != nullptr &&
            field == QLatin1Char('"') + text->text() + QLatin1Char('"') + page) {
          control = item->widget();
        }
      }
    }
  }
  if (control == nullptr) return;
  for (int tab = 0; tab < m_tabs->count(); ++tab) {
    if (m_tabs->widget(tab)->isAncestorOf(control)) m_tabs->setCurrentIndex(tab);
  }
  control->setFocus(Qt::OtherFocusReason);
}

void ScriptWizard::RestoreSettings() {
  IniFile ini(WizardSettingsPath(m_platform.SettingsFolder(), m_platform.ProgramFile()));
  ini.Load();
  const ScriptWizardSettings s = ReadScriptWizard(ini);
  m_doNotDial->setChecked(s.doNotDial);
  m_dialEntry->setEditText(s.dialEntry);
  m_dialUser->setText(s.dialUser);
  m_useProxy->setChecked(s.useProxy);
  m_proxy->setText(s.proxyHost);
  m_proxyPort->setText(s.proxyPort);
  UpdateDialEnabling();
  UpdateProxyEnabling();
  // A password that an earlier version kept in the clear moves to the keyring, and leaves the
  // file in any case.
  const QString legacy = TakeLegacyDialPassword(ini);
  if (!legacy.isEmpty()) {
    m_platform.WriteSecret(DialPasswordKey(), legacy);
    ini.Save();
  }
  m_platform.ReadSecret(DialPasswordKey(),
                        [self = QPointer<ScriptWizard>(this)](std::optional<QString> secret) {
                          if (!self) return;
                          self->m_passwordAnswered = true;
                          self->m_keptPassword = secret.value_or(QString());
                          // What was typed or looked up meanwhile stays.
                          if (!self->m_passwordChanged) {
                            self->m_dialPassword->setText(self->m_keptPassword);
                            self->m_passwordChanged = false;
                          }
                        });
  if (RestorePlacement(ini, kSection, *this)) setWindowState(Qt::WindowMaximized);
}

void ScriptWizard::SaveSettings() {
  IniFile ini(WizardSettingsPath(m_platform.SettingsFolder(), m_platform.ProgramFile()));
  ini.Load();
  WriteScriptWizard(ini, {m_doNotDial->isChecked(), m_dialEntry->currentText(), m_dialUser->text(),
                          m_useProxy->isChecked(), m_proxy->text(), m_proxyPort->text()});
  WritePlacement(ini, kSection, *this);
  try {
    ini.Save();
  } catch (const std::exception&) {
    // The settings are a convenience: a folder that cannot be written loses them, not the script.
  }
  // The keyring is written only for a password the user changed: one that has not come back from
  // the keyring yet is left there as it is.
  const QString password = m_dialPassword->text();
  if (!m_passwordChanged || (m_passwordAnswered && password == m_keptPassword)) return;
  m_platform.WriteSecret(DialPasswordKey(), password,
                         [password, tell = m_passwordNotKept](bool kept) {
                           if (!kept && !password.isEmpty() && tell) tell();
                         });
}

QStringList ScriptWizard::ScriptLines() const {
  WizardFields f;
  for (const QString& line : TextLines(*m_description)) f.description.push_back(Utf8(line));
  f.doNotDial = m_doNotDial->isChecked();
  f.dialEntry = Utf8(m_dialEntry->currentText());
  f.dialUser = Utf8(m_dialUser->text());
  f.dialPassword = Utf8(m_dialPassword->text());
  f.host = Utf8(m_host->text());
  f.user = Utf8(m_user->text());
  f.password = Utf8(m_password->text());
  f.port = Utf8(m_port->text());
  f.timeout = Utf8(m_timeout->text());
  f.useProxy = m_useProxy->isChecked();
  f.proxy = Utf8(m_proxy->text());
  f.proxyPort = Utf8(m_proxyPort->text());
  for (const QString& line : TextLines(*m_activityList)) f.activities.push_back(Utf8(line));
  QStringList lines;
  for (const std::string& line : WizardScriptLines(f)) lines << FromUtf8(line);
  return lines;
}
