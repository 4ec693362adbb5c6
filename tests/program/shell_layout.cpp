// The main window's layout: the widths at the client widths that show the caps and the
// truncation, the three differences between creation and paint, and the sizes never negative.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/layout.h"

namespace {

RECT client(int width, int height) { return RECT{0, 0, width, height}; }

struct WidthCase {
  int width;
  int16_t indent, spacing, but, all, names, text, howmany, foundcap_creation, foundcap_paint, listcap;
};

TEST(ShellLayout, WidthsFollowTheClientWidthUpToTheirCaps) {
  const WidthCase cases[] = {
      // 300: every width by its formula except the paint-time "&Items Found ..." label (cap 100).
      {300, 9, 9, 60, 105, 60, 30, 120, 90, 100, 60},
      // 450: 90 for the buttons both by the cap and by the formula; 157.5 truncated to 157.
      {450, 13, 13, 90, 157, 90, 45, 150, 100, 100, 70},
      // 1000: every width at its cap.
      {1000, 30, 30, 90, 200, 150, 80, 150, 100, 100, 70},
      // 0: nothing at all, and nothing below zero.
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const WidthCase& c : cases) {
    const std::string name = "width " + std::to_string(c.width);
    const LayoutValues created = COMPUTE_LAYOUT_VALUES(client(c.width, 480), LayoutRules::Creation, 0);
    const LayoutValues painted = COMPUTE_LAYOUT_VALUES(client(c.width, 480), LayoutRules::Paint, created.LISTCAPWTDISP);
    EXPECT_EQ(created.RECTWT, c.width) << name;
    EXPECT_EQ(created.RECTHT, 480) << name;
    EXPECT_EQ(created.ALLINDENT, c.indent) << name;
    EXPECT_EQ(created.CHECKSPACING, c.spacing) << name;
    EXPECT_EQ(created.BUTWTDISP, c.but) << name;
    EXPECT_EQ(created.ALLWTDISP, c.all) << name;
    EXPECT_EQ(created.NAMESWTDISP, c.names) << name;
    EXPECT_EQ(created.TEXTWTDISP, c.text) << name;
    EXPECT_EQ(created.HOWMANYWTDISP, c.howmany) << name;
    EXPECT_EQ(created.FOUNDCAPWTDISP, c.foundcap_creation) << name;
    EXPECT_EQ(created.LISTCAPWTDISP, c.listcap) << name;
    EXPECT_EQ(painted.FOUNDCAPWTDISP, c.foundcap_paint) << name;
    EXPECT_EQ(painted.LISTCAPWTDISP, c.listcap) << name;
    EXPECT_EQ(painted.BUTWTDISP, c.but) << name;
    EXPECT_EQ(painted.HOWMANYWTDISP, c.howmany) << name;
  }
}

std::string place(const ControlPlace& p) {
  return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.width) + " " +
         std::to_string(p.height);
}

TEST(ShellLayout, PlacesAtWidth1000) {
  const RECT r = client(1000, 480);
  const LayoutValues v = COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, 70);
  const auto p = COMPUTE_CONTROL_PLACES(r, v, LayoutRules::Paint);
  const char* expected[LAYOUT_CONTROLS] = {
      "905 15 90 30",    // SEARCHWND
      "905 50 90 30",    // CANCELWND
      "5 25 895 30",     // EDITWND
      "5 5 895 15",      // EDITTITLEWND
      "30 60 200 20",    // ALLWND
      "260 60 150 20",   // NAMESWND
      "440 60 80 20",    // TEXTWND
      "820 90 150 130",  // HOWMANYWND
      "30 95 100 20",    // FOUNDCAPWND
      "5 115 990 335",   // FOUNDWND
      "750 95 70 17",    // LISTCAPWND: ends where the combo box begins
      "5 455 990 30",    // MESSAGEWND: reaches 5 pixels below the client area
  };
  for (int i = 0; i < LAYOUT_CONTROLS; ++i) EXPECT_EQ(place(p[i]), expected[i]) << "control " << i;
}

TEST(ShellLayout, CreationDiffersFromPaintInThreePoints) {
  const RECT r = client(300, 300);
  const LayoutValues created = COMPUTE_LAYOUT_VALUES(r, LayoutRules::Creation, 0);
  const auto at_creation = COMPUTE_CONTROL_PLACES(r, created, LayoutRules::Creation);
  const LayoutValues painted = COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, created.LISTCAPWTDISP);
  const auto on_paint = COMPUTE_CONTROL_PLACES(r, painted, LayoutRules::Paint);
  for (int i = 0; i < LAYOUT_CONTROLS; ++i) {
    if (i == L_HOWMANY || i == L_FOUNDCAP) continue;
    EXPECT_EQ(place(at_creation[i]), place(on_paint[i])) << "control " << i;
  }
  EXPECT_EQ(place(at_creation[L_HOWMANY]), "171 89 120 130");
  EXPECT_EQ(place(on_paint[L_HOWMANY]), "171 90 120 130");
  EXPECT_EQ(place(at_creation[L_FOUNDCAP]), "9 95 90 20");
  EXPECT_EQ(place(on_paint[L_FOUNDCAP]), "9 95 100 20");
}

