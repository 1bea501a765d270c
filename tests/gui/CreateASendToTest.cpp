#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "integration/CreateASendToF.h"

class CreateASendToTest : public QObject {
  Q_OBJECT

 private slots:
  void showsItsTextAndButtons() {
    TCreateASendTo dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CreateASendTo"));
    const QStringList lines = dialog.Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral(
                           "This will create a new menu item in Windows Explorer's Send-To context "
                           "menu."));
    QVERIFY(lines[1].endsWith(QLatin1String("to which this script is ")));
    QCOMPARE(lines[3], QString());
    QVERIFY(dialog.Memo1->isReadOnly());
    QVERIFY(dialog.OKButton->isDefault());
  }

  void typedFileNameCharactersAreDroppedButAPastePasses() {
    TCreateASendTo dialog;
    dialog.show();
    QTest::keyClicks(dialog.Edit1, QStringLiteral("a*b/c:d?e\\f g"));
    QCOMPARE(dialog.Description(), QStringLiteral("abcdef g"));
    QApplication::clipboard()->setText(QStringLiteral(" x*y/z "));
    QTest::keyClick(dialog.Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialog.Description(), QStringLiteral("abcdef g x*y/z "));  // not trimmed
  }

  void okAcceptsAndEscapeCancels() {
    TCreateASendTo dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(dialog.Edit1, Qt::Key_Return); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(dialog.Edit1, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(CreateASendToTest)
#include "CreateASendToTest.moc"
