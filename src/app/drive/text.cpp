/*
 * Cuts a block at its first zero byte, returning an uncopied view.
 */
#include "app/drive/text.h"

namespace drive {

std::string_view up_to_zero(std::string_view block) {
  const size_t zero = block.find('\0');
  return zero == std::string_view::npos ? block : block.substr(0, zero);
}

}  // namespace drive
