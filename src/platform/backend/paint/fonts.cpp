// Fonts, text measure and the rendered-line cache.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "platform/backend/paint/surface.h"

namespace paint {
namespace {

// 12-pixel DejaVu Sans is 14 pixels high: it fits the 15-pixel edit title and leaves a
// comfortable margin in the 30-pixel buttons and the 17-20-pixel labels.
constexpr int kFontPixels = 12;
// The built-in fallback font: 5 x 7 glyphs in a 6 x 12 cell.
constexpr int kFallbackAdvance = 6;
constexpr int kFallbackHeight = 12;
constexpr int kFallbackTop = 3;

// ---- the configuration, without the user's files when one of them could block

// Whether a configuration path of the user's could block fontconfig's reading (a FIFO, a device or
// a socket where a file or a folder is expected; a folder whose entries are such). stat() only:
// nothing is opened.
bool blocks_when_read(const std::string& path, bool folder_allowed) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;  // missing: fontconfig passes it over
  if (S_ISREG(st.st_mode)) return false;
  if (!S_ISDIR(st.st_mode) || !folder_allowed) return true;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool blocks = false;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (blocks_when_read(path + "/" + name, false)) {
      // fontconfig reads only the *.conf entries of a folder, but a folder that is not a file
      // among them it would try to read as one
      struct stat es;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0 && stat((path + "/" + name).c_str(), &es) == 0 &&
          !S_ISDIR(es.st_mode)) {
        blocks = true;
        break;
      }
    }
  }
  closedir(d);
  return blocks;
}

// The user's configuration files as the system's configuration names them (its "xdg" and "~"
// includes).
bool user_configuration_blocks() {
  std::string config_home;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') config_home = x;
  const char* home = std::getenv("HOME");
  if (config_home.empty() && home && *home) config_home = std::string(home) + "/.config";
  std::vector<std::string> paths;
  if (!config_home.empty()) {
    paths.push_back(config_home + "/fontconfig/fonts.conf");
    paths.push_back(config_home + "/fontconfig/conf.d");
  }
  if (home && *home) {
    paths.push_back(std::string(home) + "/.fonts.conf");
    paths.push_back(std::string(home) + "/.fonts.conf.d");
  }
  for (const std::string& p : paths) {
    if (blocks_when_read(p, true)) return true;
  }
  return false;
}

