// The plain text scan, written straight from the rules and used only by the tests and the
// benchmark as the oracle for the fast scan: at every position the window is copied, folded and
// compared with the query, or scored, one character step at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace plain {

constexpr int32_t CHUNK = 30000;
constexpr int32_t STEP = 29740;

inline uint8_t fold(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : b; }

inline std::string fold(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(fold(static_cast<uint8_t>(c)));
  return out;
}

// The text score of a window of L bytes (a copy is used up) against the folded query.
inline uint16_t score(const uint8_t* query, int L, const uint8_t* window_bytes) {
  uint8_t w[260] = {};
  for (int i = 0; i < L; ++i) w[i] = fold(window_bytes[i]);
  w[L] = 0;
  uint16_t correl = 32768;
  int slant = 0;
  for (int p = 0; p < L; ++p) {
    const uint8_t c = query[p];
    int q = -1;
    if (slant != L && slant <= L + 1 && w[slant] == c) {
      correl += 3;
      q = slant;
    } else {
      for (int k = 0; w[k] != 0; ++k) {
        if (w[k] == c) {
          q = k;
          break;
        }
      }
      if (q < 0) {
        if (c != ' ') correl -= 3;
        slant = L;
        continue;
      }
    }
    correl += 2;
    if (q == p) correl += 1;
    w[q] = 255;
    slant = q + 1;
  }
  return static_cast<uint16_t>(correl - 2 * L);
}

// A chunk as the scan holds it: the data and 256 zero bytes (and room behind them).
struct Chunk {
  std::vector<uint8_t> bytes;
  int32_t n = 0;
  explicit Chunk(const std::vector<uint8_t>& data) : bytes(data), n(static_cast<int32_t>(data.size())) {
    bytes.resize(data.size() + 300, 0);
  }
};

// The positions of one chunk in the order the scan visits them: do ... until, position 0 always;
// a full chunk stops before its successor's start, the last chunk after the last position at
// which the query fits wholly in the data.
template <class Visit>
void visit_positions(int32_t n, int L, Visit&& visit) {
  int32_t j = 0;
  do {
    visit(j);
    ++j;
  } while (n == CHUNK ? j < STEP : j + L <= n);
}

// The positions at which the folded window equals the query.
inline std::vector<int32_t> exact_positions(const Chunk& c, const std::string& folded_query) {
  std::vector<int32_t> out;
  const int L = static_cast<int>(folded_query.size());
  visit_positions(c.n, L, [&](int32_t j) {
    char window[260];
    for (int i = 0; i < L; ++i) window[i] = static_cast<char>(fold(c.bytes[j + i]));
    window[L] = 0;
    if (std::strcmp(folded_query.c_str(), window) == 0) out.push_back(j);
  });
  return out;
}

// The new bests of one chunk: (position, score) each time a window scores strictly above the
// best so far (which starts at `best`).
inline std::vector<std::pair<int32_t, uint16_t>> best_events(const Chunk& c, const std::string& folded_query,
                                                            uint16_t best) {
  std::vector<std::pair<int32_t, uint16_t>> out;
  const int L = static_cast<int>(folded_query.size());
  const auto* q = reinterpret_cast<const uint8_t*>(folded_query.data());
  visit_positions(c.n, L, [&](int32_t j) {
    const uint16_t s = score(q, L, c.bytes.data() + j);
    if (s > best) {
      best = s;
      out.emplace_back(j, s);
    }
  });
  return out;
}

// The chunks of a file: bytes 0..29999, 29740..59739, ..., each ending early at the end; a chunk
// that holds 30000 bytes is followed by another (which may be short, or empty).
inline std::vector<std::vector<uint8_t>> chunks_of(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t start = 0;; start += STEP) {
    const size_t end = std::min(file.size(), start + CHUNK);
    out.emplace_back(start < file.size() ? file.begin() + start : file.end(), file.begin() + end);
    if (out.back().size() != static_cast<size_t>(CHUNK)) return out;
  }
}

// The result line of a place: path, " ... ", 249 - path - 5 bytes of the chunk from 25 before
// the place, zero bytes as spaces; then cleaned.
inline std::string clean(const std::string& s) {
  std::string out;
  bool space = false;
  for (unsigned char b : s) {
    if (b >= 33 && b <= 126) {
      out += static_cast<char>(b);
      space = false;
    } else if (!space) {
      out += ' ';
      space = true;
    }
  }
  return out;
}

inline std::string result_line(const std::string& path, const Chunk& c, int32_t at) {
  std::string line = path + " ... ";
  int32_t from = at <= 25 ? 0 : at - 25;
  while (line.size() < 249) {
    const uint8_t b = c.bytes[from++];
    line += b == 0 ? ' ' : static_cast<char>(b);
  }
  return clean(line);
}

// Every exact result line of a file, in order.
inline std::vector<std::string> exact_lines(const std::string& path, const std::vector<uint8_t>& file,
                                            const std::string& folded_query) {
  std::vector<std::string> out;
  for (const auto& data : chunks_of(file)) {
    const Chunk c(data);
    for (int32_t at : exact_positions(c, folded_query)) out.push_back(result_line(path, c, at));
  }
  return out;
}

// A file's candidate: its best score and the line of the earliest place with it.
inline std::pair<uint16_t, std::string> best_candidate(const std::string& path, const std::vector<uint8_t>& file,
                                                       const std::string& folded_query) {
  uint16_t best = 0;
  std::string line;
  for (const auto& data : chunks_of(file)) {
    const Chunk c(data);
    for (auto [at, s] : best_events(c, folded_query, best)) {
      best = s;
      line = result_line(path, c, at);
    }
  }
  return {best, line};
}

}  // namespace plain
