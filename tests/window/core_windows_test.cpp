// Handles, creation and destruction, text, geometry, painting.
#include <cstring>
#include <set>

#include "core_fixture.h"

namespace coretest {
namespace {

using Windows = Core;

// Keeps the raw handle values of a parent and its child past the parent's destruction. Destroying
// w takes c with it, and from then on each call on either handle answers 0 or FALSE instead of
// failing hard.
TEST_F(Windows, DestroyedHandleIsInvalidAndSafe) {
  HWND w = top("W");
  HWND c = child(w, "C", 0, 0, 10, 10, 5);
  ASSERT_TRUE(IsWindow(w));
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(c));
  // Drops what creation and destruction recorded, so the last check sees only messages caused by
  // the calls on dead handles. An empty log then proves that no procedure was entered for them.
  log().clear();
  EXPECT_EQ(SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(SendMessage(c, WM_USER, 1, 2), 0);
  EXPECT_FALSE(PostMessage(c, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetWindowTextLength(w), 0);
  EXPECT_FALSE(EnableWindow(c, FALSE));
  // Focus must not move to a dead window: SetFocus answers 0 and the focus is still 0 afterwards.
  EXPECT_EQ(SetFocus(c), 0);
  EXPECT_EQ(GetFocus(), 0);
  winsys::WindowInfo info;
  EXPECT_FALSE(winsys::window_info(c, &info));
  EXPECT_TRUE(log().lines.empty());
}

// Covers a window that dies while its own procedure is still on the stack. The outer SendMessage
// must come back with the handler's answer although both windows are gone by then.
TEST_F(Windows, DestroyFromInsideItsOwnProcedure) {
  HWND w = top("W");
  HWND c = child(w, "C", 0, 0, 10, 10);
  // The child destroys its parent while handling a message, then keeps talking to both.
  LRESULT after = -1;
  // Returning true makes *answer the result of the message, which is how 7 reaches the outer
  // SendMessage. Returning false leaves the answer alone.
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* answer) {
    if (hwnd == c && msg == WM_USER) {
      DestroyWindow(w);
      // Both sends go to handles that died one line earlier, so each gives 0 and the sum is 0.
      after = SendMessage(c, WM_USER + 1, 0, 0) + SendMessage(w, WM_USER + 1, 0, 0);
      SetWindowText(c, "gone");
      *answer = 7;
      return true;
    }
    return false;
  };
  EXPECT_EQ(SendMessage(c, WM_USER, 0, 0), 7);
  // after began at -1, so a 0 here shows that the handler ran as well as that the nested sends
  // were refused.
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_TRUE(recorded(WM_USER + 1).empty());
}

// Builds the chain w, A, B plus an unrelated top-level window. The wParam values 1 to 4 number the
// posted messages, so the survivors can be told apart: 1 and 3 belong to the destroyed tree and
// vanish, 2 and 4 stay in their order.
TEST_F(Windows, DestroySendsDestroyToParentThenChildrenAndPurgesTheQueue) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  HWND b = child(a, "B", 0, 0, 5, 5);
  HWND other = top("Other");
  PostMessage(b, WM_USER, 1, 0);
  PostMessage(other, WM_USER, 2, 0);
  PostMessage(w, WM_USER, 3, 0);
  // Posted to no window at all, so destroying w must not remove it.
  PostMessage(0, WM_USER, 4, 0);
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // The quit is requested in the middle of the destruction, before the remaining posted messages
    // are taken. It still has to come out after them.
    if (hwnd == w && msg == WM_DESTROY) PostQuitMessage(0);
    return false;
  };
  log().clear();
  DestroyWindow(w);
  // The order is part of the contract: a parent hears WM_DESTROY before its child, and the child
  // before the grandchild.
  EXPECT_EQ(recorded(WM_DESTROY), (std::vector<std::string>{"W DESTROY", "A DESTROY", "B DESTROY"}));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, other);
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, 0);
  EXPECT_EQ(m.wParam, 4u);
  // Once the window's messages are gone, the next look sees the quit.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
}

