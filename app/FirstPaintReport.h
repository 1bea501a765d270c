#pragma once

class QWidget;

// When the environment holds VX_REPORT_SHOWN, writes "shown" and a line end to standard output
// once `window` has painted for the first time: what a start-up benchmark waits for. Without it,
// does nothing.
void ReportFirstPaint(QWidget& window);
