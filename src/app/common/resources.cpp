// The accelerator tables, the About dialog and the icon of the program.
#include "app/common/resources.h"

#include "app/common/icon.h"

namespace {

// FVIRTKEY makes the key field a virtual-key code, not a character, so letters in the tables must
// be capitals: 'F' is the F key, while 'f' (0x66) would be VK_NUMPAD6.
constexpr BYTE ALT_KEY = FVIRTKEY | FNOINVERT | FALT;  // 0x13
constexpr BYTE PLAIN_KEY = FVIRTKEY | FNOINVERT;       // 0x03
constexpr BYTE CTRL_KEY = FVIRTKEY | FNOINVERT | FCONTROL;  // 0x0B
constexpr BYTE SHIFT_KEY = FVIRTKEY | FNOINVERT | FSHIFT;   // 0x07

}  // namespace

// Each row is flags, key, command id. Enter and Alt+S share command 2. FACCEL_END marks the last
// row, so a row added after 'X' must take the flag over.
std::vector<ACCEL> corvane_accelerators() {
  return {
      {ALT_KEY, 'F', 1},                   // IDEDIT
      {PLAIN_KEY, VK_RETURN, 2},           // IDSEARCH
      {PLAIN_KEY, VK_TAB, 105},            // IDTAB
      {ALT_KEY, 'R', 106},                 // IDGOREAD
      {ALT_KEY, 'P', 107},                 // IDCLIP
      {ALT_KEY, 'N', 5},                   // IDNAMES
      {ALT_KEY, 'T', 6},                   // IDTEXT
      {ALT_KEY, 'C', 3},                   // IDCANCEL
      {ALT_KEY, 'A', 4},                   // IDALL
      {ALT_KEY, 'L', 7},                   // IDHOWMANY
      {ALT_KEY, 'I', 8},                   // IDFOUND
      {ALT_KEY, 'S', 2},                   // IDSEARCH
      {ALT_KEY | FACCEL_END, 'X', 108},    // IDNEXT, the last entry
  };
}

// Ctrl+C sends 107, the same command as Alt+P in the first table; Shift+Tab has its own id, 109,
// apart from plain Tab's 105.
std::vector<ACCEL> corvane_more_accelerators() {
  return {
      {CTRL_KEY, 'O', 110},                // IDOPENFILE
      {ALT_KEY, 'O', 111},                 // IDOPENFOLDER
      {SHIFT_KEY, VK_TAB, 109},            // IDBACKTAB
      {PLAIN_KEY, VK_ESCAPE, 112},         // IDCLOSEREAD
      {CTRL_KEY | FACCEL_END, 'C', 107},   // IDCLIP, the last entry
  };
}

winsys::DialogTemplate corvane_about_dialog() {
  winsys::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  dialog.x = 18;
  dialog.y = 18;
  dialog.cx = 155;
  dialog.cy = 102;
  dialog.caption = "About CorVane v1.1";
  const char* const notice[6] = {
      "CorVane v1.1",
      "Finds files by their names",
      "or by the text inside them,",
      "exactly or by best matches.",
      "It reads your disks and",
      "never writes to them.",
  };
  // Lines start at y = 6, 16 ... 56 and are 9 high, so the last ends at 65, above the button at
  // 70. A seventh would span 66 to 75 and overlap it.
  for (int i = 0; i < 6; ++i) {
    dialog.items.push_back({"STATIC", notice[i], SS_LEFT | WS_VISIBLE, 10, 6 + 10 * i, 135, 9, -1});
  }
  // Id 1 is IDOK. Centred: (155 - 36) / 2 gives 59.
  dialog.items.push_back({"BUTTON", "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 59, 70, 36, 14, 1});
  return dialog;
}

void register_corvane_resources() {
  winsys::register_accelerators("Accelerators_1", corvane_accelerators());
  winsys::register_accelerators("Accelerators_2", corvane_more_accelerators());
  winsys::register_dialog_template("Dialog_2", corvane_about_dialog());
  winsys::register_icon("ICON_3", corvane_icon_image());
}
