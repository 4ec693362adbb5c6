// Descriptors short: the read-ahead and the kept folders take only what leaves the program's
// reserve free; where the program's own open still finds none, what is kept is given back and the
// open tried again, so a walk under a descriptor limit lists and reads what it does without one,
// and where even that fails the search is told (the out-of-memory condition), never a short count.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/files/descriptors.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::TempTree;

bool text_file(const char* name) { return std::strstr(name, ".TXT") != nullptr; }

// Every name of the drive in pre-order, each .TXT file read in chunks the way the text searches
// read them (the file opened again for each chunk).
void walk_into(const std::string& dir, std::string* out) {
  std::vector<std::string> subs;
  TSEARCHREC rec{};
  dosfs::read_ahead_files(FA_ARCHIVE, text_file);
  for (FINDFIRST((dir + "*.*").c_str(), FA_ARCHIVE | FA_DIRECTORY, rec); DOSERROR == 0; FINDNEXT(rec)) {
    if (rec.NAME[0] == '.') continue;
    *out += dir + rec.NAME + "\n";
    if (rec.ATTR & FA_DIRECTORY) {
      subs.push_back(rec.NAME);
      continue;
    }
    if (!text_file(rec.NAME)) continue;
    OFSTRUCT of{};
    HFILE h = OpenFile((dir + rec.NAME).c_str(), &of, OF_READ);
    for (int64_t at = 0; h != HFILE_ERROR;) {
      char chunk[700];
      const int n = _lread(h, chunk, sizeof chunk);
      _lclose(h);
      out->append(chunk, size_t(std::max(n, 0)));
      if (n != int(sizeof chunk)) break;
      at += n;
      h = OpenFile((dir + rec.NAME).c_str(), &of, OF_REOPEN);
      if (h != HFILE_ERROR) _llseek(h, at, 0);
    }
    if (h == HFILE_ERROR) *out += "(not opened)\n";
  }
  for (const auto& s : subs) walk_into(dir + s + "\\", out);
}

std::string walk() {
  std::string out;
  dosfs::begin_drive_search();
  walk_into("C:\\", &out);
  dosfs::end_drive_search();
  return out;
}

// Sets the soft descriptor limit for as long as it lives.
struct Limit {
  rlimit was{};
  explicit Limit(rlim_t n) {
    getrlimit(RLIMIT_NOFILE, &was);
    rlimit now = was;
    now.rlim_cur = n;
    setrlimit(RLIMIT_NOFILE, &now);
  }
  ~Limit() { setrlimit(RLIMIT_NOFILE, &was); }
};

// The limit under which exactly `room` descriptors are free (a new one takes the lowest free
// number, so the free numbers below the limit are the room).
rlim_t limit_with_room(int room) {
  std::vector<bool> open(4096);
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(e.path().filename().c_str());
    if (fd >= 0 && fd < 4096) open[size_t(fd)] = true;
  }
  int n = 0;
  for (int free = 0;; ++n) {
    if (!open[size_t(n)] && free++ == room) break;
  }
  return rlim_t(n);
}

TEST(Descriptors, AWalkUnderALimitIsTheUnlimitedWalkOrSaysItCouldNotGoOn) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checks open a pipe of their own to probe memory as they check a type:
  // with no descriptor free they report the check's failure as the program's. The plain and the
  // ThreadSanitizer builds run this.
  GTEST_SKIP() << "descriptor limits are left to the plain and ThreadSanitizer builds";
#endif
  TempTree t;
  for (int d = 0; d < 12; ++d)
    for (int f = 0; f < 10; ++f)
      t.wfile("root/d" + std::to_string(d) + (d % 3 ? "" : "/deeper") + "/f" + std::to_string(f) + ".txt",
              std::string(size_t(200 + 300 * f), char('a' + f)) + " needle");
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
  dosfs::set_read_ahead(0, 0);
  const std::string plain = walk();
  ASSERT_NE(plain.find("needle"), std::string::npos);
  // Room for the program's own file and folder chain (a link's resolution needs more than this
  // tree has) upward: the same walk whatever the workers take. With none at all, the walk is told.
  for (int room : {0, 3, 4, 6, 10, 16, 40}) {
    for (int workers : {0, 8}) {
      for (int files : {0, 1}) {
        if (workers == 0 && files == 1) continue;
        SCOPED_TRACE("room " + std::to_string(room) + ", " + std::to_string(workers) + " workers, files " +
                     std::to_string(files));
        dosfs::clear_out_of_memory();
        dosfs::set_read_ahead(workers, files);
        std::string got;
        {
          Limit limit(limit_with_room(room));
          got = walk();
        }
        if (room == 0) {
          EXPECT_TRUE(dosfs::out_of_memory()) << "nothing could be opened, and the search was not told";
        } else {
          EXPECT_FALSE(dosfs::out_of_memory());
          EXPECT_EQ(got, plain);
        }
        EXPECT_EQ(dosfs::open_file_count(), 0);
      }
    }
  }
  dosfs::clear_out_of_memory();
  dosfs::set_read_ahead(-1, -1);
  dosfs::reset();
}

// The plan from the limit, the descriptors in use and the workers asked for: the reserve stays
// free, the workers and what they hold fit beside the kept folders, and with no limit it is what
// it was before there was a plan.
TEST(Descriptors, PlanLeavesTheReserveFree) {
  struct Case {
    const char* name;
    long limit;
    int in_use;
    int wanted;
    int workers;
  };
  const Case cases[] = {
      {"no limit", -1, 10, 8, 8},
      {"a usual limit", 1024, 10, 8, 8},
      {"room for a few", 100, 4, 8, 3},
      {"too little for a worker", 32, 4, 8, 0},
      {"nothing beyond the reserve", 12, 4, 8, 0},
      {"less than in use", 8, 20, 8, 0},
      {"none asked for", 1024, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dosfs::detail::DescriptorPlan p = dosfs::detail::plan_descriptors(c.limit, c.in_use, c.wanted);
    EXPECT_EQ(p.workers, c.workers);
    if (c.limit < 0) {
      EXPECT_EQ(p.folders, 4096u);
      EXPECT_EQ(p.held, 1024);
      continue;
    }
    const long spent = long(p.folders) + p.held + p.disposed +
                       (p.workers ? p.workers * (dosfs::detail::kWorkerDescriptors + 4) + 8 : 0);
    EXPECT_LE(spent, std::max(0L, c.limit - c.in_use - dosfs::detail::kDescriptorReserve));
    if (p.workers == 0) {
      EXPECT_EQ(p.held, 0);
    }
  }
}

}  // namespace
