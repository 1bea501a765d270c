#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <cmath>

#include "tests/support/MainWindowFixture.h"

namespace {

// The relative luminance of a colour and the contrast of two, as the web's guidelines count them.
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
  QPalette dark;
  for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)},
                              std::pair{QPalette::WindowText, QColor(238, 238, 236)},
                              std::pair{QPalette::Base, QColor(30, 30, 30)},
                              std::pair{QPalette::Text, QColor(238, 238, 236)},
                              std::pair{QPalette::Button, QColor(53, 53, 53)},
                              std::pair{QPalette::ButtonText, QColor(238, 238, 236)}}) {
    dark.setColor(role, colour);
  }
  return dark;
}

}  // namespace

// The script list and the editor under a dark desktop palette.
class DarkPaletteTest : public QObject {
  Q_OBJECT

 private slots:
  void theListAndTheEditorStayReadable() {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    MainWindowFixture f;
    f.Open();
    f.window->show();
    f.AddScript(QStringLiteral("a.ftp"), "; note\r\nHost=\"h\"\r\nplain text\r\n");
    f.Select(QStringLiteral("a.ftp"));
    for (QWidget* w : {static_cast<QWidget*>(&f.List()), static_cast<QWidget*>(&f.Editor())}) {
      for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QPalette& p = w->palette();
        QCOMPARE(p.color(group, QPalette::Base), QColor(255, 255, 225));  // the light yellow
        const double contrast =
            Contrast(p.color(group, QPalette::Text), p.color(group, QPalette::Base));
        QVERIFY2(contrast >= 4.5,
                 qPrintable(w->objectName() + QStringLiteral(" %1").arg(contrast)));
      }
    }
    // The text a line is written in (the window-text colour of its rule) is the dark one.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.Editor().viewport()->repaint();  // lines get their formats as they are painted
    const QTextBlock plain = f.Editor().document()->findBlockByNumber(1);
    QVERIFY(!plain.layout()->formats().isEmpty());
    for (const QTextLayout::FormatRange& r : plain.layout()->formats()) {
      QVERIFY(Contrast(r.format.foreground().color(), QColor(255, 255, 225)) >= 4.5);
    }
    f.Close();
    QApplication::setPalette(before);
  }
};

QTEST_MAIN(DarkPaletteTest)
#include "DarkPaletteTest.moc"
