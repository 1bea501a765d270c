#pragma once

class QWidget;

// Gives every focusable control of `window` that has no accessible name the name a screen
// reader should speak: its hint (without the trailing dots of a caption), else the text of the
// label that is its buddy, else its own text. Controls with a name already keep it.
void NameForScreenReaders(QWidget& window);