// Guards against handle reuse. A slot may become free, but a handle value that once named a
// destroyed window must not name a later one.
TEST_F(Windows, StaleHandlesStayInvalidThroughManyCreations) {
  HWND w = top("W");
  HWND stale = child(w, "C", 0, 0, 1, 1);
  DestroyWindow(stale);
  std::set<HWND> seen;
  for (int i = 0; i < 5000; ++i) {
    HWND c = CreateWindow("Recorder", "", WS_CHILD, 0, 0, 1, 1, w, 0, 0, nullptr);
    ASSERT_NE(c, 0) << "creation " << i;
    ASSERT_NE(c, stale) << "creation " << i;
    ASSERT_FALSE(IsWindow(stale)) << "creation " << i;
    seen.insert(c);
    // Destroyed at once, so a scheme that hands out the last freed value again would repeat itself
    // on the next round.
    DestroyWindow(c);
  }
  // A set keeps one copy of equal values, so 5000 entries mean that no two of the 5000 creations
  // shared a handle.
  EXPECT_EQ(seen.size(), 5000u);
}

// The two orphan cases differ: one child has no parent, the other names 1234, which is not a
// window. Both must be refused with 0.
TEST_F(Windows, CreateRefusesUnknownClassesAndOrphanChildren) {
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow("Recorder", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow("Recorder", "", WS_CHILD, 0, 0, 1, 1, 1234, 0, 0, nullptr), 0);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "recorder";  // class names ignore case
  // Refused because it differs from the already registered "Recorder" only in case.
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = "Fresh";
  EXPECT_NE(RegisterClass(&wc), 0);
  // The same name a second time is a duplicate, even with an identical WNDCLASS.
  EXPECT_EQ(RegisterClass(&wc), 0);
}

TEST_F(Windows, DefaultSizeAndGeometry) {
  // This is the size that CW_USEDEFAULT resolves to, so it has to be set before the window is
  // created.
  winsys::set_default_client_size(500, 200);
  HWND w = CreateWindow("Recorder", "T", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, 0, nullptr);
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 200);
  HWND c = CreateWindow("Recorder", "", WS_CHILD, 7, 9, 30, 40, w, static_cast<HMENU>(12), 0, nullptr);
  // The arguments are position and size, not edges: the child now spans 11 to 61 across and 13 to
  // 73 down in its parent.
  MoveWindow(c, 11, 13, 50, 60, FALSE);
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 60);
  RECT wr, cr;
  GetWindowRect(w, &wr);
  GetWindowRect(c, &cr);
  // The differences equal the child's position exactly, so the parent's window rectangle and its
  // client area share one origin.
  EXPECT_EQ(cr.left - wr.left, 11);
  EXPECT_EQ(cr.top - wr.top, 13);
  winsys::WindowInfo info;
  ASSERT_TRUE(winsys::window_info(c, &info));
  EXPECT_EQ(info.rect.left, 11);
  // info.rect is relative to the parent and holds edges, so the bottom is 13 + 60 = 73.
  EXPECT_EQ(info.rect.bottom, 73);
  EXPECT_EQ(info.id, 12);
  EXPECT_EQ(info.parent, w);
  EXPECT_EQ(GetDlgItem(w, 12), c);
  EXPECT_EQ(GetDlgCtrlID(c), 12);
  char cls[32];
  // The result counts the 8 letters of "Recorder" without the terminator.
  EXPECT_EQ(GetClassName(c, cls, sizeof cls), 8);
  EXPECT_STREQ(cls, "Recorder");
  EXPECT_EQ(winsys::child_windows(w), std::vector<HWND>{c});
  EXPECT_EQ(winsys::top_level_windows(), std::vector<HWND>{w});
}

