// Element storage of arrays, counted against the host's memory budget.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "host.hpp"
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

std::string amount(double bytes, bool trim);

[[noreturn, gnu::noinline]] void error_budget(double asked, size_t in_use) {
  const size_t budget = memory_budget();
  error("Out of memory: " + amount(asked, false) + " asked, " +
        memory_amount(in_use < budget ? budget - in_use : 0, false) + " left of the " + memory_amount(budget, true) +
        " budget.");
}

// Large blocks are kept when freed and handed out again, so that a long
// temporary made and dropped over and over is mapped and faulted in once,
// not once per use. Sizes are rounded up to one of four classes per doubling,
// so that a freed block fits the next request of nearly its size. The kept
// blocks live in what the budget leaves: they give way to every charge.
constexpr size_t kLargeBlock = size_t{256} << 10;  // smaller blocks go straight to the heap
constexpr size_t kCachedBytes = size_t{64} << 20;  // kept at most, over every class
constexpr size_t kCachedBlocks = 16;

size_t size_class(size_t bytes) {
  const int top = 63 - __builtin_clzll(bytes);  // bytes >= kLargeBlock, so top >= 18
  const size_t quarter = size_t{1} << (top - 2);
  return (bytes + quarter - 1) & ~(quarter - 1);
}

class BlockCache {
 public:
  ~BlockCache() { trim(); }

  // A kept block of this class, or null.
  void* take(size_t bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = count_; i-- > 0;) {
      if (blocks_[i].bytes != bytes) continue;
      void* p = blocks_[i].p;
      blocks_[i] = blocks_[--count_];
      kept_ -= bytes;
      return p;
    }
    return nullptr;
  }

  // Keeps the block if it fits in room, the oldest ones giving way.
  void give(void* p, size_t bytes, size_t room) {
    if (bytes > room) return std::free(p);
    std::lock_guard<std::mutex> hold(mutex_);
    while (count_ == kCachedBlocks || kept_ + bytes > room) drop_oldest();
    blocks_[count_++] = {p, bytes};
    kept_ += bytes;
  }

  size_t kept() const { return kept_.load(std::memory_order_relaxed); }

  // Drops the oldest blocks until at most room bytes are kept.
  void fit(size_t room) {
    std::lock_guard<std::mutex> hold(mutex_);
    while (count_ && kept_ > room) drop_oldest();
  }

  void trim() { fit(0); }

 private:
  void drop_oldest() {
    std::free(blocks_[0].p);
    kept_ -= blocks_[0].bytes;
    std::copy(blocks_ + 1, blocks_ + count_, blocks_);
    --count_;
  }

  struct Block {
    void* p;
    size_t bytes;
  };
  std::mutex mutex_;
  Block blocks_[kCachedBlocks];
  size_t count_ = 0;
  std::atomic<size_t> kept_{0};
};

BlockCache& cache() {
  static BlockCache* c = new BlockCache;  // never destroyed: arrays may be freed at exit
  return *c;
}

bool over_budget(size_t bytes, size_t in_use) {
  const size_t budget = memory_budget();
  return bytes > budget || in_use > budget - bytes;
}

void charge(size_t bytes) {
  const size_t before = g_in_use.fetch_add(bytes, std::memory_order_relaxed);
  if (over_budget(bytes, before)) [[unlikely]] {
    g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
    error_budget(double(bytes), before);
  }
}

// What the budget leaves for the kept blocks.
size_t room() {
  const size_t budget = memory_budget(), in_use = memory_in_use();
  return in_use < budget ? budget - in_use : 0;
}

void fit_cache() {
  if (cache().kept() == 0) return;
  const size_t r = room();
  if (cache().kept() > r) cache().fit(r);
}

// A new large block, aligned to and advised for huge pages: a block of
// megabytes is then faulted in a few pages, not hundreds.
constexpr size_t kHugePage = size_t{2} << 20;
void* new_block(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  void* p = nullptr;
  if (posix_memalign(&p, huge ? kHugePage : 64, bytes) != 0) return nullptr;
  if (huge) madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
  return p;
}

void* large_alloc(size_t bytes) {
  const size_t cls = size_class(bytes);
  if (void* p = cache().take(cls)) return p;
  fit_cache();
  if (void* p = new_block(cls)) return p;
  cache().trim();  // what is kept goes back before the request fails
  if (void* p = new_block(cls)) return p;
  throw std::bad_alloc();
}

}  // namespace

size_t storage_kept_bytes() { return cache().kept(); }

size_t default_memory_budget() { return physical_memory() / 2; }
size_t memory_budget() { return g_budget.load(std::memory_order_relaxed); }
void set_memory_budget(size_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }
size_t memory_in_use() { return g_in_use.load(std::memory_order_relaxed); }

void check_memory(size_t bytes) {
  const size_t in_use = memory_in_use();
  if (over_budget(bytes, in_use)) error_budget(double(bytes), in_use);
}

void check_elements(double count, size_t element_bytes) {
  const double bytes = count * double(element_bytes);
  const size_t in_use = memory_in_use(), budget = memory_budget();
  if (!(bytes <= double(budget - std::min(budget, in_use)))) error_budget(bytes, in_use);
}

void charge_memory(size_t bytes) {
  charge(bytes);
  fit_cache();
}

void release_memory(size_t bytes) noexcept { g_in_use.fetch_sub(bytes, std::memory_order_relaxed); }

// The budget counts the bytes handed to arrays; a large request takes a kept
// block before the others give way.
void* storage_alloc(size_t bytes) {
  charge(bytes);
  try {
    if (bytes >= kLargeBlock) return large_alloc(bytes);
    fit_cache();
    return ::operator new(bytes);
  } catch (...) {
    release_memory(bytes);
    throw;
  }
}

void storage_free(void* p, size_t bytes) noexcept {
  release_memory(bytes);
  if (bytes >= kLargeBlock) return cache().give(p, size_class(bytes), std::min(kCachedBytes, room()));
  ::operator delete(p);
}

std::string memory_amount(size_t bytes, bool trim) { return amount(double(bytes), trim); }

namespace {
// "4.0 GB", "1.2 MB", "12 bytes": binary units, one decimal; trim drops a ".0".
// The unit is chosen after rounding: never "1024.0 MB".
std::string amount(double bytes, bool trim) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = bytes;
  int u = 0;
  while (std::round(v * 10) >= 10240 && u < 4) v /= 1024, ++u;
  const int decimals = u == 0 || (trim && std::fmod(std::round(v * 10), 10) == 0) ? 0 : 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, units[u]);
  return buf;
}
}  // namespace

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
