// CLEAN on any bytes up to a zero byte, in a buffer of exactly that size: in place, never longer,
// only "!" to "~" and single blanks, equal to the plain cleaning of the tests.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_util.h"
#include "search/textsearch.h"
#include "text_plain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  const auto buffer = std::make_unique<char[]>(input.size() + 1);  // no byte to spare: ASan sees a write past it
  std::memcpy(buffer.get(), input.c_str(), input.size() + 1);
  CLEAN(buffer.get());
  const std::string out(buffer.get());
  fuzz::check(out.size() <= input.size(), "never longer");
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    fuzz::check((c >= 33 && c <= 126) || c == ' ', "only printable bytes and blanks");
    fuzz::check(!(c == ' ' && i > 0 && out[i - 1] == ' '), "no two blanks in a row");
  }
  fuzz::check(out == plain::clean(input), "equal to the plain cleaning", fuzz::shown(input));
  // cleaning again changes nothing
  CLEAN(buffer.get());
  fuzz::check(std::string(buffer.get()) == out, "cleaning twice is cleaning once");
  return 0;
}