// A configuration file's text, read only when it is a regular file (never waited on).
bool read_config_text(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (4 << 20);
  if (ok) {
    char buf[16384];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text->append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return ok;
}

bool names_user_files(const std::string& text) {
  return text.find("prefix=\"xdg\"") != std::string::npos || text.find(">~") != std::string::npos;
}

// The system's configuration with every include of the user's files left out: its main file with
// each <include> resolved here (a folder to its *.conf files in order), and a file that includes
// the user's files (50-user.conf) left out whole. The user's font folders stay, as <dir> entries.
FcConfig* system_configuration() {
  // (Not FcConfigFilename: it would load the default configuration, the user's files with it.)
  std::string main = "/etc/fonts/fonts.conf";
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file && *file == '/') {
    main = file;
  } else if (const char* dir = std::getenv("FONTCONFIG_PATH"); dir && *dir == '/' && !std::strchr(dir, ':')) {
    main = std::string(dir) + "/fonts.conf";
  }
  std::string text;
  if (!read_config_text(main, &text)) return nullptr;
  const std::string base = main.substr(0, main.rfind('/') + 1);
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t open_tag = text.find("<include", at);
    if (open_tag == std::string::npos) break;
    const size_t open_end = text.find('>', open_tag);
    const size_t close_tag = open_end == std::string::npos ? open_end : text.find("</include>", open_end);
    if (close_tag == std::string::npos) break;
    out.append(text, at, open_tag - at);
    at = close_tag + std::strlen("</include>");
    const std::string attributes = text.substr(open_tag, open_end - open_tag);
    std::string target = text.substr(open_end + 1, close_tag - open_end - 1);
    if (attributes.find("prefix=") != std::string::npos || target.empty() || target[0] == '~') continue;
    if (target[0] != '/') target = base + target;
    std::vector<std::string> files;
    struct stat st;
    if (stat(target.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* d = opendir(target.c_str())) {
        while (dirent* e = readdir(d)) {
          const std::string name = e->d_name;
          if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0) files.push_back(target + "/" + name);
        }
        closedir(d);
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(target);
    }
    for (const std::string& f : files) {
      std::string included;
      if (!read_config_text(f, &included) || names_user_files(included)) continue;
      out += "<include ignore_missing=\"yes\">" + f + "</include>\n";
    }
  }
  out.append(text, at, std::string::npos);
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(out.c_str()), FcTrue)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// The font files for the patterns, found in fontconfig's caches of the configured font folders
// and nowhere else: a folder without a valid cache is passed over, never scanned, because a scan
// writes a cache to disk and opens every file of the folder (a FIFO among them would block it).
// "" for a pattern nothing matches.
std::vector<std::string> cached_font_files(const std::vector<const char*>& patterns) {
  std::vector<std::string> files(patterns.size());
  // Reads the configuration; loads and scans no fonts. A FIFO among the user's configuration
  // files would block fontconfig for ever: then the system's configuration is read without them.
  FcConfig* config = user_configuration_blocks() ? system_configuration() : FcInitLoadConfig();
  if (!config) return files;
  std::vector<std::string> todo;
  if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(dirs)) todo.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(dirs);
  }
  std::set<std::string> seen;
  std::vector<FcFontSet*> sets;
  constexpr size_t kMaxFolders = 4096;  // a cache that names its subfolders in a loop ends here
  while (!todo.empty() && seen.size() < kMaxFolders) {
    const std::string dir = std::move(todo.back());
    todo.pop_back();
    if (!seen.insert(dir).second) continue;
    FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(dir.c_str()), config, nullptr);
    if (!cache) continue;
    if (FcFontSet* set = FcCacheCopySet(cache)) sets.push_back(set);
    for (int i = 0; i < FcCacheNumSubdir(cache); ++i) {
      if (const FcChar8* sub = FcCacheSubdir(cache, i)) todo.emplace_back(reinterpret_cast<const char*>(sub));
    }
    FcDirCacheUnload(cache);
  }
  for (size_t i = 0; i < patterns.size() && !sets.empty(); ++i) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(patterns[i]));
    if (!pat) continue;
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontSetMatch(config, sets.data(), static_cast<int>(sets.size()), pat, &result);
    if (match) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        files[i] = reinterpret_cast<const char*>(path);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  for (FcFontSet* set : sets) FcFontSetDestroy(set);
  FcConfigDestroy(config);
  return files;
}

// A font file's bytes, read only when it is a regular file of a sane size: opened without
// blocking (a FIFO or a device in its place is refused, never waited on), without touching its
// access time where the kernel allows that. Empty when it cannot be read.
std::vector<unsigned char> read_font_file(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (path.empty()) return bytes;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  constexpr off_t kMaxFontBytes = 64 << 20;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFontBytes) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return bytes;
}

struct Fonts {
  TTF_Font* face[2] = {nullptr, nullptr};  // Normal, Bold
  int height[2] = {kFallbackHeight, kFallbackHeight};
  std::string description;
  std::list<std::vector<unsigned char>> files;  // the bytes the faces are read from, kept for them
};

int quarters_now = 4;  // set_scale_quarters

TTF_Font* open_face(Fonts& fonts, const std::string& file) {
  std::vector<unsigned char> bytes = read_font_file(file);
  if (bytes.empty()) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  TTF_Font* f = TTF_OpenFontRW(rw, 1, kFontPixels * quarters_now / 4);
  if (!f) return nullptr;
  fonts.files.push_back(std::move(bytes));  // the vector's buffer moves with it, unchanged
  TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
  return f;
}

