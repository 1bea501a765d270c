#pragma once

#include <QString>

#include "platform/Prompter.h"

// The fixed texts of the shell windows, and the one message they share.

inline constexpr char kApplicationTitle[] = "Brantive's FTP Vornex";
inline constexpr char kProductName[] = "Vornex";
inline constexpr char kVersionText[] = "Version 2.50";
inline constexpr char kMakerLine[] = "by Brantive Software";

// The maker's contact data. The domains and telephone numbers are reserved for examples.
inline constexpr char kMakerMail[] = "vornex@example.com";
inline constexpr char kMakerWeb[] = "www.example.com";
inline constexpr char kMakerWebUrl[] = "https://www.example.com/";
inline constexpr char kMakerAddressBlock[] =
    "Brantive Software\n"
    "1 Example Plaza, Suite 250\n"
    "Anytown, ST 00000\n"
    "\n"
    "www.example.com\n"
    "\n"
    "Phone: +1 202 555 0142\n"
    "Fax: +1 202 555 0187\n"
    "\n"
    "vornex@example.com\n"
    "support@example.org";

// Shown when an animation file is missing or is not an animation the player can show; the
// window goes on without it.
inline void ReportAnimationFailure(Prompter& prompter) {
  prompter.Message(QStringLiteral("Cannot open AVI"), MessageIcon::Error, MessageButtons::Ok);
}
