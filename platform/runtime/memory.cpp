// Element storage of arrays, counted against the host's memory budget.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "payload.hpp"

namespace rt {

namespace {

std::atomic<size_t> g_in_use{0};
// Unlimited until the start sets half the physical memory: arrays made while
// the libraries load are counted either way.
std::atomic<size_t> g_budget{SIZE_MAX};

size_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? size_t(pages) * size_t(page) : SIZE_MAX;
}

const struct DefaultBudget {
  DefaultBudget() { g_budget.store(default_memory_budget(), std::memory_order_relaxed); }
} default_budget;

[[noreturn, gnu::noinline]] void error_budget(size_t asked, size_t in_use) {
  const size_t budget = memory_budget();
  error("Out of memory: " + memory_amount(asked, false) + " asked, " +
        memory_amount(in_use < budget ? budget - in_use : 0, false) + " left of the " + memory_amount(budget, true) +
        " budget.");
}

}  // namespace

size_t default_memory_budget() { return physical_memory() / 2; }
size_t memory_budget() { return g_budget.load(std::memory_order_relaxed); }
void set_memory_budget(size_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }
size_t memory_in_use() { return g_in_use.load(std::memory_order_relaxed); }

void check_memory(size_t bytes) {
  const size_t in_use = memory_in_use(), budget = memory_budget();
  if (bytes > budget || in_use > budget - bytes) error_budget(bytes, in_use);
}

void* storage_alloc(size_t bytes) {
  const size_t before = g_in_use.fetch_add(bytes, std::memory_order_relaxed);
  const size_t budget = memory_budget();
  if (bytes > budget || before > budget - bytes) [[unlikely]] {
    g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
    error_budget(bytes, before);
  }
  try {
    return ::operator new(bytes);
  } catch (...) {
    g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
    throw;
  }
}

void storage_free(void* p, size_t bytes) noexcept {
  g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
  ::operator delete(p);
}

// "4.0 GB", "1.2 MB", "12 bytes": binary units, one decimal; trim drops a ".0".
std::string memory_amount(size_t bytes, bool trim) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = double(bytes);
  int u = 0;
  while (v >= 1024 && u < 4) v /= 1024, ++u;
  const int decimals = u == 0 || (trim && std::fmod(std::round(v * 10), 10) == 0) ? 0 : 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, units[u]);
  return buf;
}

bool parse_memory_size(std::string_view text, size_t& bytes) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !(v > 0)) return false;
  double scale = 1;
  switch (*end) {
    case 'T': case 't': scale *= 1024; [[fallthrough]];
    case 'G': case 'g': scale *= 1024; [[fallthrough]];
    case 'M': case 'm': scale *= 1024; [[fallthrough]];
    case 'K': case 'k': scale *= 1024; ++end; break;
    default: break;
  }
  if (*end == 'B' || *end == 'b') ++end;
  const double b = v * scale;
  if (*end != '\0' || !(b >= 1) || b >= 1.8e19) return false;
  bytes = static_cast<size_t>(b);
  return true;
}

}  // namespace rt