TEST_F(Windows, GetTextCopiesAtMostSizeMinusOneNeverSplittingACharacter) {
  HWND w = top("W");
  struct Case {
    const char* name;
    const char* text;
    int size;
    const char* expected;
  };
  // The size includes the terminator, so 13 leaves room for 12 bytes. Eleven letters and a
  // two-byte character need 13, so the whole character is dropped and 11 bytes remain; with ten
  // letters it needs exactly 12 and fits. Two \xE9 bytes form no valid sequence, so each counts as
  // a character and the first is kept as the twelfth byte.
  const Case cases[] = {
      {"ascii fits", "hello", 13, "hello"},
      {"ascii cut", "hello world, again", 13, "hello world,"},
      {"size 1", "abc", 1, ""},
      {"two-byte at the edge", "abcdefghijk\xC3\xA9", 13, "abcdefghijk"},
      {"two-byte fits", "abcdefghij\xC3\xA9", 13, "abcdefghij\xC3\xA9"},
      {"three-byte cut", "abcdefghij\xE2\x82\xAC", 13, "abcdefghij"},
      {"four-byte cut", "abcdefghi\xF0\x9F\x98\x80", 13, "abcdefghi"},
      {"latin-1 bytes are single", "abcdefghijk\xE9\xE9", 13, "abcdefghijk\xE9"},
  };
  for (const Case& c : cases) {
    SetWindowText(w, c.text);
    char buf[64];
    // With the buffer filled with 'Z', the terminator sits at buf[n] and buf[n + 1] must still be
    // 'Z'; anything else means a write beyond the copied text.
    std::memset(buf, 'Z', sizeof buf);
    int n = GetWindowText(w, buf, c.size);
    EXPECT_STREQ(buf, c.expected) << c.name;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected))) << c.name;
    EXPECT_EQ(buf[n + 1], 'Z') << c.name << ": wrote past the copy";
  }
  char untouched = 'Q';
  // Size 0 leaves no room even for the terminator, so the buffer is not touched.
  EXPECT_EQ(GetWindowText(w, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'Q');
  SetWindowText(w, "12345");
  EXPECT_EQ(GetWindowTextLength(w), 5);
}

// Counts what the host is told.
class CountingHost : public headless::HeadlessBackend {
 public:
  void frame_dirty(HWND top) override { dirty.push_back(top); }
  void poll(bool ask_host) override { polls.push_back(ask_host); }
  // Holds one entry for each call, repeats included, so its size counts notifications.
  std::vector<HWND> dirty;
  std::vector<bool> polls;
};

TEST_F(Windows, UpdateWindowPaintsOnlyAnInvalidWindowAndMovesDoNotInvalidateTheParent) {
  CountingHost counting;
  winsys::set_backend(&counting);
  HWND w = top("W");
  HWND c = child(w, "C", 0, 0, 10, 10);
  // Uses up the paint that creation may have left pending, so that both windows are valid before
  // the log is cleared.
  UpdateWindow(w);
  UpdateWindow(c);
  log().clear();
  UpdateWindow(w);
  EXPECT_TRUE(recorded(WM_PAINT).empty()) << "a valid window is not painted again";
  // The parent's paint moves its child, as a layout does; that must not ask for another paint.
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (hwnd == w && msg == WM_PAINT) MoveWindow(c, 5, 5, 20, 20, FALSE);
    return false;
  };
  InvalidateRect(w, nullptr, TRUE);
  // Cleared after InvalidateRect, so the entries seen below come from the paint and the move
  // inside it.
  counting.dirty.clear();
  UpdateWindow(w);
  EXPECT_EQ(recorded(WM_PAINT), std::vector<std::string>{"W PAINT"});
  EXPECT_FALSE(counting.dirty.empty()) << "the move marks the frame dirty";
  // The child moved, yet the host is told about the top-level window that contains it.
  for (HWND d : counting.dirty) EXPECT_EQ(d, w);
  log().clear();
  pump();
  EXPECT_TRUE(recorded(WM_PAINT).empty()) << "the layout's moves asked for no paint";
  // Text and enabled changes mark the frame dirty too.
  counting.dirty.clear();
  SetWindowText(c, "new");
  EXPECT_EQ(counting.dirty.size(), 1u);
  EnableWindow(c, FALSE);
  EXPECT_EQ(counting.dirty.size(), 2u);
}

