// The queue: filters, removal, paints, the quit flag, waiting, asking the host.
#include <thread>

#include "core_fixture.h"

namespace coretest {
namespace {

using Queue = Core;

// Notes for each poll whether the queue wanted the host asked, and fetches nothing itself.
class PollRecorder : public headless::HeadlessBackend {
 public:
  void poll(bool ask_host) override { polls.push_back(ask_host); }
  std::vector<bool> polls;
};

TEST_F(Queue, NoRemovePeekLeavesTheMessageForTheRemovingOne) {
  HWND w = top("W");
  pump();
  PostMessage(w, WM_USER, 1, 2);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Queue, RangesTakeOnlyTheirMessages) {
  HWND w = top("W");
  // Uses up the window's first paint, so the paint found below comes from InvalidateRect alone.
  pump();
  PostMessage(w, WM_USER, 0, 0);
  key_down('A');
  click(w, 5, 5);
  key_up('A');
  InvalidateRect(w, nullptr, TRUE);
  // The key range removes both keys and nothing else.
  MSG m;
  std::vector<UINT> keys, mice;
  while (PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) keys.push_back(m.message);
  // No WM_CHAR is here, because nothing called TranslateMessage on the key.
  EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  while (PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) mice.push_back(m.message);
  EXPECT_EQ(mice, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // What is left: the posted message, then the paint.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // A paint stays until the window is validated.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // Until now the paint was peeked twice with PM_REMOVE and came back, since it follows from the
  // invalid area and is no stored message. Dispatching it lets the window validate itself.
  DispatchMessage(&m);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Queue, PaintWaitsBehindPostedMessagesAndTheWheelIsNoMouseRangeMessage) {
  HWND w = top("W");
  // No pump before this, so the first paint is already due when the message is posted, and still
  // comes second.
  PostMessage(w, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER) << "a paint comes when nothing else waits";
  pump();
  winsys::HostEvent wheel{winsys::HostEvent::Wheel};
  wheel.window = w;
  wheel.x = 5;
  wheel.y = 5;
  wheel.delta = -120;
  winsys::host_event(wheel);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEWHEEL);
  // The delta sits in the high word as 16 bits, -120 as 65416; the cast brings the sign back.
  EXPECT_EQ(static_cast<int16_t>(HIWORD(m.wParam)), -120);
}

TEST_F(Queue, QuitComesWhenNoOtherMessageWaits) {
  HWND w = top("W");
  pump();
  // Asked for before the message is posted, yet it is delivered after it: the quit is a flag
  // looked at when the queue is empty, not an entry with a place in line.
  PostQuitMessage(3);
  PostMessage(w, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << "a range without WM_QUIT";
  // GetMessage answers FALSE for the quit and takes the flag with it, so the peek below finds
  // nothing.
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "taken once";
}

TEST_F(Queue, WaitMessageReturnsAtOnceWhenAnythingIsPendingElseWaitsForInput) {
  HWND w = top("W");
  int idles = 0;
  host.on_idle = [&] {
    // The first idle call posts nothing on purpose; only the second gives the wait a reason to
    // end.
    if (++idles == 2) key_down('A');
  };
  WaitMessage();  // the window's first paint is pending
  EXPECT_EQ(idles, 0);
  pump();
  PostMessage(w, WM_USER, 0, 0);
  WaitMessage();
  EXPECT_EQ(idles, 0);
  pump();
  PostQuitMessage(0);
  WaitMessage();
  EXPECT_EQ(idles, 0);
  MSG m;
  // Takes the quit away. Left in place, it would end the next wait at once and hide the exposure.
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  // Nothing pending: the first wait exposes (a paint), then the driver runs until it posts input.
  WaitMessage();
  EXPECT_EQ(idles, 0);
  pump();
  WaitMessage();
  EXPECT_EQ(idles, 2) << "an idle call that posted nothing is followed by another";
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
}

TEST_F(Queue, FilteredPeeksAndPeeksAfterAQuietPeriodAskTheHost) {
  PollRecorder rec;
  winsys::set_backend(&rec);
  MSG m;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The peeks fill polls in this order: 0 after the first pause, 1 unfiltered, 2 filtered, 3
  // unfiltered, 4 after the second pause.
  PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  ASSERT_EQ(rec.polls.size(), 5u);
  EXPECT_TRUE(rec.polls[0]) << "first peek after a quiet period";
  EXPECT_TRUE(rec.polls[2]) << "filtered peek";
  EXPECT_TRUE(rec.polls[4]) << "after another quiet period";
  // The unfiltered peeks in quick succession may skip the host (unless the clock ticked).
  EXPECT_TRUE(!rec.polls[1] || !rec.polls[3]);
}

TEST_F(Queue, FilteredPeekSeesInputStillAtTheHost) {
  // A backend whose input arrives only when the host is asked.
  class LateHost : public headless::HeadlessBackend {
   public:
    HWND window = 0;
    int pending = 0;
    void poll(bool ask_host) override {
      // A poll that does not ask leaves the input at the host, so a peek that failed to ask would
      // find no key.
      if (!ask_host) return;
      for (; pending > 0; --pending) {
        winsys::HostEvent e{winsys::HostEvent::KeyDown};
        e.window = window;
        e.vk = 'X';
        winsys::host_event(e);
      }
    }
  } late;
  late.window = top("W");
  pump();
  winsys::set_backend(&late);
  // The first filtered peek brings both keys into the queue and returns one, the second returns
  // the other, and the third ends the loop.
  late.pending = 2;
  MSG m;
  int removed = 0;
  while (PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) ++removed;
  EXPECT_EQ(removed, 2);
}

TEST_F(Queue, ProgramPeekHookRunsOnlyForTheProgramsPeeks) {
  HWND w = top("W");
  int hooks = 0;
  winsys::set_program_peek_hook([&] {
    // Posts during the second peek. That peek must return the message itself, so the hook has to
    // run before the queue is searched.
    if (++hooks == 2) PostMessage(w, WM_USER, 0, 0);
  });
  MSG m;
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);  // the first paint
  DispatchMessage(&m);
  EXPECT_EQ(hooks, 1);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the hook's input is seen by this very peek";
  EXPECT_EQ(m.message, WM_USER);
  // With the exposure paint out of the way nothing is pending, so the second GetMessage goes idle
  // and gets its message from here.
  host.on_idle = [&] { PostMessage(w, WM_USER + 1, 0, 0); };
  GetMessage(&m, 0, 0, 0);  // exposure paint
  DispatchMessage(&m);
  GetMessage(&m, 0, 0, 0);
  EXPECT_EQ(m.message, WM_USER + 1);
  EXPECT_EQ(hooks, 2) << "GetMessage does not count";
}

TEST_F(Queue, DispatchOfAPaintThatIsNotValidatedDoesNotRepeatForever) {
  HWND w = top("W");
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* answer) {
    *answer = 0;
    return hwnd == w && msg == WM_PAINT;  // skips DefWindowProc
  };
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  DispatchMessage(&m);
  // The window is still invalid, but dispatching the paint was enough to stop it. Otherwise a loop
  // that peeks until nothing is left would not end.
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

}  // namespace
}  // namespace coretest
