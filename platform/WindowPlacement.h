#pragma once

#include <QString>
#include <QWidget>

class IniFile;

// A window's placement in the five keys of the form storage: "Flags", "ShowCmd" (1 normal,
// 2 minimised, 3 maximised), "PixelsPerInch", "MinMaxPos" and "NormPos" (left,top,right,bottom of
// the normal frame).
void WritePlacement(IniFile& ini, const QString& section, const QWidget& window);
// Restores the placement when the section holds one; returns whether the window is to be shown
// maximised.
bool RestorePlacement(const IniFile& ini, const QString& section, QWidget& window);

QString FormatFourInts(int a, int b, int c, int d);
bool ParseFourInts(const QString& text, int (&out)[4]);
