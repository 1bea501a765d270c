#pragma once

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <functional>
#include <vector>

class QPrinter;

// What a print of a script shows: its lines with their colours, in the editor's font, and the
// file's path for the header block.
struct PrintedScript {
  QStringList lines;
  std::vector<QList<QTextLayout::FormatRange>> formats;  // per line
  QFont font;
  QString scriptPath;
  QDateTime printedAt;
};

// The stages of a print, as the progress window names them.
inline constexpr char kPreparingToPrint[] = "Preparing to Print";
inline constexpr char kCurrentlyPrinting[] = "Currently Printing";
inline constexpr char kFinishedPrinting[] = "Finished Printing";

// Prints the script on `printer`, page numbers from 1: the text between margins of 30 (top),
// 25 (bottom), 25 (left) and 15 mm (right), wrapped at words, tabs every 8 characters; on every
// page the header block (the time of printing, "Subject:" and "Filename:"), the footer "Page N"
// right-aligned in a 100 mm column, and a rule 2 mm below the text. An empty script prints one
// page. `progress` hears each stage and each page as it begins, and answers whether the print
// goes on: false aborts it (the printer drops the job) and returns -1. Returns the number of
// pages. Throws PlatformError with the printing's own
// messages when a page or the print cannot be made.
int PrintScript(QPrinter& printer, const PrintedScript& script,
                const std::function<bool(const QString& status, int page)>& progress = {});
