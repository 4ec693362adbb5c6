// Global memory blocks, the clipboard, and how much memory the host has left.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <new>
#include <string_view>

#include "base/host_memory.h"
#include "base/utf8.h"
#include "platform/window/wm.h"

namespace wm {
namespace {

// Serves memory blocks by handle from one process-wide Memory object, and builds a text clipboard
// on the same blocks. Between OpenClipboard and CloseClipboard, SetClipboardData takes over a
// caller's block and passes its text to the backend, while GetClipboardData copies the backend's
// text into a fresh block. Blocks the clipboard holds are marked, and GlobalFree refuses them.
constexpr DWORD kMaxBlock = 65536;
constexpr size_t kMaxBlocks = 16384;

struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
  bool clipboard_owned = false;
};

struct Memory {
  std::map<HGLOBAL, Block> blocks;
  HGLOBAL next = 1;
  // clipboard
  bool busy = false;
  bool broken = false;
  bool open = false;
  HWND owner = 0;
  HGLOBAL text_block = 0;   // what SetClipboardData was given
  HGLOBAL paste_block = 0;  // what GetClipboardData handed out
};

Memory& mem() {
  static Memory m;
  return m;
}

Block* block(HGLOBAL h) {
  auto it = mem().blocks.find(h);
  return it == mem().blocks.end() ? nullptr : &it->second;
}

HGLOBAL allocate(DWORD bytes, bool zero) {
  Memory& m = mem();
  if (bytes == 0 || bytes > kMaxBlock || m.blocks.size() >= kMaxBlocks) return 0;
  // 0 stands for failure and live handles must not be reused, so the search steps over both.
  HGLOBAL h = m.next;
  while (h == 0 || m.blocks.count(h)) h = static_cast<HGLOBAL>(h + 1);
  m.next = static_cast<HGLOBAL>(h + 1);
  // Fresh blocks are zeroed whatever the flags say: no block ever shows stale bytes.
  (void)zero;
  try {
    // The bytes are made before the map entry, so if either allocation throws, erasing h leaves no
    // empty block behind.
    std::vector<unsigned char> fresh(bytes, 0);
    m.blocks[h].bytes.swap(fresh);
  } catch (const std::bad_alloc&) {
    m.blocks.erase(h);  // the host has no room for it: 0, as for any block that cannot be had
    return 0;
  }
  return h;
}

void drop_clipboard_block(HGLOBAL* h) {
  if (*h) mem().blocks.erase(*h);
  *h = 0;
}

}  // namespace

void reset_memory() {
  Memory& m = mem();
  m = Memory{};
}

}  // namespace wm

namespace winsys {
void set_clipboard_busy(bool busy) { wm::mem().busy = busy; }
void set_clipboard_broken(bool broken) { wm::mem().broken = broken; }
}  // namespace winsys

long long HostAvailableMemory() { return base::host_available_memory(); }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return wm::allocate(bytes, (flags & GMEM_ZEROINIT) != 0); }

void* GlobalLock(HGLOBAL mem) {
  wm::Block* b = wm::block(mem);
  if (!b) return nullptr;
  ++b->locks;
  // The pointer holds until the block is erased: map nodes do not move and the bytes are never
  // resized.
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  wm::Block* b = wm::block(mem);
  if (!b || b->locks == 0) return FALSE;
  // After two locks the first unlock returns TRUE and the second FALSE, the same value as for an
  // unknown handle.
  --b->locks;
  return b->locks > 0 ? TRUE : FALSE;  // still locked
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  wm::Block* b = wm::block(mem);
  if (!b || b->clipboard_owned) return mem;  // not ours to free: the handle comes back
  wm::mem().blocks.erase(mem);
  return 0;
}

DWORD GlobalSize(HGLOBAL mem) {
  wm::Block* b = wm::block(mem);
  return b ? static_cast<DWORD>(b->bytes.size()) : 0;
}

BOOL OpenClipboard(HWND owner) {
  auto& m = wm::mem();
  if (m.busy || m.open) return FALSE;
  m.open = true;
  m.owner = owner;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& m = wm::mem();
  if (!m.open || m.broken) return FALSE;
  wm::drop_clipboard_block(&m.text_block);
  wm::drop_clipboard_block(&m.paste_block);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  auto& m = wm::mem();
  wm::Block* b = wm::block(mem);
  // A block the clipboard already holds is refused; after any other refusal a valid block stays
  // the caller's to free.
  if (!m.open || format != CF_TEXT || !b || b->clipboard_owned) return 0;
  if (m.text_block != mem) wm::drop_clipboard_block(&m.text_block);
  b = wm::block(mem);
  b->clipboard_owned = true;
  b->locks = 0;
  m.text_block = mem;
  const unsigned char* bytes = b->bytes.data();
  size_t n = 0;
  while (n < b->bytes.size() && bytes[n] != 0) ++n;  // the text ends at its first zero byte
  if (winsys::backend()) winsys::backend()->set_host_clipboard(std::string(reinterpret_cast<const char*>(bytes), n));
  return mem;
}

HANDLE GetClipboardData(UINT format) {
  auto& m = wm::mem();
  if (!m.open || format != CF_TEXT) return 0;
  std::string text;
  if (!winsys::backend() || !winsys::backend()->host_clipboard(&text)) return 0;
  size_t n = text.find('\0');
  if (n != std::string::npos) text.resize(n);
  // The closing zero byte counts towards kMaxBlock: a text of 70000 bytes is cut to fit 65535,
  // plus one.
  if (text.size() + 1 > 65536) text.resize(base::utf8_prefix(text, 65535));
  // The block from the previous call goes here, so pointers into it end with this call.
  wm::drop_clipboard_block(&m.paste_block);
  HGLOBAL h = wm::allocate(static_cast<DWORD>(text.size() + 1), true);
  if (!h) return 0;
  wm::Block* b = wm::block(h);
  // No terminator is copied, because allocate zeroed the extra byte.
  std::memcpy(b->bytes.data(), text.data(), text.size());
  b->clipboard_owned = true;
  m.paste_block = h;
  return h;
}

BOOL CloseClipboard() {
  auto& m = wm::mem();
  if (!m.open) return FALSE;
  // Only the open state ends; both clipboard blocks live on until replaced or emptied.
  m.open = false;
  m.owner = 0;
  return TRUE;
}
