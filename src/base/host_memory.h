// How much memory the host has left, for every layer that sizes what it keeps by it (the window
// system's free-block query, the file system's kept listings).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string_view>

namespace base {
namespace host_memory_detail {

// The start of a small /proc file, read without allocating (the question is how much memory is
// left, so it must not need any). Empty when the file cannot be read.
inline std::string_view read_proc(const char* path, char (&buffer)[4096]) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  return std::string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

inline long long leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// MemAvailable of /proc/meminfo in bytes, or -1.
inline long long available_memory() {
  char buffer[4096];
  const std::string_view meminfo = read_proc("/proc/meminfo", buffer);
  const size_t at = meminfo.find("MemAvailable:");
  if (at == std::string_view::npos) return -1;
  const long long kilobytes = leading_number(meminfo.substr(at + 13));
  return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// What the address-space limit still leaves the process, or -1 when there is no limit.
inline long long address_space_left() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  char buffer[4096];
  const long long pages = leading_number(read_proc("/proc/self/statm", buffer));
  if (pages < 0) return -1;
  const long long used = pages * sysconf(_SC_PAGESIZE);
  const long long left = static_cast<long long>(limit.rlim_cur) - used;
  return left > 0 ? left : 0;
}

}  // namespace host_memory_detail

// The most the process could still allocate, in bytes: the host's available memory, capped by what
// the address-space limit still leaves; -1 when neither can be measured.
inline long long host_available_memory() {
  long long largest = host_memory_detail::available_memory();
  const long long left = host_memory_detail::address_space_left();
  if (left >= 0 && (largest < 0 || left < largest)) largest = left;
  return largest;
}

}  // namespace base
