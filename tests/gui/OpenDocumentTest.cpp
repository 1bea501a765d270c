#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "platform/LinuxPlatform.h"

// The desktop's handler through xdg-open, as the editor's help, logs and links use it: the window
// never waits for it, and a handler that fails still leads to the editor's own window.
class OpenDocumentTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_bin;
  QByteArray m_path;

  // An xdg-open that answers after `seconds` with `code`.
  void FakeOpener(int seconds, int code) {
    const QString opener = m_bin.filePath(QStringLiteral("xdg-open"));
    QFile::remove(opener);
    QFile f(opener);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nsleep %1\nexit %2\n").arg(seconds).arg(code).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }

 private slots:
  void init() {
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_path);
  }
  void cleanup() { qputenv("PATH", m_path); }

  void theWindowGoesOnWhileTheHandlerWorks() {
    struct Case {
      int code;
      bool fallsBack;
    };
    for (const Case& c : {Case{3, true}, Case{0, false}}) {
      FakeOpener(1, c.code);
      LinuxPlatform platform;
      bool fellBack = false;
      QElapsedTimer timer;
      timer.start();
      platform.OpenDocument(QUrl(QStringLiteral("file:///tmp/x.html")), [&] { fellBack = true; });
      QVERIFY2(timer.elapsed() < 500, "OpenDocument waited for the handler");
      if (c.fallsBack) {
        QTRY_VERIFY_WITH_TIMEOUT(fellBack, 10000);
      } else {
        QTest::qWait(1800);  // the handler has answered by now
        QVERIFY(!fellBack);
      }
    }
  }

  void noHandlerAtAllFallsBack() {
    QFile::remove(m_bin.filePath(QStringLiteral("xdg-open")));
    qputenv("PATH", QFile::encodeName(m_bin.path()));  // and no desktop to ask either
    LinuxPlatform platform;
    bool fellBack = false;
    platform.OpenDocument(QUrl(QStringLiteral("file:///tmp/x.html")), [&] { fellBack = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fellBack, 5000);
  }
};

QTEST_MAIN(OpenDocumentTest)
#include "OpenDocumentTest.moc"
