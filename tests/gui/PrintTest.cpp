#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "editor/ScriptPrinter.h"
#include "tests/support/MainWindowFixture.h"

// Printing the editor's script to PDF, read back with poppler's tools, and the toolbar's
// background picture.
class PrintTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  QString Pdf(const char* name) const { return m_f->dir.filePath(QLatin1String(name)); }

  static QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  void Print(const QString& pdf) {
    m_f->prompter.printFiles = {pdf};
    m_f->Button(TriggerName::kPrintButton).click();
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open();
    m_f->window->show();
  }

  void cleanup() { m_f.reset(); }

  void everyPageHasTheHeaderBlockAndItsNumber() {
    QByteArray bytes;
    for (int i = 0; i < 70; ++i) {
      bytes += "; step " + QByteArray::number(i) + "\r\nconnect\r\nsend \"a" +
               QByteArray::number(i) + ".txt\"\r\n\r\n";
    }
    m_f->AddScript(QStringLiteral("long.ftp"), bytes);
    m_f->Select(QStringLiteral("long.ftp"));  // loaded and coloured; the button enabled
    m_f->Editor().MoveCaretToLine(50);
    Print(Pdf("long.pdf"));
    QCOMPARE(m_f->prompter.messages.size(), 0);
    const QString text = Run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), Pdf("long.pdf"), QStringLiteral("-")});
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(text));
    for (int i = 0; i < pages.size(); ++i) {
      const QString& page = pages[i];
      QVERIFY2(page.contains(QLatin1String("Subject:")), qPrintable(page));
      QVERIFY(page.contains(QLatin1String("FTP Vornex source")));
      QVERIFY(page.contains(QLatin1String("Filename:")));
      QVERIFY(page.contains(m_f->ScriptFile(QStringLiteral("long.ftp"))));
      QVERIFY2(page.contains(QStringLiteral("Page %1").arg(i + 1)), qPrintable(page));
    }
    QVERIFY(pages[0].contains(QLatin1String("; step 0")));
    QVERIFY(text.contains(QLatin1String("send \"a69.txt\"")));
    QCOMPARE(m_f->Editor().CaretLine(), 0);  // the caret is at the start afterwards
    QVERIFY(!m_f->window->IsChanged());

    // The colours of the colouring model: red comments, blue command words in the text.
    const QString prefix = m_f->dir.filePath(QStringLiteral("page"));
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), Pdf("long.pdf"),
         prefix});
    const QImage page(prefix + QStringLiteral("-1.png"));
    QVERIFY(!page.isNull());
    int red = 0;
    int blue = 0;
    const int textTop = static_cast<int>(30 / 25.4 * 40);  // the header block lies above it
    for (int y = textTop; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 110 && c.blue() < 110) ++red;
        if (c.blue() > 180 && c.red() < 110 && c.green() < 110) ++blue;
      }
    }
    QVERIFY2(red > 20 && blue > 20, qPrintable(QStringLiteral("%1 %2").arg(red).arg(blue)));
  }

  void tabsPrintEightCharactersWideOnTheirLine() {
    m_f->AddScript(QStringLiteral("tabs.ftp"), "\tSEND\tx\r\nabcdefgh12345678SEND\r\n");
    m_f->Select(QStringLiteral("tabs.ftp"));
    Print(Pdf("tabs.pdf"));
    const QString text = Run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), Pdf("tabs.pdf"), QStringLiteral("-")});
    QStringList lines = text.split(QLatin1Char('\n'));
    const auto tab = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
      return l.contains(QLatin1String("SEND")) && !l.contains(QLatin1String("abc"));
    });
    const auto plain = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
      return l.contains(QLatin1String("abcdefgh"));
    });
    QVERIFY2(tab != lines.end() && plain != lines.end(), qPrintable(text));
    QVERIFY2(tab->contains(QRegularExpression(QStringLiteral("SEND +x"))), qPrintable(text));
    // The tab takes "SEND" to where the 8 + 8 characters of the other line end.
    const qsizetype column = tab->indexOf(QLatin1String("SEND"));
    const qsizetype expected = plain->indexOf(QLatin1String("abcdefgh")) + 8;
    QVERIFY2(std::abs(column - expected) <= 1, qPrintable(text));
    // The print job is named after the script.
    const QString info = Run(QStringLiteral("pdfinfo"), {Pdf("tabs.pdf")});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title: +tabs.ftp"))),
             qPrintable(info));
  }

  void theHeaderBlockLiesInsideThePrintableArea() {
    m_f->prompter.unprintable = QMarginsF(20, 20, 20, 20);
    Print(Pdf("margins.pdf"));
    const QString prefix = m_f->dir.filePath(QStringLiteral("margins"));
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"),
                                     QStringLiteral("-png"), Pdf("margins.pdf"), prefix});
    const QImage page(prefix + QStringLiteral("-1.png"));
    QVERIFY(!page.isNull());
    int firstBlue = -1;
    for (int y = 0; y < page.height() && firstBlue < 0; ++y) {
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        if (c.blue() > 150 && c.red() < 120 && c.green() < 120) {
          firstBlue = y;
          break;
        }
      }
    }
    QVERIFY2(firstBlue >= static_cast<int>(20 / 25.4 * 40), qPrintable(QString::number(firstBlue)));
  }

  void anEmptyUnnamedDocumentPrintsOnePage() {
    Print(Pdf("empty.pdf"));
    const QString text = Run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), Pdf("empty.pdf"), QStringLiteral("-")});
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains(QLatin1String("Page 1")));
    const QString filename = pages[0].section(QLatin1String("Filename:"), 1).section('\n', 0, 0);
    QCOMPARE(filename.trimmed(), QString());
  }

  void cancellingPrintsNothingAndAFailureIsReported() {
    m_f->Button(TriggerName::kPrintButton).click();  // the dialog is cancelled
    QCOMPARE(m_f->prompter.printDialogs, 1);
    QVERIFY(m_f->window->findChild<QDialog*>(QStringLiteral("PrintProgress")) == nullptr);
    Print(m_f->dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    QCOMPARE(m_f->MessageTexts(), QStringList{QStringLiteral("Not be able to print to a file.")});
  }

  void theProgressNamesEveryStageAndPage() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf("stages.pdf"));
    QStringList heard;
    const int pages = PrintScript(printer, {{QStringLiteral("connect")}, {}, QFont(), {}, {}},
                                  [&heard](const QString& status, int page) {
                                    heard << QStringLiteral("%1 %2").arg(status).arg(page);
                                    return true;
                                  });
    QCOMPARE(pages, 1);
    QCOMPARE(heard, (QStringList{QStringLiteral("Preparing to Print 0"),
                                 QStringLiteral("Currently Printing 1"),
                                 QStringLiteral("Finished Printing 1")}));
  }

  void aPrintCanBeCancelledBetweenPages() {
    QStringList lines;
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("send \"%1\"").arg(i);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf("cut.pdf"));
    QStringList heard;
    const int pages = PrintScript(printer, {lines, {}, QFont(), {}, {}},
                                  [&heard](const QString& status, int page) {
                                    heard << QStringLiteral("%1 %2").arg(status).arg(page);
                                    return page < 3;
                                  });
    QCOMPARE(pages, -1);  // two pages begun, the third never
    QCOMPARE(heard.last(), QStringLiteral("Currently Printing 3"));

    // From the window: its Cancel, Escape, or closing it.
    for (const int way : {0, 1, 2}) {
      QByteArray bytes;
      for (int i = 0; i < 3000; ++i) bytes += "send \"" + QByteArray::number(i) + "\"\r\n";
      m_f->AddScript(QStringLiteral("long.ftp"), bytes);
      m_f->Select(QStringLiteral("long.ftp"));
      QTimer::singleShot(0, this, [this, way] {
        auto* progress = m_f->window->findChild<QDialog*>(QStringLiteral("PrintProgress"));
        QVERIFY(progress != nullptr);
        if (way == 0) progress->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        if (way == 1) QTest::keyClick(progress, Qt::Key_Escape);
        if (way == 2) progress->close();
      });
      Print(Pdf("long.pdf"));
      QCOMPARE(m_f->window->statusBar()->currentMessage(), QStringLiteral("Printing cancelled"));
      QVERIFY(m_f->prompter.messages.isEmpty());
      m_f->window->statusBar()->clearMessage();
    }
  }

  void theToolbarsMenuChangesItsBackground() {
    const QString picture = m_f->dir.filePath(QStringLiteral("tile.png"));
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(10, 200, 30));
    QVERIFY(tile.save(picture));
    m_f->prompter.imageNames = {picture};
    m_f->Action(TriggerName::kChangeBackgroundItem).trigger();
    QCOMPARE(m_f->prompter.imageTitles,
             QStringList{QStringLiteral("Select a background image...")});
    QWidget& panel = m_f->Find<QWidget>("MPanel1");
    QVERIFY(panel.autoFillBackground());
    QCOMPARE(panel.palette().brush(QPalette::Window).texture().toImage().pixelColor(0, 0),
             QColor(10, 200, 30));

    WriteBytes(m_f->dir.filePath(QStringLiteral("bad.png")), "not a picture");
    m_f->prompter.imageNames = {m_f->dir.filePath(QStringLiteral("bad.png"))};
    m_f->Action(TriggerName::kChangeBackgroundItem).trigger();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(QLatin1String("Cannot read the picture")));
  }
};

QTEST_MAIN(PrintTest)
#include "PrintTest.moc"
