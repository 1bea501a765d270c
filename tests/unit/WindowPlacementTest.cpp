#include <gtest/gtest.h>

#include <QList>
#include <QRect>

#include "platform/WindowPlacement.h"

// Screens' free areas: a 1600 x 1000 screen (a 40-pixel panel at its bottom) and, to its right,
// a 1280 x 1024 one.
const QRect kLeft(0, 0, 1600, 960);
const QRect kRight(1600, 0, 1280, 1024);

TEST(WindowPlacement, RestoredWindowsLandOnAScreenThereIs) {
  struct Case {
    const char* what;
    QRect saved;
    QList<QRect> screens;
    QRect expected;
  };
  const Case cases[] = {
      {"inside its screen: as it was", {100, 80, 800, 600}, {kLeft, kRight}, {100, 80, 800, 600}},
      {"on the second screen: stays there",
       {1700, 50, 900, 700},
       {kLeft, kRight},
       {1700, 50, 900, 700}},
      {"on a screen that is gone: onto the nearest",
       {3000, 200, 800, 600},
       {kLeft},
       {800, 200, 800, 600}},
      {"all but a corner off screen: moved in whole",
       {1502, 928, 800, 600},
       {kLeft},
       {800, 360, 800, 600}},
      {"above and left of every screen",
       {-5000, -3000, 400, 300},
       {kLeft, kRight},
       {0, 0, 400, 300}},
      {"larger than its screen: shrunk to it", {0, 0, 3200, 1960}, {kLeft}, kLeft},
      {"mostly on the second screen: fitted there",
       {1500, 100, 1600, 1100},
       {kLeft, kRight},
       {1600, 0, 1280, 1024}},
      {"no screen known: as it was", {3000, 200, 800, 600}, {}, {3000, 200, 800, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitOntoScreens(c.saved, c.screens), c.expected) << c.what;
  }
}
