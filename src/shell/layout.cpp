// The main window's layout, at creation and on paint.
#include "shell/layout.h"

#include "shell/state.h"

namespace {

// A width in proportion to the client width, capped: the floating-point test decides whether the
// cap applies, the value below the cap is integer arithmetic that truncates.
int16_t capped_width(int16_t rectwt, double factor, int16_t cap, int n, int d) {
  // Both tests use the uncapped product: 333 at 0.35 gives 116.55, and with a cap above that the
  // integer path returns 333 * 35 / 100 = 116. The factor and n/d must therefore name the same
  // fraction.
  if (rectwt * factor > cap) return cap;
  return static_cast<int16_t>(rectwt * n / d);
}

// A narrow or short client makes the subtractions in the places go negative; such a size becomes
// 0.
int at_least_zero(int size) { return size > 0 ? size : 0; }

// The shared layout variables carry the values from one call to the next. A field added to
// LayoutValues has to be copied here and in stored(), or it is lost between them.
void store(const LayoutValues& v) {
  RECTWT = v.RECTWT;
  RECTHT = v.RECTHT;
  CHECKSPACING = v.CHECKSPACING;
  ALLINDENT = v.ALLINDENT;
  BUTWTDISP = v.BUTWTDISP;
  ALLWTDISP = v.ALLWTDISP;
  NAMESWTDISP = v.NAMESWTDISP;
  TEXTWTDISP = v.TEXTWTDISP;
  HOWMANYWTDISP = v.HOWMANYWTDISP;
  FOUNDCAPWTDISP = v.FOUNDCAPWTDISP;
  LISTCAPWTDISP = v.LISTCAPWTDISP;
}

LayoutValues stored() {
  LayoutValues v;
  v.RECTWT = RECTWT;
  v.RECTHT = RECTHT;
  v.CHECKSPACING = CHECKSPACING;
  v.ALLINDENT = ALLINDENT;
  v.BUTWTDISP = BUTWTDISP;
  v.ALLWTDISP = ALLWTDISP;
  v.NAMESWTDISP = NAMESWTDISP;
  v.TEXTWTDISP = TEXTWTDISP;
  v.HOWMANYWTDISP = HOWMANYWTDISP;
  v.FOUNDCAPWTDISP = FOUNDCAPWTDISP;
  v.LISTCAPWTDISP = LISTCAPWTDISP;
  return v;
}

RECT main_client_rect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

}  // namespace

// Touches no shared state, so it can also be run for sizes the window does not have. The last
// argument counts under the Paint rules only.
LayoutValues COMPUTE_LAYOUT_VALUES(const RECT& client, LayoutRules rules, int16_t listcap_from_creation) {
  LayoutValues v;
  v.RECTWT = static_cast<int16_t>(client.right - client.left);
  v.RECTHT = static_cast<int16_t>(client.bottom - client.top);
  // Multiplying first keeps the fraction: 640 * 3 / 100 is 19, while 3 / 100 alone would be 0.
  v.CHECKSPACING = static_cast<int16_t>(v.RECTWT * 3 / 100);
  v.ALLINDENT = static_cast<int16_t>(v.RECTWT * 3 / 100);
  v.BUTWTDISP = capped_width(v.RECTWT, 0.2, MAXBUTWT, 2, 10);
  v.ALLWTDISP = capped_width(v.RECTWT, 0.35, MAXALLWT, 35, 100);
  v.NAMESWTDISP = capped_width(v.RECTWT, 0.2, MAXNAMESWT, 2, 10);
  v.TEXTWTDISP = capped_width(v.RECTWT, 0.1, MAXTEXTWT, 1, 10);
  v.HOWMANYWTDISP = capped_width(v.RECTWT, 0.4, MAXHOWMANYWT, 4, 10);
  if (rules == LayoutRules::Creation) {
    v.FOUNDCAPWTDISP = capped_width(v.RECTWT, 0.3, MAXFOUNDCAPWT, 3, 10);
    v.LISTCAPWTDISP = capped_width(v.RECTWT, 0.2, MAXLISTCAPWT, 2, 10);
  } else {
    // On paint the found caption may take half the width instead of 30 percent, under the same
    // cap, while the list caption keeps its start-up width.
    v.FOUNDCAPWTDISP = capped_width(v.RECTWT, 0.5, MAXFOUNDCAPWT, 5, 10);
    v.LISTCAPWTDISP = listcap_from_creation;
  }
  return v;
}

