// Opening the selected result on the desktop.
#include "results/open.h"

#include <string>

#include "platform/files/dosfs.h"
#include "shell/state.h"

namespace {

// The focus stays where the key found it.
void REFUSE(const std::string& text, UINT icon) { MessageBox(WINDOW, text.c_str(), "", MB_OK | icon); }

// The selected line's path: its characters up to the first blank ("" when none can be had).
std::string SELECTEDPATH() {
  int16_t IDSEL = 0;
  if (SendMessage(FOUNDWND, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&IDSEL)) == 0) return "";
  const LRESULT length = SendMessage(FOUNDWND, LB_GETTEXTLEN, static_cast<WPARAM>(IDSEL), 0);
  if (length <= 0) return "";
  std::string line(static_cast<size_t>(length) + 1, '\0');
  if (SendMessage(FOUNDWND, LB_GETTEXT, static_cast<WPARAM>(IDSEL), reinterpret_cast<LPARAM>(line.data())) ==
      LB_ERR) {
    return "";
  }
  return line.substr(0, line.find_first_of(std::string(" \0", 2)));
}

}  // namespace

void OPENFOUND(bool folder) {
  const std::string path = SELECTEDPATH();
  if (path.empty()) return REFUSE("The selected line names no file", MB_ICONHAND);
  const std::string quoted = "\"" + path + "\"";
  const char letter = static_cast<char>(path[0] & ~0x20);
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || letter < 'A' || letter > 'Z' ||
      GetDriveType(letter - 'A') == 0) {
    return REFUSE(quoted + " lies on no drive", MB_ICONHAND);
  }
  std::string host;
  // A link whose target lies outside its drive is not followed: the program would not read it.
  bool leads_out = false;
  if (!dosfs::resolve_path(path, &host, &leads_out)) {
    return REFUSE(quoted + (leads_out ? " is no file that can be opened from the drives" : " names no file now"),
                  MB_ICONHAND);
  }
  if (folder) {
    // The folder as the path names it (never above its drive's root), not the host's parent.
    if (!dosfs::resolve_path(path.substr(0, path.find_last_of('\\') + 1), &host)) {
      return REFUSE(quoted + " names no file now", MB_ICONHAND);
    }
  } else {
    // Only what the program would read itself goes to the desktop: a regular file inside the
    // drives, opened the way the reader opens it.
    const HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) return REFUSE(quoted + " is no file that can be opened from the drives", MB_ICONHAND);
    _lclose(file);
  }
  switch (HostOpen(host.c_str())) {
    case HOSTOPEN_STARTED:
      SetWindowText(MESSAGEWND, ((folder ? "Opening the folder of " : "Opening ") + path).c_str());
      return;
    case HOSTOPEN_NO_DESKTOP:
      return REFUSE("No desktop to open files on: neither DISPLAY nor WAYLAND_DISPLAY is set", MB_ICONEXCLAMATION);
    case HOSTOPEN_NO_OPENER:
      return REFUSE("No program to open files with: xdg-open (xdg-utils) or gio is needed", MB_ICONEXCLAMATION);
    default:
      return REFUSE("The program that opens files could not be started", MB_ICONEXCLAMATION);
  }
}
