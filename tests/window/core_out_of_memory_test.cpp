// Running out of memory: where the old API has an answer for it, the call gives that answer and
// leaves everything as it was; no std::bad_alloc comes out of it. Each case is run with its
// first, second, third ... allocation failing, until one run needs none to fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "controls_fixture.h"

namespace {

// Counted from when a case arms it: the allocation with this number fails (-1: none).
long g_fail_at = -1;
long g_count = 0;
bool g_failed = false;

void* allocate(std::size_t n) {
  if (g_fail_at >= 0 && g_count++ == g_fail_at) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// Runs `step` with allocation k failing, for k = 0, 1, 2 ... until a run fails none; `check`
// sees what the step answered each time.
void each_failure(const std::function<LRESULT()>& step, const std::function<void(LRESULT, bool failed)>& check) {
  for (long k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    g_count = 0;
    g_failed = false;
    g_fail_at = k;
    LRESULT r = 0;
    bool threw = false;
    try {
      r = step();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    g_fail_at = -1;
    EXPECT_FALSE(threw);
    check(r, g_failed);
    if (!g_failed || k > 10000) break;
  }
}

class OutOfMemory : public ctltest::Controls {};

TEST_F(OutOfMemory, CreateWindowAnswersNoWindowAndLeavesNoneBehind) {
  for (const char* cls : {"BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX"}) {
    SCOPED_TRACE(cls);
    each_failure(
        [&] {
          return static_cast<LRESULT>(CreateWindow(cls, "a text long enough not to fit in a string's own room",
                                                   WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, parent, 0, 0, nullptr));
        },
        [&](LRESULT r, bool) {
          const HWND made = static_cast<HWND>(r);
          const std::vector<HWND> children = winsys::child_windows(parent);
          if (made == 0) {
            EXPECT_TRUE(children.empty());
          } else {
            // a window made is whole
            EXPECT_EQ(children.size(), 1u);
            winsys::WindowInfo info;
            EXPECT_TRUE(winsys::window_info(made, &info));
            EXPECT_EQ(info.class_name, cls);
            DestroyWindow(made);
          }
        });
    pump();
  }
}

TEST_F(OutOfMemory, ALineThatCannotBeStoredIsRefusedWithErrSpace) {
  const HWND list = make("LISTBOX", LBS_NOTIFY | WS_VSCROLL, 10, 10, 200, 120, 1);
  const HWND combo = make("COMBOBOX", CBS_DROPDOWNLIST, 10, 140, 200, 100, 2);
  const std::string line(300, 'x');  // a line that needs room of its own
  struct Case {
    const char* name;
    HWND hwnd;
    UINT add, count, get;
    WPARAM at;
    LRESULT errspace;
  };
  const Case cases[] = {
      {"LB_ADDSTRING", list, LB_ADDSTRING, LB_GETCOUNT, LB_GETTEXT, 0, LB_ERRSPACE},
      {"LB_INSERTSTRING at 0", list, LB_INSERTSTRING, LB_GETCOUNT, LB_GETTEXT, 0, LB_ERRSPACE},
      {"CB_ADDSTRING", combo, CB_ADDSTRING, CB_GETCOUNT, CB_GETLBTEXT, 0, CB_ERRSPACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessage(c.hwnd, c.add, 0, reinterpret_cast<LPARAM>("first"));
    auto text = [&](LRESULT i) {
      std::string got(line.size() + 1, '\0');
      const LRESULT n = SendMessage(c.hwnd, c.get, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(got.data()));
      got.resize(n < 0 ? 0 : static_cast<size_t>(n));
      return got;
    };
    each_failure([&] { return SendMessage(c.hwnd, c.add, c.at, reinterpret_cast<LPARAM>(line.c_str())); },
                 [&](LRESULT r, bool) {
                   const LRESULT n = SendMessage(c.hwnd, c.count, 0, 0);
                   if (r == c.errspace) {
                     EXPECT_EQ(n, 1);  // nothing changed
                     EXPECT_EQ(text(0), "first");
                     return;
                   }
                   ASSERT_EQ(n, 2);
                   ASSERT_TRUE(r == 0 || r == 1) << r;
                   EXPECT_EQ(text(r), line);
                   EXPECT_EQ(text(1 - r), "first");
                   if (c.hwnd == list) {
                     SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(r), 0);
                   } else {
                     SendMessage(combo, CB_RESETCONTENT, 0, 0);
                     SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
                   }
                 });
    SendMessage(c.hwnd, c.hwnd == list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
  }
}

TEST_F(OutOfMemory, GlobalAllocAnswersZero) {
  each_failure([] { return static_cast<LRESULT>(GlobalAlloc(GMEM_MOVEABLE, 4000)); },
               [](LRESULT r, bool failed) {
                 if (failed) {
                   EXPECT_EQ(r, 0);
                 } else {
                   ASSERT_NE(r, 0);
                 }
                 if (r) GlobalFree(static_cast<HGLOBAL>(r));
               });
}

}  // namespace

// The whole test program's allocations go through here (every form, so that a sanitizer's own
// operator new never meets this delete); only an armed case makes one fail.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
