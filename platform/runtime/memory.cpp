// Element storage of arrays.
#include <new>

#include "payload.hpp"

namespace rt {

void* storage_alloc(size_t bytes) { return ::operator new(bytes); }

void storage_free(void* p, size_t) noexcept { ::operator delete(p); }

}  // namespace rt
