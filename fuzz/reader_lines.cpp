// The reader's line splitting: READPIECE over a file holding the fuzzer's bytes (in a folder of
// the temporary directory, given to the file system as drive C), read to its end as the reader
// reads it, against a twin of the rule: each read takes at most 128 bytes and is cut behind the
// first CR LF that lies inside them, the file going on after the line feed; a read error ends the
// reading as the end of the file does. No file stays open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_util.h"
#include "platform/files/dosfs.h"
#include "results/reader.h"
#include "shell/state.h"

namespace {

std::string g_dir, g_file;
uint8_t g_buffer[FILE_BUFFER_SIZE];

void remove_folder() {
  ::unlink(g_file.c_str());
  ::rmdir(g_dir.c_str());
}

// (bytes read, the text shown) for each read, as the rule gives them.
std::vector<std::pair<int, std::string>> twin(const std::string& file, int failing_read) {
  std::vector<std::pair<int, std::string>> out;
  size_t at = 0;
  for (int read = 1; at < file.size(); ++read) {
    if (read == failing_read) break;
    const size_t n = std::min<size_t>(READ_PIECE, file.size() - at);
    std::string piece = file.substr(at, n);
    size_t next = at + n;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (piece[i] == '\r' && piece[i + 1] == '\n') {
        piece.resize(i);
        next = at + i + 2;
        break;
      }
    }
    out.emplace_back(static_cast<int>(n), piece.substr(0, piece.find('\0')));
    at = next;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cv-fuzz-reader.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fuzz::broken("cannot make a temporary folder");
  g_dir = pattern;
  g_file = g_dir + "/F.TXT";
  std::atexit(remove_folder);
  dosfs::set_drive_map({{'C', DRIVE_FIXED, g_dir}});
  FILE_BUFFER = g_buffer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const uint8_t fault = in.byte();
  const int failing_read = fault < 200 ? 0 : fault - 199;  // mostly none, else the read that fails
  const std::string file = in.rest();
  const int fd = ::open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) fuzz::broken("cannot write the file");
  ::close(fd);

  dosfs::Faults faults;
  faults.fail_read_number = failing_read;
  dosfs::set_faults(faults);
  const HFILE h = _lopen("C:\\F.TXT", OF_READ);
  fuzz::check(h != HFILE_ERROR, "the file opens");
  std::vector<std::pair<int, std::string>> pieces;
  std::memset(g_buffer, 0x5A, sizeof g_buffer);
  for (int n; (n = READPIECE(h)) > 0;) {
    fuzz::check(n <= READ_PIECE, "at most 128 bytes a read");
    fuzz::check(g_buffer[n] == 0, "the piece is zero-terminated");
    for (size_t i = READ_PIECE + 1; i < READ_PIECE + 64; ++i) fuzz::check(g_buffer[i] == 0x5A, "nothing written past the piece");
    pieces.emplace_back(n, std::string(reinterpret_cast<const char*>(g_buffer)));
    fuzz::check(pieces.size() <= file.size(), "every read moves on");
  }
  _lclose(h);
  dosfs::set_faults({});
  fuzz::check(dosfs::open_file_count() == 0, "no file stays open");
  fuzz::check(pieces == twin(file, failing_read), "the pieces as the rule cuts them");
  return 0;
}
