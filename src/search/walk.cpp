// The directory walk of one drive, shared by the four per-drive searches.
#include "search/walk.h"

#include <cstring>

WalkState WALK_STATE;

void GET_1ST_FILE() {
  MATCH_FOUND = 0;
  dos_set_dta(DTA);
  if (dos_find_first(SEARCH_STRING, FILETYPE)) MATCH_FOUND = 1;
}

void GET_NEXT_FILENAME() {
  MATCH_FOUND = 0;
  dos_set_dta(DTA);
  if (dos_find_next()) MATCH_FOUND = 1;
}

namespace {

constexpr int NAME_LENGTH = 12;  // NAME.EXT
constexpr int ENTRY_RECORD = 43;

// The first "*" of DIRSEARCH_STRING (looking at no more than 256 characters), or -1.
int star_position() {
  const void* star = std::memchr(DIRSEARCH_STRING, '*', 256);
  return star ? static_cast<int>(static_cast<const char*>(star) - DIRSEARCH_STRING) : -1;
}

int name_length(const char* name) { return static_cast<int>(strnlen(name, NAME_LENGTH)); }

// The pattern's length once the subdirectory `name` is entered, or -1 when there is no "*".
int entered_length(const char* name) {
  const int star = star_position();
  if (star < 0) return -1;
  return star + name_length(name) + static_cast<int>(sizeof DIRSEARCH_TAIL) - 1;
}

// Writes the subdirectory's whole 8.3 name and "\*.*" over the "*.*" of DIRSEARCH_STRING.
void add_sub(const char* name) {
  const int length = entered_length(name);
  if (length < 0 || length + 1 > STRING_BUFFER_SIZE) return;
  char* at = DIRSEARCH_STRING + star_position();
  const int n = name_length(name);
  std::memcpy(at, name, n);
  std::memcpy(at + n, DIRSEARCH_TAIL, sizeof DIRSEARCH_TAIL);
  ++DIR_LEV;
}

bool KEEP_POSITIONS = true;

}  // namespace

void ADD_SUB() { add_sub(reinterpret_cast<const char*>(DTA) + DTA_NAME); }
void TEXT_ADD_SUB() { add_sub(DIRINFO.NAME); }
void POSTPATH() { SetWindowText(MESSAGEWND, DIRSEARCH_STRING); }

void set_walk_keeps_positions(bool keep) { KEEP_POSITIONS = keep; }

namespace {

// The walk of one drive with one search's hooks. The directory listings go through the find
// operations of the walk's flavour. Listing a parent again after each subdirectory costs a wide
// directory the square of its width, so by default the walk keeps each of its upper levels'
// listing in a record of its own, still open at the subdirectory just finished, and goes on from
// there: the listings do not change during a walk, so that is where listing the parent again
// would stop. The shared record (DTA or DIRINFO) is given each entry found, as if it had been
// listed there. Levels from KEPT_LEVELS down, and every level when positions are not kept, list
// on the shared record itself.
class DriveWalk {
 public:
  explicit DriveWalk(const WalkHooks& hooks) : hooks_(hooks) {}

  void run() {
    bool visit = true;
    for (;;) {
      if (visit) {
        if (!visit_directory()) return;
        if (first_subdirectory()) {
          enter();
          continue;
        }
      }
      // climb
      if (DIR_LEV == 0) {
        if (hooks_.end_actions) hooks_.end_actions();
        return;
      }
      visit = climb();
    }
  }

 private:
  // The find engine holds a few dozen searches at once; the files phase needs one more.
  static constexpr int KEPT_LEVELS = 16;

  bool kept() const { return KEEP_POSITIONS && DIR_LEV < KEPT_LEVELS; }
  uint8_t* shared_record() { return hooks_.text_walk ? reinterpret_cast<uint8_t*>(&DIRINFO) : DTA; }

  bool list(bool first) {
    if (hooks_.text_walk) {
      if (kept()) {
        TSEARCHREC& own = levels_[DIR_LEV];
        if (first) {
          FINDFIRST(DIRSEARCH_STRING, FADIRECTORY, own);
        } else {
          FINDNEXT(own);
        }
        std::memcpy(&DIRINFO, &own, ENTRY_RECORD);
      } else if (first) {
        FINDFIRST(DIRSEARCH_STRING, FADIRECTORY, DIRINFO);
      } else {
        FINDNEXT(DIRINFO);
      }
      return DOSERROR == 0;
    }
    if (first) {
      FILETYPE = FADIRECTORY;
      SEARCH_STRING = DIRSEARCH_STRING;
    }
    if (kept()) {
      uint8_t* own = reinterpret_cast<uint8_t*>(&levels_[DIR_LEV]);
      MATCH_FOUND = 0;
      dos_set_dta(own);
      if (first ? dos_find_first(SEARCH_STRING, FILETYPE) : dos_find_next()) MATCH_FOUND = 1;
      std::memcpy(DTA, own, ENTRY_RECORD);
    } else if (first) {
      GET_1ST_FILE();
    } else {
      GET_NEXT_FILENAME();
    }
    return MATCH_FOUND == 1;
  }
  bool list_first() { return list(true); }
  bool list_next() { return list(false); }

