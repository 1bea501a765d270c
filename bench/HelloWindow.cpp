// The start-up benchmark's baseline: a Qt Widgets hello-world, a window with a label, that
// reports its first paint as the editor does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/FirstPaintReport.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
  window.resize(800, 600);
  ReportFirstPaint(window);
  window.show();
  return QApplication::exec();
}