Fonts open_fonts() {
  Fonts fonts;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    fonts.description = "built-in bitmap font";
    std::fprintf(stderr, "corvane: cannot start the font engine (%s); using the built-in bitmap font\n", TTF_GetError());
    return fonts;
  }
  const std::vector<std::string> found = cached_font_files({"sans-serif", "sans-serif:bold"});
  const std::string& normal = found[0];
  const std::string& bold = found[1];
  fonts.face[0] = open_face(fonts, normal);
  std::string used = normal;
  if (!fonts.face[0]) {
    used = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fonts.face[0] = open_face(fonts, used);
  }
  if (!fonts.face[0]) {
    fonts.description = "built-in bitmap font";
    std::fprintf(stderr, "corvane: no sans-serif font found through fontconfig; using the built-in bitmap font\n");
    return fonts;
  }
  fonts.face[1] = open_face(fonts, bold);
  if (!fonts.face[1]) {
    // a synthetic bold of the normal face
    fonts.face[1] = open_face(fonts, used);
    if (fonts.face[1]) TTF_SetFontStyle(fonts.face[1], TTF_STYLE_BOLD);
  }
  for (int i = 0; i < 2; ++i) {
    if (fonts.face[i]) fonts.height[i] = TTF_FontHeight(fonts.face[i]);
  }
  const char* family = TTF_FontFaceFamilyName(fonts.face[0]);
  fonts.description = std::string(family ? family : "font") + " " + std::to_string(kFontPixels * quarters_now / 4) +
                      " px (" + used + ")";
  return fonts;
}

// The fonts of each scale used so far, opened on first use; they live to the end of the process.
Fonts& fonts() {
  static std::map<int, Fonts*>& opened = *new std::map<int, Fonts*>;
  Fonts*& f = opened[quarters_now];
  if (!f) f = new Fonts(open_fonts());
  return *f;
}

// A measure of the scaled fonts in program pixels, rounded up.
int unscaled(int surface_pixels) { return (surface_pixels * 4 + quarters_now - 1) / quarters_now; }

int index_of(winsys::Font font) { return font == winsys::Font::Bold ? 1 : 0; }

bool builtin_only = false;  // set_builtin_font(true): as if no font had been found

TTF_Font* face_of(winsys::Font font) { return builtin_only ? nullptr : fonts().face[index_of(font)]; }

// Number of bytes of the valid UTF-8 sequence at s[i], 0 when it is not one.
size_t valid_sequence(std::string_view s, size_t i) { return base::utf8_sequence_length(s, i); }

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kMiddleDot[] = "\xC2\xB7";        // U+00B7

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// ---- the measure installed into the window system
class FontMeasure final : public winsys::TextMeasure {
 public:
  int width(std::string_view utf8, winsys::Font font) const override { return text_width(utf8, font); }
  int line_height(winsys::Font font) const override { return paint::line_height(font); }
};

const FontMeasure& font_measure() {
  static const FontMeasure measure;
  return measure;
}

// ---- caches
// Both are bounded by the bytes they hold, whatever the lengths of the texts asked for.
struct WidthCache {
  std::unordered_map<std::string, int> map;
  size_t bytes = 0;
};
// The caches live to the end of the process (never destroyed, so what they hold stays theirs).
WidthCache* const width_cache = new WidthCache[2];
constexpr size_t kMaxWidthBytes = 1u << 20;  // each font's
constexpr size_t kMaxWidthKey = 1024;        // longer texts are measured every time
constexpr size_t kWidthEntryOverhead = 64;   // the map's node and the string's own bytes

void clear_width_cache() {
  for (int k = 0; k < 2; ++k) {
    width_cache[k].map.clear();
    width_cache[k].bytes = 0;
  }
}

struct LineEntry {
  std::string key;
  SDL_Surface* surface;  // nullptr for a text that renders to nothing
  size_t bytes;
};
struct LineCache {
  std::list<LineEntry> order;  // most recently used first
  std::unordered_map<std::string, std::list<LineEntry>::iterator> map;
  LineCacheStats stats;
};
LineCache& line_cache = *new LineCache;
constexpr size_t kMaxLineEntries = 4096;
constexpr size_t kMaxLineBytes = 32u << 20;

