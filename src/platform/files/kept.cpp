// The kept listings' default budget.
#include "platform/files/kept.h"

#include "base/host_memory.h"

namespace dosfs::detail {

size_t default_kept_budget(long long available) {
  constexpr size_t kDefault = size_t(128) << 20;
  if (available < 0) return kDefault;
  const size_t share = size_t(available / 8);
  return share < kDefault ? share : kDefault;
}

size_t default_kept_budget() { return default_kept_budget(base::host_available_memory()); }

}  // namespace dosfs::detail
