// The terminal as the host of the window.
#include "platform/backend/terminal/terminal_host.h"

#include <unistd.h>

#include "platform/backend/terminal/terminal_backend.h"

namespace terminal {
namespace {

class TerminalHost final : public backend::Host {
 public:
  ~TerminalHost() override {
    backend_.close();
    // The window system holds a pointer to this member, so it must be withdrawn before the member
    // dies; a measure installed by someone else stays.
    if (&winsys::text_measure() == &measure_) winsys::set_text_measure(nullptr);
  }
  bool open(std::string* error) {
    if (!backend_.open(error)) return false;
    // Only after a successful open are the cell counts real: 80 x 30 cells give 640 x 480.
    winsys::set_default_client_size(backend_.client_width(), backend_.client_height());
    winsys::set_text_measure(&measure_);
    return true;
  }
  backend::Kind kind() const override { return backend::Kind::Terminal; }
  winsys::Backend& backend() override { return backend_; }

 private:
  TerminalBackend backend_;
  CellMeasure measure_;
};

}  // namespace

// Redirecting either one is enough to answer false.
bool terminal_in_sight() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<backend::Host> open_terminal_host(std::string* error) {
  auto host = std::make_unique<TerminalHost>();
  // Returning here destroys the host, so its destructor also runs after a failed open.
  if (!host->open(error)) return nullptr;
  return host;
}

}  // namespace terminal