  uint8_t attribute() { return hooks_.text_walk ? DIRINFO.ATTR : DTA[DTA_ATTR]; }
  const char* name() { return hooks_.text_walk ? DIRINFO.NAME : reinterpret_cast<const char*>(DTA) + DTA_NAME; }
  // A subdirectory too deep for the path buffers is passed over as if it were not listed.
  bool enterable() {
    if (attribute() != FADIRECTORY) return false;
    const int length = entered_length(name());
    return length >= 0 && length <= MAX_DIRSEARCH_LENGTH;
  }

  // The visit of the directory in DIRSEARCH_STRING: a look at the queue (a stop request ends the
  // search with its stop actions), then the files phase unless a skip request passes over this
  // directory's files, then the end of the files phase. False when the search has ended.
  bool visit_directory() {
    PUMPONEMESSAGE(true);
    // Memory that ran out for a listing or a file ends the search as a stop request does.
    if (ABORT || dosfs::out_of_memory()) {
      if (hooks_.stop_actions) hooks_.stop_actions();
      return false;
    }
    bool files = true;
    if (hooks_.text_walk && SKIP) {
      SKIP = false;
      files = false;
    }
    if (files && hooks_.files_phase && hooks_.files_phase() == PhaseEnd::SearchOver) return false;
    if (hooks_.files_phase_end) hooks_.files_phase_end();
    return true;
  }

  // The first subdirectory of the directory just visited, "." and ".." never among them.
  bool first_subdirectory() {
    bool found = list_first();
    while (found && !(enterable() && name()[0] != '.')) found = list_next();
    return found;
  }

  // Entering the subdirectory named by the entry in the shared record.
  void enter() {
    if (hooks_.text_walk) {
      TEXT_ADD_SUB();
    } else {
      ADD_SUB();
    }
    if (hooks_.after_move) hooks_.after_move();
    if (!hooks_.text_walk) POSTPATH();
  }

  // One level up from DIR_LEV > 0, then on to the next sibling: the finished directory's name is
  // saved, its pattern cut back to the parent's, the parent's listing resumed after it and the
  // next enterable entry entered. True when a sibling has been entered, false to climb again.
  bool climb() {
    // the finished directory's name starts just after the DIR_LEV-th backslash
    int at = 0;
    for (int seen = 0; seen < DIR_LEV && at < STRING_BUFFER_SIZE - 1; ++at) {
      if (DIRSEARCH_STRING[at] == '\\') ++seen;
    }
    // its name (up to the next backslash), saved to find it again in the parent's listing
    std::memset(DIR_SAVE, 0, sizeof DIR_SAVE);
    for (int k = 0; k < NAME_LENGTH && DIRSEARCH_STRING[at + k] != '\\' && DIRSEARCH_STRING[at + k] != 0; ++k) {
      DIR_SAVE[k] = DIRSEARCH_STRING[at + k];
    }
    // the parent's pattern, one level up
    std::memcpy(DIRSEARCH_STRING + at, PATTERN, sizeof PATTERN);
    if (hooks_.after_move) hooks_.after_move();
    --DIR_LEV;
    // the parent's listing, at the directory just finished
    if (!resume()) return false;
    // the next directory that can be entered, if any
    bool found = list_next();
    while (found && !enterable()) found = list_next();
    if (!found) return false;
    enter();
    return true;
  }

  // The parent's listing again, up to the directory just finished. False when that
  // directory is no longer listed (it vanished meanwhile): the parent is then done.
  bool resume() {
    if (kept()) {
      // The parent's own record still stands at the directory just finished.
      const TSEARCHREC& own = levels_[DIR_LEV];
      std::memcpy(shared_record(), &own, ENTRY_RECORD);
      if (!hooks_.text_walk) {
        FILETYPE = FADIRECTORY;
        SEARCH_STRING = DIRSEARCH_STRING;
        MATCH_FOUND = 1;
      }
      std::memset(DIR_COMP, 0, sizeof DIR_COMP);
      std::memcpy(DIR_COMP, name(), name_length(name()));
      return true;
    }
    bool found = list_first();
    for (;;) {
      while (found && attribute() != FADIRECTORY) found = list_next();
      if (!found) return false;
      std::memset(DIR_COMP, 0, sizeof DIR_COMP);
      std::memcpy(DIR_COMP, name(), name_length(name()));
      if (std::memcmp(DIR_COMP, DIR_SAVE, sizeof DIR_SAVE) == 0) return true;
      found = list_next();
    }
  }

  const WalkHooks& hooks_;
  TSEARCHREC levels_[KEPT_LEVELS] = {};
};

// The listings are kept for one walk only, also when the walk is left by the end of the program.
struct ListingCacheScope {
  ListingCacheScope() { dosfs::begin_drive_search(); }
  ~ListingCacheScope() { dosfs::end_drive_search(); }
};

}  // namespace

void WALKDRIVE(const WalkHooks& hooks) {
  ListingCacheScope listings;
  DIR_LEV = 0;
  DIRSEARCH_STRING[0] = SEARCHDRIVE;
  std::memcpy(DIRSEARCH_STRING + 1, ":\\*.*", 6);
  POSTPATH();
  if (hooks.setup) hooks.setup();
  DriveWalk walk(hooks);
  walk.run();
}
