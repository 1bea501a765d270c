#pragma once

#include <QDialog>

#include "editor/TextSearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find dialog, and with `replacing` the replace dialog: the text to find (and the
// replacement), whole word, match case and the direction, with a button for each action. The
// dialog only reports the buttons; the window's search does the work.
class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  SearchDialog(bool replacing, QWidget* parent);

  QString FindText() const;
  QString ReplaceText() const;
  SearchOptions Options() const;

 signals:
  void findNextPressed();
  void replacePressed();
  void replaceAllPressed();

 private:
  QLineEdit* m_findText = nullptr;
  QLineEdit* m_replaceText = nullptr;
  QCheckBox* m_wholeWord = nullptr;
  QCheckBox* m_matchCase = nullptr;
  QRadioButton* m_up = nullptr;
  QRadioButton* m_down = nullptr;
};
