#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <cmath>

#include "app/AboutBox.h"
#include "editor/LineNumberArea.h"
#include "integration/RunView.h"
#include "platform/ReadableColour.h"
#include "tests/support/MainWindowFixture.h"

namespace {

// The contrast of two colours as the web's guidelines count it (WCAG 2 relative luminance),
// worked out here on its own so that the editor's ReadableOn is checked against it.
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

// A runner that reports one statement of each outcome and a log line.
constexpr char kOutcomesRunner[] =
    "#!/bin/sh\n"
    "echo '{\"event\":\"log\",\"text\":\"plain line\"}'\n"
    "for o in ok failed skipped stopped; do\n"
    "  echo "
    "'{\"event\":\"statement-end\",\"file\":\"a.ftp\",\"line\":1,\"statement\":\"'$o'\","
    "\"outcome\":\"'$o'\"}'\n"
    "done\n"
    "echo '{\"event\":\"end\",\"code\":0}'\n";

// Every line of the output, its colour against the output's background.
void CheckRunOutput(RunView& view, const char* palette) {
  auto& output = *view.findChild<QPlainTextEdit*>(QStringLiteral("RunOutput"));
  const QColor base = output.palette().color(QPalette::Base);
  int coloured = 0;
  for (QTextBlock b = output.document()->begin(); b.isValid(); b = b.next()) {
    QColor text = output.palette().color(QPalette::Text);
    for (const QTextLayout::FormatRange& r : b.textFormats()) {
      if (r.format.hasProperty(QTextFormat::ForegroundBrush)) {
        text = r.format.foreground().color();
        ++coloured;
      }
    }
    const double contrast = Contrast(text, base);
    QVERIFY2(contrast >= 4.5,
             qPrintable(QStringLiteral("%1: \"%2\" %3 on %4: %5")
                            .arg(QLatin1String(palette), b.text(), text.name(), base.name())
                            .arg(contrast)));
  }
  QCOMPARE(coloured, 4);  // the four outcomes have colours of their own
}

}  // namespace

// Text against its background under a dark desktop palette and the default one: the script
// list and the editor, the Runs panel's output and the About box.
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
    // The gutter's digits, drawn on the window colour: the strongest pixel of a digit has it.
    auto* gutter = f.Editor().findChild<LineNumberArea*>();
    QVERIFY(gutter != nullptr);
    gutter->SetShown(true);
    const QImage digits = gutter->grab().toImage();
    const QColor ground = gutter->palette().color(QPalette::Window);
    double strongest = 1;
    for (int y = 0; y < digits.height(); ++y) {
      for (int x = 0; x < digits.width(); ++x) {
        strongest = std::max(strongest, Contrast(digits.pixelColor(x, y), ground));
      }
    }
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
    f.Close();
    QApplication::setPalette(before);
  }

  void readableColoursKeepTheirHueWhereTheyCan() {
    // A colour readable already stays; one that is not moves towards white or black just enough.
    QCOMPARE(ReadableOn(QColor(0, 120, 0), Qt::white), QColor(0, 120, 0));
    for (const QColor background : {QColor(30, 30, 30), QColor(45, 45, 45), QColor(200, 200, 200),
                                    QColor(0, 0, 128), QColor(128, 128, 128)}) {
      for (const QColor wanted : {QColor(0, 120, 0), QColor(190, 0, 0), QColor(128, 128, 128),
                                  QColor(255, 255, 225), QColor(0, 0, 0)}) {
        const QColor got = ReadableOn(wanted, background);
        QVERIFY2(Contrast(got, background) >= 4.5,
                 qPrintable(got.name() + QStringLiteral(" on ") + background.name()));
        QCOMPARE(ContrastRatio(got, background) >= 4.5, true);
      }
    }
    // The one of 2.1:1 the Runs panel had: dark green on dark grey.
    QVERIFY(Contrast(QColor(0, 120, 0), QColor(30, 30, 30)) < 3);
    const QColor green = ReadableOn(QColor(0, 120, 0), QColor(30, 30, 30));
    QVERIFY(green.green() > green.red() && green.green() > green.blue());
  }

  void theRunsOutputStaysReadable() {
    const QPalette before = QApplication::palette();
    QTemporaryDir dir;
    FakePlatform platform;
    platform.PlaceIn(dir.path());
    FakePrompter prompter;
    const QString runner = dir.filePath(QStringLiteral("runner"));
    WriteBytes(runner, kOutcomesRunner);
    QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const bool dark : {false, true}) {
      QApplication::setPalette(dark ? DarkPalette() : before);
      RunView view(platform, prompter, runner, dir.filePath(QStringLiteral("a.ftp")));
      view.show();
      QSignalSpy finished(&view, &RunView::finished);
      QVERIFY(view.Start());
      QVERIFY(finished.wait(10000));
      QVERIFY2(view.Output().contains(QLatin1String("skipped")), qPrintable(view.Output()));
      CheckRunOutput(view, dark ? "dark" : "default");
      // A change of the palette after the run recolours the lines already shown.
      QApplication::setPalette(dark ? before : DarkPalette());
      CheckRunOutput(view, dark ? "dark, then default" : "default, then dark");
    }
    QApplication::setPalette(before);
  }

  void theAboutBoxStaysReadable() {
    const QPalette before = QApplication::palette();
    QTemporaryDir dir;
    FakePlatform platform;
    platform.PlaceIn(dir.path());
    FakePrompter prompter;
    for (const bool dark : {false, true}) {
      QApplication::setPalette(dark ? DarkPalette() : before);
      AboutBox about(prompter, platform);
      about.show();
      QVERIFY(QTest::qWaitForWindowExposed(&about));
      const QImage shown = about.grab().toImage();
      int checked = 0;
      // The labels are drawn on the box's own background: their text against what is behind
      // them, read off the box as drawn at their left edge (the text is centred).
      for (QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QRect at = label->geometry();
        const QColor behind = shown.pixelColor(at.left() + 1, at.center().y());
        const QColor text = label->palette().color(QPalette::WindowText);
        const double contrast = Contrast(text, behind);
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("%1 \"%2\": %3 on %4: %5")
                                .arg(label->objectName(), label->text(), text.name(), behind.name())
                                .arg(contrast)));
        ++checked;
      }
      QVERIFY(checked >= 4);  // "FTP", the version, the maker and the links
    }
    QApplication::setPalette(before);
  }
};

QTEST_MAIN(DarkPaletteTest)
#include "DarkPaletteTest.moc"
