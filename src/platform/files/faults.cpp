// The tests' layers (see host.h): the faults and the open hook over everything, and the record of
// every call that reaches the host.
#include <memory>
#include <string>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"
#include "platform/files/host.h"

namespace dosfs::detail {
namespace {

// The tests' hooks are settings of the process, as the environment is: they stay across reset().
std::function<void(const std::string&)>& open_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::function<void(char, const std::string&)>& host_recorder() {
  static std::function<void(char, const std::string&)> recorder;
  return recorder;
}

void record(char call, const std::string& dir, std::string_view name) {
  const auto& recorder = host_recorder();
  if (recorder) recorder(call, name.empty() ? dir : join_host(dir, name));
}

}  // namespace

void call_open_hook(const std::string& dir, std::string_view name) {
  if (t_worker_thread) return;
  const auto& hook = open_hook();
  if (hook) hook(name.empty() ? dir : join_host(dir, name));
}

// ---------------------------------------------------------------- recording
ListingPtr RecordingHost::list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) {
  record('L', folder.host_dir, {});
  return below_.list(folder, opened, cancel);
}

std::unique_ptr<HostFile> RecordingHost::open(const FileRef& file, bool again, uint16_t* error) {
  const Listing& l = *file.listing;
  record('O', l.host_dir, l.host_name(file.entry()));
  return below_.open(file, again, error);
}

// ---------------------------------------------------------------- faults
void FaultHost::arm(const Faults& faults) {
  faults_ = faults;
  opens_ = 0;
  reads_ = 0;
}

bool FaultHost::armed() const {
  return faults_.fail_open_number > 0 || faults_.fail_read_number > 0 || faults_.fail_listing_after_entries >= 0;
}

ListingPtr FaultHost::list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) {
  // the test hook sees every subfolder the program asks for, whatever answers it
  if (folder.parent) call_open_hook(folder.parent->host_dir, folder.name);
  ListingPtr listing = below_.list(folder, opened, cancel);
  const int limit = faults_.fail_listing_after_entries;
  if (limit < 0 || !listing || !listing->ok) return listing;
  // The read fails as it comes to the entry past the limit ("." and ".." are no entries the
  // folder holds): what the program gets lists nothing, as a folder that could not be read.
  const size_t held = listing->entries.size() - (listing->parent ? 2 : 0);
  if (held <= size_t(limit)) return listing;
  if (faults_.listing_fails_for_memory) note_out_of_memory();
  auto failed = std::make_shared<Listing>();
  failed->host_dir = listing->host_dir;
  failed->parent = listing->parent;
  failed->dev = listing->dev;
  failed->ino = listing->ino;
  failed->pseudo = listing->pseudo;
  failed->order = listing->order;
  return failed;
}

std::unique_ptr<HostFile> FaultHost::open(const FileRef& file, bool again, uint16_t* error) {
  if (faults_.fail_open_number > 0 && ++opens_ == faults_.fail_open_number) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // once an open, whether what was read ahead serves it or not
  const Listing& l = *file.listing;
  call_open_hook(l.host_dir, l.host_name(file.entry()));
  std::unique_ptr<HostFile> opened = below_.open(file, again, error);
  if (opened && armed()) opened->outcome_stands = false;
  return opened;
}

int FaultHost::read(HostFile& file, void* buffer, unsigned count, uint64_t at) {
  if (faults_.fail_read_number > 0 && ++reads_ == faults_.fail_read_number) return -1;
  return below_.read(file, buffer, count, at);
}

}  // namespace dosfs::detail

void dosfs::set_open_hook(std::function<void(const std::string& host_path)> hook) {
  detail::open_hook() = std::move(hook);
}

void dosfs::set_host_recorder(std::function<void(char call, const std::string& host_path)> recorder) {
  detail::host_recorder() = std::move(recorder);
}

void dosfs::set_faults(const Faults& faults) { detail::fs().faults.arm(faults); }
