#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class IniFile;

// A window's placement in the five keys of the form storage: "Flags", "ShowCmd" (1 normal,
// 2 minimised, 3 maximised), "PixelsPerInch", "MinMaxPos" and "NormPos" (left,top,right,bottom of
// the normal frame).
void WritePlacement(IniFile& ini, const QString& section, const QWidget& window);
// Restores the placement when the section holds one, moved and shrunk onto the nearest screen
// there is now; returns whether the window is to be shown maximised. Positions and sizes are the
// window system's device-independent pixels, so a change of scale keeps the window's size as
// the user sees it.
bool RestorePlacement(const IniFile& ini, const QString& section, QWidget& window);

// `saved` moved and shrunk into the free area of the screen it overlaps most, or, when it
// overlaps none (a screen that is gone), of the screen nearest to it. `free` lists the screens'
// free areas; with none, `saved` is returned as it is.
QRect FitOntoScreens(const QRect& saved, const QList<QRect>& free);

// Whether the program runs on a Wayland compositor, which places windows itself.
bool OnWayland();

// Once a shown window's frame is known: moves and shrinks it so that the frame, title bar and
// borders included, lies on a screen (the saved placement is the window's inner rectangle).
void KeepFrameOnScreen(QWidget& window);

QString FormatFourInts(int a, int b, int c, int d);
bool ParseFourInts(const QString& text, int (&out)[4]);
