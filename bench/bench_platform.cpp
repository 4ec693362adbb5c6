// The platform's own costs: an empty-queue PeekMessage, UpdateWindow of a 100-line results list,
// presenting a frame, and polling the host. Each figure is printed beside a peer measured in the
// same run (a clock read, SDL's own poll, painting with the line cache emptied every frame).
//
// bench_platform [SECONDS-SCALE]   SDL runs on its dummy driver unless SDL_VIDEODRIVER says
// otherwise (SDL_VIDEODRIVER=x11 under Xvfb measures the real host).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "platform/backend/headless/headless.h"
#include "platform/backend/paint/surface.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/window/winsys.h"

namespace {

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

LRESULT main_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

struct Scene {
  HWND top = 0, list = 0;
};

// A main window with a results list of 100 lines, as a search leaves it.
Scene make_scene() {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = main_proc;
  wc.hbrBackground = COLOR_WINDOW + 1;
  wc.lpszClassName = "BenchMain";
  RegisterClass(&wc);
  Scene s;
  s.top = CreateWindow("BenchMain", "Bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 720, 0, 0, 0, nullptr);
  s.list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY,
                        5, 5, 620, 40 * 14 + 24, s.top, static_cast<HMENU>(8), 0, nullptr);
  SendMessage(s.list, LB_SETHORIZONTALEXTENT, 2000, 0);
  char line[128];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(line, sizeof line, "C:\\PROJECTS\\DIR%03d\\SUBDIR\\FILE%04d.TXT   %d", i % 17, i, 32768 + i * 7);
    SendMessage(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  ShowWindow(s.top, SW_SHOWNORMAL);
  UpdateWindow(s.top);
  return s;
}

double peek_ns(long n) {
  MSG msg;
  long taken = 0;
  const double t = seconds([&] {
    for (long i = 0; i < n; ++i) taken += PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
  });
  (void)taken;
  return t * 1e9 / n;
}

double update_loop_ms(const Scene& s, long n) {
  return 1e3 * seconds([&] {
    for (long i = 0; i < n; ++i) {
      InvalidateRect(s.list, nullptr, TRUE);  // as a line added by a search makes it
      UpdateWindow(s.list);
    }
  });
}

double clock_ns(long n) {
  timespec ts;
  long sum = 0;
  const double t = seconds([&] {
    for (long i = 0; i < n; ++i) {
      clock_gettime(CLOCK_MONOTONIC, &ts);
      sum += ts.tv_nsec & 1;
    }
  });
  (void)sum;
  return t * 1e9 / n;
}

// Painting the whole window into a memory surface, with the line cache kept or emptied each time.
double paint_us(const Scene& s, int frames, bool keep_cache, int quarters = 4) {
  SDL_Surface* surface = paint::render_top_level(s.top, nullptr, quarters);
  const double t = seconds([&] {
    for (int i = 0; i < frames; ++i) {
      if (!keep_cache) paint::clear_line_cache();
      paint::SurfaceCanvas canvas(surface, quarters);
      winsys::paint_top_level(s.top, canvas);
    }
  });
  SDL_FreeSurface(surface);
  return t * 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const long kPeeks = static_cast<long>(10'000'000 * scale);
  const long kUpdates = 100'000;
  std::printf("bench_platform (font: %s)\n", paint::font_description().c_str());

  // ---- headless backend
  {
    winsys::reset();
    headless::HeadlessBackend backend;
    winsys::set_backend(&backend);
    paint::install_font_measure();
    Scene s = make_scene();
    const double clock = clock_ns(kPeeks / 4);
    const double peek = peek_ns(kPeeks);
    const double update = update_loop_ms(s, kUpdates);
    std::printf("headless: empty-queue PeekMessage %.1f ns (clock read %.1f ns, ratio %.2f)\n", peek, clock, peek / clock);
    std::printf("headless: UpdateWindow of a 100-line list x %ld: %.1f ms (target < 100 ms)\n", kUpdates, update);
    const double cached = paint_us(s, 200, true), uncached = paint_us(s, 50, false);
    std::printf("paint: whole 640x720 window with a 40-line list %.0f us, line cache emptied each frame %.0f us (ratio %.2f)\n",
                cached, uncached, uncached / cached);
    // The same window at scale 2: four times the pixels, the text rasterised at twice the size.
    paint::set_scale_quarters(8);
    const double scaled = paint_us(s, 100, true, 8);
    paint::set_scale_quarters(4);
    std::printf("paint: the same window at scale 2 (1280x1440) %.0f us (ratio %.2f to scale 1)\n", scaled, scaled / cached);
    winsys::set_backend(nullptr);
    winsys::reset();
  }

  // ---- SDL backend
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("sdl: cannot start video (%s)\n", SDL_GetError());
    return 1;
  }
  {
    sdl::SdlBackend backend;
    winsys::set_backend(&backend);
    paint::install_font_measure();
    Scene s = make_scene();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    SDL_Event e;
    const long raw_n = 200'000;
    const double raw = seconds([&] {
                         for (long i = 0; i < raw_n; ++i) SDL_PollEvent(&e);
                       }) * 1e9 / raw_n;
    const double ask = seconds([&] {
                         for (long i = 0; i < raw_n; ++i) backend.poll(true);
                       }) * 1e9 / raw_n;
    const double peek = peek_ns(kPeeks);
    const double update = update_loop_ms(s, kUpdates);
    std::printf("sdl (%s): a poll that asks the host %.1f ns (made at most every 4 ms during long work)\n",
                SDL_GetCurrentVideoDriver(), ask);
    std::printf("sdl (%s): empty-queue PeekMessage %.1f ns (SDL_PollEvent %.1f ns, ratio %.3f)\n", SDL_GetCurrentVideoDriver(),
                peek, raw, peek / raw);
    std::printf("sdl (%s): UpdateWindow of a 100-line list x %ld: %.1f ms (target < 100 ms)\n", SDL_GetCurrentVideoDriver(),
                kUpdates, update);
    // A long search: every line added, UpdateWindow and a peek; frames follow at about 60 a second.
    const uint64_t frames0 = backend.frames();
    const double search_s = seconds([&] {
      for (long i = 0; i < 2'000'000; ++i) {
        InvalidateRect(s.list, nullptr, TRUE);
        UpdateWindow(s.list);
        PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
      }
    });
    const uint64_t frames = backend.frames() - frames0;
    std::printf("sdl: 2,000,000 x (UpdateWindow + PeekMessage) in %.0f ms presented %llu frames (%.0f a second)\n",
                search_s * 1e3, static_cast<unsigned long long>(frames), frames / search_s);
    const uint64_t ns0 = backend.frame_ns(), f0 = backend.frames();
    for (int i = 0; i < 200; ++i) {
      backend.frame_dirty(s.top);
      backend.present_all();
    }
    std::printf("sdl: presenting one frame (paint + SDL_UpdateWindowSurface) %.0f us\n",
                (backend.frame_ns() - ns0) / 1e3 / static_cast<double>(backend.frames() - f0));
    winsys::set_backend(nullptr);
    winsys::reset();
  }
  SDL_Quit();
  return 0;
}