TEST(ShellLayout, NarrowingKeepsTheListingLabelsFirstWidth) {
  const LayoutValues created = COMPUTE_LAYOUT_VALUES(client(1000, 480), LayoutRules::Creation, 0);
  const RECT narrow = client(300, 480);
  const LayoutValues painted = COMPUTE_LAYOUT_VALUES(narrow, LayoutRules::Paint, created.LISTCAPWTDISP);
  const auto p = COMPUTE_CONTROL_PLACES(narrow, painted, LayoutRules::Paint);
  // 70 wide from start-up; its place follows the new combo width (120) and indent (9).
  EXPECT_EQ(place(p[L_LISTCAP]), "101 95 70 17");
  EXPECT_EQ(place(p[L_HOWMANY]), "171 90 120 130");
}

TEST(ShellLayout, SmallClientAreasGiveZeroSizesNeverNegative) {
  // 140 high: the results list would be -5 high; 10 wide: the edit box would be -7 wide.
  const RECT r = client(10, 140);
  const LayoutValues v = COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, 70);
  const auto p = COMPUTE_CONTROL_PLACES(r, v, LayoutRules::Paint);
  EXPECT_EQ(place(p[L_FOUND]), "5 115 0 0");
  EXPECT_EQ(place(p[L_EDIT]), "5 25 0 30");
  EXPECT_EQ(place(p[L_EDITTITLE]), "5 5 0 15");
  EXPECT_EQ(place(p[L_MESSAGE]), "5 115 0 30");
  for (int i = 0; i < LAYOUT_CONTROLS; ++i) {
    EXPECT_GE(p[i].width, 0) << "control " << i;
    EXPECT_GE(p[i].height, 0) << "control " << i;
  }
  // Exactly 145 high leaves the list 0 high; 146 gives it one line of pixels.
  for (const auto& [height, list_height] : {std::pair{145, 0}, std::pair{146, 1}}) {
    const RECT h = client(300, height);
    const auto places = COMPUTE_CONTROL_PLACES(h, COMPUTE_LAYOUT_VALUES(h, LayoutRules::Paint, 60), LayoutRules::Paint);
    EXPECT_EQ(places[L_FOUND].height, list_height) << "height " << height;
  }
}

// The minimum size asked of the host: 312 x 220 for a start at 640 x 480. At 312 the two labels
// of the row above the list just touch (the "&Items Found ..." label ends at 109, where the
// "&Listing ..." label, still 70 wide from start-up, begins); one pixel narrower they overlap. At
// 220 the combo box's dropped list ends at the client area's bottom edge.
TEST(ShellLayout, MinimumSizeIsWhereTheLabelsStopOverlapping) {
  const POINT minimum = MINIMUM_CLIENT_SIZE();
  EXPECT_EQ(minimum.x, 312);
  EXPECT_EQ(minimum.y, 220);
  const int16_t listcap = COMPUTE_LAYOUT_VALUES(client(640, 480), LayoutRules::Creation, 0).LISTCAPWTDISP;
  for (const auto& [width, gap] : {std::pair{312, 0}, std::pair{311, -1}, std::pair{640, 282}}) {
    const RECT r = client(width, 480);
    const auto p = COMPUTE_CONTROL_PLACES(r, COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, listcap), LayoutRules::Paint);
    EXPECT_EQ(p[L_LISTCAP].x - (p[L_FOUNDCAP].x + p[L_FOUNDCAP].width), gap) << "width " << width;
    EXPECT_EQ(p[L_LISTCAP].x + p[L_LISTCAP].width, p[L_HOWMANY].x) << "width " << width;
  }
  const RECT r = client(minimum.x, minimum.y);
  const auto p = COMPUTE_CONTROL_PLACES(r, COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, listcap), LayoutRules::Paint);
  EXPECT_EQ(p[L_HOWMANY].y + p[L_HOWMANY].height, minimum.y);
  EXPECT_GT(p[L_FOUND].height, 0);
  // The rules themselves stay: a window made smaller all the same is laid out as before.
  const RECT small = client(300, 200);
  const auto q = COMPUTE_CONTROL_PLACES(small, COMPUTE_LAYOUT_VALUES(small, LayoutRules::Paint, listcap), LayoutRules::Paint);
  EXPECT_EQ(place(q[L_LISTCAP]), "101 95 70 17");
  EXPECT_EQ(place(q[L_FOUND]), "5 115 290 55");
}

}  // namespace
