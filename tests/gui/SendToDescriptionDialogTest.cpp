#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "integration/SendToDescriptionDialog.h"

namespace {

QLineEdit* DescriptionField(const QDialog& dialog) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"));
}

}  // namespace

class SendToDescriptionDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void showsItsTextAndButtons() {
    SendToDescriptionDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CreateASendTo"));
    auto* explanation = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(explanation);
    const QStringList lines = explanation->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral(
                           "This will create a new menu item in the file manager's Send-To context "
                           "menu."));
    QVERIFY(lines[1].endsWith(QLatin1String("to which this script is ")));
    QCOMPARE(lines[3], QString());
    QVERIFY(explanation->isReadOnly());
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("OKButton"))->isDefault());
  }

  void fileNameCharactersAreDroppedTypedOrPasted() {
    SendToDescriptionDialog dialog;
    dialog.show();
    QTest::keyClicks(DescriptionField(dialog), QStringLiteral("a*b/c:d?e\\f g"));
    QCOMPARE(dialog.Description(), QStringLiteral("abcdef g"));
    QApplication::clipboard()->setText(QStringLiteral(" x*y/z\t:w "));
    QTest::keyClick(DescriptionField(dialog), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialog.Description(), QStringLiteral("abcdef g xyzw "));  // not trimmed
    // The caret stays where the paste ended, among the kept characters.
    QTest::keyClick(DescriptionField(dialog), Qt::Key_Home);
    QTest::keyClick(DescriptionField(dialog), Qt::Key_Right);
    QApplication::clipboard()->setText(QStringLiteral("1?2"));
    QTest::keyClick(DescriptionField(dialog), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(DescriptionField(dialog), QStringLiteral("3"));
    QCOMPARE(dialog.Description(), QStringLiteral("a123bcdef g xyzw "));
  }

  void okAcceptsAndEscapeCancels() {
    SendToDescriptionDialog dialog;
    QTimer::singleShot(0, &dialog,
                       [&dialog] { QTest::keyClick(DescriptionField(dialog), Qt::Key_Return); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QTimer::singleShot(0, &dialog,
                       [&dialog] { QTest::keyClick(DescriptionField(dialog), Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }

  // A refused description keeps the dialog open with the reason; the next one typed is taken.
  void aRefusedDescriptionStaysToBeMended() {
    SendToDescriptionDialog dialog;
    dialog.SetCheck([](const QString& d) {
      return d == QLatin1String("bad") ? QStringLiteral("no good") : QString();
    });
    QString shown;
    QTimer::singleShot(0, &dialog, [&dialog, &shown] {
      QTest::keyClicks(DescriptionField(dialog), QStringLiteral("bad"));
      QTest::keyClick(DescriptionField(dialog), Qt::Key_Return);
      shown = dialog.isVisible() ? dialog.Problem() : QString();
      // The refused text is selected: what is typed next replaces it.
      QTest::keyClicks(DescriptionField(dialog), QStringLiteral("good"));
      QVERIFY(dialog.Problem().isEmpty());  // typing takes the reason away
      QTest::keyClick(DescriptionField(dialog), Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(shown, QStringLiteral("no good"));
    QCOMPARE(dialog.Description(), QStringLiteral("good"));
  }
};

QTEST_MAIN(SendToDescriptionDialogTest)
#include "SendToDescriptionDialogTest.moc"
