// STATIC: text set by the program, never the focus, clicks through to the parent.
#include "controls_fixture.h"

namespace ctltest {
namespace {

using Static = Controls;

TEST_F(Static, ALabelNeverTakesTheFocusAndLetsClicksThrough) {
  HWND edit = make("EDIT", WS_BORDER, 10, 100, 100, 24, 1);
  HWND label = make("STATIC", SS_LEFT, 10, 10, 200, 20, 104, " CorVane v1.1 ");
  SetFocus(edit);
  SetWindowText(label, "Found ... 12 Files");
  char buf[64];
  EXPECT_EQ(GetWindowText(label, buf, sizeof buf), 18);
  EXPECT_EQ(std::string(buf), "Found ... 12 Files");
  EXPECT_EQ(SendMessage(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  click(20, 15);
  EXPECT_EQ(GetFocus(), edit);
  winsys::ClassHooks hooks = winsys::window_hooks(label);
  ASSERT_NE(hooks.hit_test, nullptr);
  EXPECT_EQ(hooks.hit_test(label, POINT{5, 5}), HTTRANSPARENT);
  EXPECT_TRUE(codes(104).empty()) << "a label sends nothing";
}

}  // namespace
}  // namespace ctltest