void evict_lines() {
  while (!line_cache.order.empty() &&
         (line_cache.stats.entries > kMaxLineEntries || line_cache.stats.bytes > kMaxLineBytes)) {
    LineEntry& e = line_cache.order.back();
    line_cache.stats.bytes -= e.bytes;
    --line_cache.stats.entries;
    if (e.surface) SDL_FreeSurface(e.surface);
    line_cache.map.erase(e.key);
    line_cache.order.pop_back();
  }
}

// The line rendered; *owned tells whether the caller frees it: a line too large for the cache
// (more than a quarter of it) is rendered for this one drawing, and the cache keeps what it had.
SDL_Surface* rendered_line(std::string_view utf8, winsys::Color c, winsys::Font font, bool* owned) {
  *owned = false;
  std::string key;
  key.reserve(utf8.size() + 5);
  key.push_back(static_cast<char>(quarters_now));
  key.push_back(static_cast<char>(index_of(font)));
  key.push_back(static_cast<char>(c.r));
  key.push_back(static_cast<char>(c.g));
  key.push_back(static_cast<char>(c.b));
  key.append(utf8);
  auto it = line_cache.map.find(key);
  if (it != line_cache.map.end()) {
    ++line_cache.stats.hits;
    line_cache.order.splice(line_cache.order.begin(), line_cache.order, it->second);
    return it->second->surface;
  }
  ++line_cache.stats.misses;
  const std::string shown = plain_ascii(utf8) ? std::string(utf8) : display_text(utf8);
  SDL_Surface* s = nullptr;
  if (!shown.empty()) {
    s = TTF_RenderUTF8_Blended(face_of(font), shown.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    if (s) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
  }
  const size_t bytes = key.size() + 64 + (s ? static_cast<size_t>(s->pitch) * s->h : 0);
  if (bytes > kMaxLineBytes / 4) {
    *owned = s != nullptr;
    return s;
  }
  line_cache.order.push_front(LineEntry{key, s, bytes});
  line_cache.map.emplace(std::move(key), line_cache.order.begin());
  ++line_cache.stats.entries;
  line_cache.stats.bytes += bytes;
  evict_lines();
  return s;
}

// The built-in font: 5 x 7 glyphs of printable ASCII, one row a byte (bit 4 the leftmost pixel).
constexpr uint8_t kGlyphs[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x00, 0x00, 0x04},  //   !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // " #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // $ %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // & '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ( )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // * +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // , -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // . /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 0 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 2 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 4 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 6 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 8 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // : ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // < =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // > ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // @ A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // B C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // D E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // F G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // H I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // J K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // L M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // N O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // P Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // R S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // T U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // V W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // X Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // Z [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // \ ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // ^ _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // ` a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // b c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // d e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // f g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // h i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // j k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // l m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // n o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // p q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // r s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // t u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // v w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // x y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // z {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // | }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},                                              // ~
};
constexpr uint8_t kDotGlyph[7] = {0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};   // U+00B7
constexpr uint8_t kOtherGlyph[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};  // anything else

void draw_bitmap_text(SDL_Surface* dst, int x, int y, std::string_view utf8, winsys::Color c) {
  const auto at = [](int program_offset) { return program_offset * quarters_now / 4; };
  const Uint32 v = SDL_MapRGB(dst->format, c.r, c.g, c.b);
  const std::string shown = display_text(utf8);
  int cx = 0;  // program pixels from x
  for (size_t i = 0; i < shown.size();) {
    const size_t n = valid_sequence(shown, i);
    const unsigned char b = static_cast<unsigned char>(shown[i]);
    const uint8_t* glyph = kOtherGlyph;
    if (n == 1 && b >= 0x20 && b < 0x7F) glyph = kGlyphs[b - 0x20];
    else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(shown[i + 1]) == 0xB7) glyph = kDotGlyph;
    i += n ? n : 1;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (glyph[row] & (0x10 >> col)) {
          const int x0 = at(cx + col), y0 = at(kFallbackTop + row);
          SDL_Rect px{x + x0, y + y0, at(cx + col + 1) - x0, at(kFallbackTop + row + 1) - y0};
          SDL_FillRect(dst, &px, v);  // clipped to dst's clip rectangle
        }
      }
    }
    cx += kFallbackAdvance;
  }
}

}  // namespace

