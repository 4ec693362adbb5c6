// Global memory and the clipboard.
#include <cstring>

#include "core_fixture.h"

namespace coretest {
namespace {

using Clipboard = Core;

// A refusal comes back as a zero handle; a block that is granted must keep its exact size and be
// refused by every call once it is freed.
TEST_F(Clipboard, GlobalAllocLimits) {
  struct Case {
    DWORD bytes;
    bool ok;
  };
  // 65536 bytes is the largest block granted, so both sides of that edge are tried. Zero bytes
  // gets no block either.
  const Case cases[] = {{1, true}, {65535, true}, {65536, true}, {65537, false}, {1000000, false}, {0, false}};
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, c.bytes);
    EXPECT_EQ(h != 0, c.ok) << c.bytes << " bytes";
    if (!h) continue;
    EXPECT_EQ(GlobalSize(h), c.bytes);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[c.bytes - 1] = 2;  // the whole block is writable
    // GlobalUnlock answers FALSE once the last lock is gone, so after a single GlobalLock FALSE is
    // the good outcome.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalLock(h), nullptr) << "a freed block";
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h) << "freed twice";
  }
}

TEST_F(Clipboard, TextGoesToTheHostUpToItsFirstZeroAndTheClipboardOwnsTheBlock) {
  HWND w = top("W");
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  char* p = static_cast<char*>(GlobalLock(h));
  // Eleven bytes: six of text, the zero as the seventh, then four of junk. Only the six ahead of
  // the zero may reach the host.
  std::memcpy(p, "A\r\nB\r\n\0junk", 11);
  GlobalUnlock(h);
  // A refused call leaves the block with the caller, so the same handle can be handed over again
  // below.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0) << "not open";
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_FALSE(OpenClipboard(w)) << "already open";
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(host.clipboard, "A\r\nB\r\n");
  EXPECT_TRUE(host.clipboard_set);
  EXPECT_EQ(GlobalFree(h), h) << "the clipboard's block is not the program's to free";
  // The next emptying frees it.
  ASSERT_TRUE(OpenClipboard(w));
  ASSERT_TRUE(EmptyClipboard());
  CloseClipboard();
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST_F(Clipboard, BusyAndBrokenSwitches) {
  HWND w = top("W");
  winsys::set_clipboard_busy(true);
  EXPECT_FALSE(OpenClipboard(w));
  winsys::set_clipboard_busy(false);
  ASSERT_TRUE(OpenClipboard(w));
  winsys::set_clipboard_broken(true);
  EXPECT_FALSE(EmptyClipboard());
  CloseClipboard();
  winsys::reset();  // forgets the switches
  // The host is attached again after the reset, in the same order as in SetUp.
  winsys::set_backend(&host);
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_TRUE(EmptyClipboard());
  CloseClipboard();
}

TEST_F(Clipboard, PastingReadsTheHostClipboard) {
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0) << "nothing on the host clipboard";
  CloseClipboard();
  host.clipboard = "from another program \xC3\xA9";
  host.clipboard_set = true;
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0) << "the clipboard is not open";
  ASSERT_TRUE(OpenClipboard(0));
  HGLOBAL h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, 0);
  // The bytes C3 A9 come back as they went in: the text stays UTF-8 and is not converted on the
  // way.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "from another program \xC3\xA9");
  GlobalUnlock(h);
  EXPECT_EQ(GetClipboardData(2), 0) << "text is the only format";
  CloseClipboard();
}

}  // namespace
}  // namespace coretest
