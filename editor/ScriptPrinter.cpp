#include "editor/ScriptPrinter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>

#include "platform/PlatformError.h"

namespace {

// The page, in the printer's dots, from the top-left corner of the printable area (where the
// painter's origin lies).
struct PageGeometry {
  double dotsPerMm;
  QRectF printable;
  QRectF text;  // inside the margins, which are measured from the paper's edges

  double Mm(double mm) const { return mm * dotsPerMm; }
};

PageGeometry Geometry(const QPrinter& printer) {
  PageGeometry g{};
  g.dotsPerMm = printer.resolution() / 25.4;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  g.printable = QRectF(QPointF(0, 0), page.size());
  g.text = paper.adjusted(g.Mm(25), g.Mm(30), -g.Mm(15), -g.Mm(25)).translated(-page.topLeft());
  return g;
}

// A font by the name a script's printout has always used, and its metric twin on this desktop.
QFont PrintFont(const QString& family, const QString& twin, double points, bool bold, bool italic) {
  QFont font(family);
  font.setFamilies({family, twin});
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// The block at the top of every page: when it was printed, what and from which file. Its places
// are in dots of a 300 dpi printer, the resolution it was laid out for, scaled to this one.
void DrawHeaderBlock(QPainter& painter, const PageGeometry& g, const PrintedScript& script) {
  const double dot = g.dotsPerMm * 25.4 / 300;
  const double left = 120 * dot;
  const double right = g.printable.width() - 240 * dot;
  painter.setPen(QColor(0, 0, 255));
  QFont font = PrintFont(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), 8,
                         true, true);
  painter.setFont(font);
  const QLocale locale;
  const QString when = locale.toString(script.printedAt.date(), QLocale::ShortFormat) +
                       QLatin1Char(' ') +
                       locale.toString(script.printedAt.time(), QLocale::LongFormat);
  const QFontMetricsF first(font, painter.device());
  const double h1 = first.height();
  painter.drawText(QPointF(left, 2 * dot + first.ascent()), when);
  painter.drawLine(QPointF(left, h1), QPointF(right, h1));

  double y = h1 + 2 * dot;
  font.setPointSizeF(10);
  font.setItalic(false);
  const QFontMetricsF labels(font, painter.device());
  const double end = left + labels.horizontalAdvance(QStringLiteral("_____Subject: "));
  QFont regular = font;
  regular.setBold(false);
  const QFontMetricsF values(regular, painter.device());
  for (const auto& [label, value] :
       {std::pair{QStringLiteral("Subject: "), QStringLiteral("FTP Vornex source")},
        std::pair{QStringLiteral("Filename: "), script.scriptPath}}) {
    painter.setFont(font);
    painter.drawText(QPointF(end - labels.horizontalAdvance(label), y + labels.ascent()), label);
    painter.setFont(regular);
    painter.drawText(QPointF(end + 5 * dot, y + values.ascent()), value);
    y += labels.height();
  }
  painter.drawLine(QPointF(left, y), QPointF(right, y));
}

// The footer and the rule under the text.
void DrawPageFrame(QPainter& painter, const PageGeometry& g, int page) {
  painter.setPen(Qt::black);
  const QFont font =
      PrintFont(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), 10, false, false);
  painter.setFont(font);
  const QFontMetricsF metrics(font, painter.device());
  const QRectF column(g.text.left(), g.text.bottom() + g.Mm(6), g.Mm(100), metrics.height());
  painter.drawText(column, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page));
  const double rule = g.text.bottom() + g.Mm(2);
  painter.drawLine(QPointF(g.text.left(), rule), QPointF(g.text.right(), rule));
}

}  // namespace

int PrintScript(QPrinter& printer, const PrintedScript& script,
                const std::function<bool(const QString& status, int page)>& progress) {
  struct Cancelled {};
  auto report = [&progress](const char* status, int page) {
    if (progress && !progress(QLatin1String(status), page)) throw Cancelled{};
  };
  if (progress && !progress(QLatin1String(kPreparingToPrint), 0)) return -1;
  // Coordinates from the printable area's corner, where the header block is placed; the text's
  // margins are measured from the paper's edges.
  printer.setFullPage(false);
  printer.setDocName(script.scriptPath.isEmpty() ? QStringLiteral("Untitled")
                                                 : QFileInfo(script.scriptPath).fileName());
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw PlatformError(printer.outputFileName().isEmpty()
                            ? QStringLiteral("Not be able to start the printing.")
                            : QStringLiteral("Not be able to print to a file."));
  }
  const PageGeometry g = Geometry(printer);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Tabs 8 characters wide. The layout takes the distance in the 96 dpi units of the font's
  // points and scales it to the printer itself.
  const QFontMetricsF textMetrics(script.font, &printer);
  option.setTabStopDistance(8 * textMetrics.horizontalAdvance(QLatin1Char(' ')) * 96.0 /
                            printer.logicalDpiX());

  int page = 0;
  double y = 0;
  try {
    auto startPage = [&] {
      report(kCurrentlyPrinting, page + 1);  // a cancel before the page is begun
      if (page > 0 && !printer.newPage()) {
        painter.end();
        throw PlatformError(QStringLiteral("Not be able to print a new page."));
      }
      ++page;
      DrawHeaderBlock(painter, g, script);
      DrawPageFrame(painter, g, page);
      y = g.text.top();
    };
    startPage();
    for (qsizetype i = 0; i < script.lines.size(); ++i) {
      QTextLayout layout(script.lines[i], script.font, &printer);
      layout.setTextOption(option);
      if (static_cast<std::size_t>(i) < script.formats.size()) {
        layout.setFormats(script.formats[static_cast<std::size_t>(i)]);
      }
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(g.text.width());
      }
      layout.endLayout();
      for (int k = 0; k < layout.lineCount(); ++k) {
        const QTextLine line = layout.lineAt(k);
        if (y + line.height() > g.text.bottom() && y > g.text.top()) startPage();
        line.draw(&painter, QPointF(g.text.left(), y - line.y()));
        y += line.height();
      }
    }
  } catch (const Cancelled&) {
    printer.abort();
    painter.end();
    return -1;
  }
  if (!painter.end()) throw PlatformError(QStringLiteral("Not be able to end the printing."));
  report(kFinishedPrinting, page);
  return page;
}