// The results list and the two captions above it take their y without T, which relies on a client
// rectangle whose top is 0, as GetClientRect gives it.
std::array<ControlPlace, LAYOUT_CONTROLS> COMPUTE_CONTROL_PLACES(const RECT& client, const LayoutValues& v,
                                                                 LayoutRules rules) {
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  const int howmany_down = rules == LayoutRules::Creation ? T + HOWMANYDOWN - 1 : T + HOWMANYDOWN;
  const int check_row = L + v.ALLINDENT;
  std::array<ControlPlace, LAYOUT_CONTROLS> p{};
  p[L_SEARCH] = {R - v.BUTWTDISP - BUTINDENT, T + SEARCHDOWN, v.BUTWTDISP, BUTHT};
  p[L_CANCEL] = {R - v.BUTWTDISP - BUTINDENT, T + CANCELDOWN, v.BUTWTDISP, BUTHT};
  p[L_EDIT] = {L + EDITINDENT, T + EDITDOWN, v.RECTWT - v.BUTWTDISP - 15, EDITHT};
  p[L_EDITTITLE] = {L + EDITINDENT, T + EDITTITLEDOWN, v.RECTWT - v.BUTWTDISP - 15, EDITTITLEHT};
  p[L_ALL] = {check_row, T + ALLDOWN, v.ALLWTDISP, ALLHT};
  p[L_NAMES] = {check_row + v.ALLWTDISP + v.CHECKSPACING, T + ALLDOWN, v.NAMESWTDISP, NAMESHT};
  // The check row is chained from left to right, so a wider ALLWTDISP pushes both later controls
  // along.
  p[L_TEXT] = {check_row + v.ALLWTDISP + v.CHECKSPACING + v.NAMESWTDISP + v.CHECKSPACING, T + ALLDOWN,
               v.TEXTWTDISP, TEXTHT};
  p[L_HOWMANY] = {R - v.ALLINDENT - v.HOWMANYWTDISP, howmany_down, v.HOWMANYWTDISP, HOWMANYHT};
  p[L_FOUNDCAP] = {check_row, FOUNDCAPDOWN, v.FOUNDCAPWTDISP, FOUNDCAPHT};
  p[L_FOUND] = {L + FOUNDINDENT, FOUNDDOWN, v.RECTWT - 10, v.RECTHT - FOUNDDOWN - FOUNDUP};
  // Its right edge falls exactly on the left edge of L_HOWMANY, with no gap.
  p[L_LISTCAP] = {R - v.HOWMANYWTDISP - v.LISTCAPWTDISP - v.ALLINDENT, FOUNDCAPDOWN, v.LISTCAPWTDISP, LISTCAPHT};
  p[L_MESSAGE] = {L + 5, B - 25, v.RECTWT - 10, MESSAGEHT};
  for (ControlPlace& place : p) {
    place.width = at_least_zero(place.width);
    place.height = at_least_zero(place.height);
  }
  return p;
}

namespace {
RECT creation_client{};  // the client rectangle read once at start-up, before the controls exist
}  // namespace

// Has to run before CREATION_PLACE, which reads both the rectangle and the values stored here.
void CREATION_LAYOUT() {
  creation_client = main_client_rect(WINDOW);
  store(COMPUTE_LAYOUT_VALUES(creation_client, LayoutRules::Creation, 0));
}

ControlPlace CREATION_PLACE(LayoutControl control) {
  return COMPUTE_CONTROL_PLACES(creation_client, stored(), LayoutRules::Creation)[control];
}

// LISTCAPWTDISP is read as an argument before store() writes it back unchanged, so the start-up
// width survives each repaint.
void PAINT_LAYOUT(HWND window) {
  const RECT client = main_client_rect(window);
  store(COMPUTE_LAYOUT_VALUES(client, LayoutRules::Paint, LISTCAPWTDISP));
  const auto places = COMPUTE_CONTROL_PLACES(client, stored(), LayoutRules::Paint);
  // Handle i is moved to place i, so this list must follow the order of the LayoutControl values.
  const HWND controls[LAYOUT_CONTROLS] = {SEARCHWND, CANCELWND,  EDITWND, EDITTITLEWND, ALLWND,     NAMESWND,
                                          TEXTWND,   HOWMANYWND, FOUNDCAPWND, FOUNDWND, LISTCAPWND, MESSAGEWND};
  for (int i = 0; i < LAYOUT_CONTROLS; ++i) {
    if (controls[i] == 0) continue;  // the first paint comes before the controls exist
    MoveWindow(controls[i], places[i].x, places[i].y, places[i].width, places[i].height, FALSE);
  }
}

namespace {

constexpr int kDefaultClientWidth = 640, kDefaultClientHeight = 480;

// The comparisons are strict, so controls that only touch do not overlap: one ending at x = 10 and
// one starting at 10 pass.
bool overlap(const ControlPlace& a, const ControlPlace& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether the paint-time places at a client width give every control room: a width and height
// above zero, inside the client width, and no two controls overlapping. The combo box counts with
// its closed field only, the room between its top and the results list.
bool ROOM_FOR_EVERY_CONTROL(int width, int16_t listcap_from_creation) {
  const RECT r{0, 0, width, kDefaultClientHeight};
  auto p = COMPUTE_CONTROL_PLACES(r, COMPUTE_LAYOUT_VALUES(r, LayoutRules::Paint, listcap_from_creation),
                                  LayoutRules::Paint);
  // HOWMANYHT would reach into the results list; this height ends the field exactly at the list's
  // top.
  p[L_HOWMANY].height = FOUNDDOWN - HOWMANYDOWN;
  for (int i = 0; i < LAYOUT_CONTROLS; ++i) {
    if (p[i].width <= 0 || p[i].height <= 0 || p[i].x < 0 || p[i].x + p[i].width > width) return false;
    for (int j = i + 1; j < LAYOUT_CONTROLS; ++j) {
      if (overlap(p[i], p[j])) return false;
    }
  }
  return true;
}

}  // namespace

POINT MINIMUM_CLIENT_SIZE() {
  const RECT start{0, 0, kDefaultClientWidth, kDefaultClientHeight};
  const int16_t listcap = COMPUTE_LAYOUT_VALUES(start, LayoutRules::Creation, 0).LISTCAPWTDISP;
  // Narrows by one pixel until the next width fails: if 500 fits and 499 does not, the result is
  // 500.
  int width = kDefaultClientWidth;
  while (width > 1 && ROOM_FOR_EVERY_CONTROL(width - 1, listcap)) --width;
  // This is a client size, without frame or caption; the height reaches just to the bottom of the
  // combo box as placed on paint.
  return POINT{width, HOWMANYDOWN + HOWMANYHT};
}
