// The main window's layout: the twelve controls placed in proportion to the client width, at fixed
// heights, the results list and the status line following the client height. It is computed once
// before the controls are created (to create them in place) and again on every paint of the main
// window, which moves them all; the two rule sets differ in three points (the combo box one pixel
// higher at creation, the "&Items Found ..." label narrower at creation, the "&Listing ..." label's
// width taken only at creation).
#pragma once

#include <array>
#include <cstdint>

#include "platform/window/winapi.h"

// The named constants of the layout.
constexpr int16_t MAXBUTWT = 90, MAXALLWT = 200, MAXNAMESWT = 150, MAXTEXTWT = 80, MAXHOWMANYWT = 150,
                  MAXFOUNDCAPWT = 100, MAXLISTCAPWT = 70;
constexpr int16_t BUTINDENT = 5, EDITINDENT = 5, FOUNDINDENT = 5;
constexpr int16_t SEARCHDOWN = 15, CANCELDOWN = 50, BUTHT = 30;
constexpr int16_t EDITTITLEDOWN = 5, EDITTITLEHT = 15, EDITDOWN = 25, EDITHT = 30;
constexpr int16_t ALLDOWN = 60, ALLHT = 20, NAMESHT = 20, TEXTHT = 20;
constexpr int16_t HOWMANYDOWN = 90, HOWMANYHT = 130;
constexpr int16_t FOUNDCAPDOWN = 95, FOUNDCAPHT = 20, LISTCAPHT = 17;
constexpr int16_t FOUNDDOWN = 115, FOUNDUP = 30, MESSAGEHT = 30;

enum class LayoutRules { Creation, Paint };

// The derived widths and gaps, as the globals of the same names hold them.
struct LayoutValues {
  int16_t RECTWT = 0, RECTHT = 0;
  int16_t CHECKSPACING = 0, ALLINDENT = 0;
  int16_t BUTWTDISP = 0, ALLWTDISP = 0, NAMESWTDISP = 0, TEXTWTDISP = 0, HOWMANYWTDISP = 0,
          FOUNDCAPWTDISP = 0, LISTCAPWTDISP = 0;
};

struct ControlPlace {
  int x, y, width, height;
};

// The controls in creation order, which is also the order in which the paint handler moves them.
enum LayoutControl {
  L_SEARCH, L_CANCEL, L_EDIT, L_EDITTITLE, L_ALL, L_NAMES, L_TEXT, L_HOWMANY, L_FOUNDCAP, L_FOUND,
  L_LISTCAP, L_MESSAGE, LAYOUT_CONTROLS
};

// The derived values for a client rectangle: its width and height, the check spacing and indent,
// then the displayed widths of the controls. On paint, LISTCAPWTDISP is not computed: the value
// from creation (`listcap_from_creation`) stays.
LayoutValues COMPUTE_LAYOUT_VALUES(const RECT& client, LayoutRules rules, int16_t listcap_from_creation);

// The twelve rectangles from those values. A computed width or height of zero or less is given as 0.
std::array<ControlPlace, LAYOUT_CONTROLS> COMPUTE_CONTROL_PLACES(const RECT& client, const LayoutValues& v,
                                                                 LayoutRules rules);

// The two computations on the main window, through the globals: at start-up before the controls
// exist (values only; the creation uses CREATION_PLACE), and on WM_PAINT (values, then the moves of
// every control that exists).
void CREATION_LAYOUT();
ControlPlace CREATION_PLACE(LayoutControl control);
void PAINT_LAYOUT(HWND window);

// The smallest client size at which the paint-time rules still give every control room, for a
// start at the default client size of 640 x 480 (the "&Listing ..." label keeps the width it was
// created with): from that width up to the default no two controls overlap and each lies inside
// the client width; the height lets the combo box's dropped list reach no lower than the client
// area. The host window is asked not to be made smaller (WM_GETMINMAXINFO); the rules themselves
// do not change, and a window made smaller all the same is laid out by them.
POINT MINIMUM_CLIENT_SIZE();
