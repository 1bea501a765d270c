#pragma once

class QAbstractAnimation;
class QWidget;

// The opening effect of the program's windows: the window grows from its centre to its full frame
// in a fraction of a second. Look only; the window ends where it was placed. Call it right after
// showing the window. Returns the running animation (owned by the window), or nullptr when there
// is nothing to animate (a hidden, maximised or full-screen window).
// On Wayland there is no effect: the window opens at its own size, where the compositor puts it.
QAbstractAnimation* ExplodeWindow(QWidget& window);

// Moves a running opening effect on to where the clock says it should be by now. Qt counts an
// animation's time from the event loop's first tick after it starts, so an effect started just
// before a stretch of work (building the main window behind the splash) would begin only after
// the work, and end that much later.
void CatchUpWithClock(QAbstractAnimation& effect);

// The opening effect of a window whose placement was restored: once the effect ends (at once
// when there is none) the window, frame included, is moved and shrunk onto a screen.
void ExplodeOntoScreen(QWidget& window);