const std::string& font_description() { return fonts().description; }

void install_font_measure() {
  fonts();
  winsys::set_text_measure(&font_measure());
}

std::string display_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += c == '\t' ? " " : kMiddleDot;
      ++i;
      continue;
    }
    const size_t n = valid_sequence(utf8, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      out += kMiddleDot;  // C1 control characters
      i += 2;
    } else {
      out.append(utf8.substr(i, n));
      i += n;
    }
  }
  return out;
}

int text_width(std::string_view utf8, winsys::Font font) {
  if (utf8.empty()) return 0;
  const int k = index_of(font);
  TTF_Font* face = face_of(font);
  if (!face) {
    const std::string shown = display_text(utf8);
    int count = 0;
    for (size_t i = 0; i < shown.size();) {
      const size_t n = valid_sequence(shown, i);
      i += n ? n : 1;
      ++count;
    }
    return count * kFallbackAdvance;
  }
  WidthCache& cache = width_cache[k];
  const std::string key(utf8);
  const bool keep = key.size() <= kMaxWidthKey;
  if (keep) {
    auto it = cache.map.find(key);
    if (it != cache.map.end()) return it->second;
  }
  const std::string shown = plain_ascii(utf8) ? key : display_text(utf8);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(face, shown.c_str(), &w, &h) != 0) w = 0;
  w = unscaled(w);
  if (!keep) return w;
  const size_t bytes = key.size() + kWidthEntryOverhead;
  if (cache.bytes + bytes > kMaxWidthBytes) {
    cache.map.clear();
    cache.bytes = 0;
  }
  cache.map.emplace(key, w);
  cache.bytes += bytes;
  return w;
}

int line_height(winsys::Font font) {
  return face_of(font) ? unscaled(fonts().height[index_of(font)]) : kFallbackHeight;
}

void set_scale_quarters(int quarters) {
  if (quarters != 5 && quarters != 6 && quarters != 8 && quarters != 12) quarters = 4;
  if (quarters == quarters_now) return;
  quarters_now = quarters;
  clear_width_cache();
}

int scale_quarters() { return quarters_now; }

int scaled_size(int program_pixels, int quarters) {
  return static_cast<int>(static_cast<long long>(program_pixels) * quarters / 4);
}

int program_size(int surface_pixels, int quarters) {
  if (quarters <= 0) return surface_pixels;
  const long long p = static_cast<long long>(surface_pixels) * 4 + 3;
  return static_cast<int>(p >= 0 ? p / quarters : -((-p + quarters - 1) / quarters));
}

void set_builtin_font(bool on) {
  builtin_only = on;
  clear_width_cache();
  clear_line_cache();
  // what the controls measured with the other font no longer holds
  if (&winsys::text_measure() == &font_measure()) winsys::set_text_measure(&font_measure());
}

void draw_text(SDL_Surface* dst, int x, int y, std::string_view utf8, winsys::Color c, winsys::Font font) {
  if (utf8.empty() || !dst) return;
  if (!face_of(font)) {
    draw_bitmap_text(dst, x, y, utf8, c);
    return;
  }
  bool owned = false;
  SDL_Surface* s = rendered_line(utf8, c, font, &owned);
  if (!s) return;
  SDL_Rect to{x, y, s->w, s->h};
  SDL_BlitSurface(s, nullptr, dst, &to);
  if (owned) SDL_FreeSurface(s);
}

LineCacheStats line_cache_stats() { return line_cache.stats; }

WidthCacheStats width_cache_stats() {
  WidthCacheStats st;
  for (int k = 0; k < 2; ++k) {
    st.entries += width_cache[k].map.size();
    st.bytes += width_cache[k].bytes;
  }
  st.limit = 2 * kMaxWidthBytes;
  return st;
}

void clear_line_cache() {
  for (LineEntry& e : line_cache.order) {
    if (e.surface) SDL_FreeSurface(e.surface);
  }
  line_cache.order.clear();
  line_cache.map.clear();
  line_cache.stats = LineCacheStats{};
}

}  // namespace paint