TEST_F(Windows, HeadlessFirstWaitExposesEveryTopLevelWindow) {
  HWND w = top("W");
  // Makes the window valid first. The WM_PAINT taken below can then come only from the first wait,
  // which exposes the window again.
  UpdateWindow(w);
  int idles = 0;
  host.on_idle = [&] {
    ++idles;
    PostMessage(w, WM_USER, 0, 0);
  };
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_PAINT) << "the first wait invalidates without running the driver";
  EXPECT_EQ(idles, 0);
  DispatchMessage(&m);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  // With the paint done the queue was empty, so the second wait ran on_idle once, and the message
  // posted there ended the wait.
  EXPECT_EQ(idles, 1);
}

TEST_F(Windows, HeadlessStallsWhenNothingCanArrive) {
  top("W");
  pump();
  MSG m;
  // Without an idle driver nobody can post anything, so the second GetMessage has to throw instead
  // of waiting for ever.
  host.on_idle = nullptr;
  EXPECT_THROW(
      {
        GetMessage(&m, 0, 0, 0);  // the first exposure paints
        DispatchMessage(&m);
        GetMessage(&m, 0, 0, 0);
      },
      headless::HeadlessStall);
}

}  // namespace
}  // namespace coretest

namespace coretest {
namespace {

TEST_F(Windows, ClassResourcesReachPaintingAndBackends) {
  winsys::IconImage img{};
  // The pixel holds a palette index, not a colour: index 3 leads to 0x123456.
  img.pixels[0] = 3;
  img.palette[3] = 0x123456;
  winsys::register_icon("ICON_3", img);
  HICON icon = LoadIcon(0, "ICON_3");
  ASSERT_NE(icon, 0);
  ASSERT_NE(winsys::icon_image(icon), nullptr);
  EXPECT_EQ(winsys::icon_image(icon)->palette[3], 0x123456u);
  EXPECT_EQ(LoadIcon(0, "NOPE"), 0);
  EXPECT_NE(LoadIcon(0, MAKEINTRESOURCE(IDI_APPLICATION)), 0);
  HCURSOR cross = LoadCursor(0, MAKEINTRESOURCE(IDC_CROSS));
  EXPECT_EQ(cross, IDC_CROSS);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "CorVane";
  wc.hIcon = icon;
  wc.hCursor = cross;
  // By the Win32 convention a system colour stands in for a brush as its index plus one, which
  // keeps colour 0 distinct from no brush.
  wc.hbrBackground = COLOR_WINDOW + 1;
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindow("CorVane", "CorVane", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  EXPECT_EQ(winsys::class_icon(w), icon);
  EXPECT_EQ(winsys::class_cursor(w), IDC_CROSS);
  EXPECT_EQ(winsys::class_background(w), COLOR_WINDOW + 1);
  EXPECT_EQ(winsys::window_hooks(w).paint, nullptr);
  HWND b = CreateWindow("BUTTON", "x", WS_CHILD, 0, 0, 10, 10, w, 0, 0, nullptr);
  EXPECT_NE(winsys::window_hooks(b).paint, nullptr) << "a platform class has its hooks";
  int x = 5;
  // The address must come back unchanged, since no thunk is made for it.
  EXPECT_EQ(MakeProcInstance(&x, 0), static_cast<FARPROC>(&x));
}

// Key state changes when a key message is taken from the queue, not when the key event happens.
// The three peeks take shift down, A down and shift up in turn, and a negative GetKeyState means
// down.
TEST_F(Windows, KeyStateFollowsTheMessagesTaken) {
  HWND w = top("W");
  // Empties the queue, so that each peek below takes exactly one of the three key messages.
  pump();
  key_down(VK_SHIFT);
  key_down('A');
  key_up(VK_SHIFT);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "nothing taken yet";
  MSG m;
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "still down when A was pressed";
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  (void)w;
}

}  // namespace
}  // namespace coretest
