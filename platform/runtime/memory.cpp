// Element storage of arrays.
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "host.hpp"
#include "payload.hpp"

namespace rt {

namespace {

// Large blocks are kept when freed and handed out again, so that a long
// temporary made and dropped over and over is mapped and faulted in once,
// not once per use. Sizes are rounded up to one of four classes per doubling,
// so that a freed block fits the next request of nearly its size.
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

  // Keeps the block if it fits under the bounds, the oldest ones giving way.
  void give(void* p, size_t bytes) {
    if (bytes > kCachedBytes) return std::free(p);
    std::lock_guard<std::mutex> hold(mutex_);
    while (count_ == kCachedBlocks || kept_ + bytes > kCachedBytes) drop_oldest();
    blocks_[count_++] = {p, bytes};
    kept_ += bytes;
  }

  size_t kept() const { return kept_.load(std::memory_order_relaxed); }

  void trim() {
    std::lock_guard<std::mutex> hold(mutex_);
    while (count_) drop_oldest();
  }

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
  if (void* p = new_block(cls)) return p;
  cache().trim();  // what is kept goes back before the request fails
  if (void* p = new_block(cls)) return p;
  throw std::bad_alloc();
}

}  // namespace

size_t storage_kept_bytes() { return cache().kept(); }

void* storage_alloc(size_t bytes) {
  if (bytes >= kLargeBlock) return large_alloc(bytes);
  return ::operator new(bytes);
}

void storage_free(void* p, size_t bytes) noexcept {
  if (bytes >= kLargeBlock) return cache().give(p, size_class(bytes));
  ::operator delete(p);
}

}  // namespace rt
