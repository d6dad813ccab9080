// The vector loops of vecmath, one instance per instruction set. Included
// only by the sources compiled for one instruction set, and instantiated
// with a type local to that source, so that nothing compiled for wider
// vectors is shared with code that runs without them.
#pragma once

#include <cstddef>

namespace rt::vec {

struct Kernels {
  void (*sin)(const double*, double*, size_t);
  void (*cos)(const double*, double*, size_t);
  void (*exp)(const double*, double*, size_t);
  void (*sincos)(const double*, double*, double*, size_t);
};

extern const Kernels kSse2, kAvx2, kAvx512;

// I gives the width W, the vector V, load/store and the functions.
template <class I>
struct Loops {
  using V = typename I::V;
  static constexpr size_t W = I::W;

  // f over whole vectors, then the tail through a padded vector, so that a
  // value does not depend on where it lies in the run.
  template <V (*F)(V)>
  static void map(const double* x, double* y, size_t n) {
    size_t k = 0;
    for (; k + W <= n; k += W) I::store(y + k, F(I::load(x + k)));
    if (k == n) return;
    double in[W] = {}, out[W];
    for (size_t i = 0; k + i < n; ++i) in[i] = x[k + i];
    I::store(out, F(I::load(in)));
    for (size_t i = 0; k + i < n; ++i) y[k + i] = out[i];
  }

  static void sincos(const double* x, double* s, double* c, size_t n) {
    size_t k = 0;
    V vs, vc;
    for (; k + W <= n; k += W) {
      I::sincos(I::load(x + k), vs, vc);
      I::store(s + k, vs);
      I::store(c + k, vc);
    }
    if (k == n) return;
    double in[W] = {}, os[W], oc[W];
    for (size_t i = 0; k + i < n; ++i) in[i] = x[k + i];
    I::sincos(I::load(in), vs, vc);
    I::store(os, vs);
    I::store(oc, vc);
    for (size_t i = 0; k + i < n; ++i) {
      s[k + i] = os[i];
      c[k + i] = oc[i];
    }
  }

  static constexpr Kernels table() { return {map<I::sin>, map<I::cos>, map<I::exp>, sincos}; }
};

// The kernels' table for one instruction set: SLEEF's 1.0-ulp functions on
// W doubles in a V, named with the set's suffix.
#define RT_VECMATH_KERNELS(name, V_, W_, suffix, load_, store_)                       \
  namespace {                                                                          \
  struct Isa {                                                                         \
    using V = V_;                                                                      \
    static constexpr size_t W = W_;                                                    \
    static V load(const double* p) { return load_(p); }                                \
    static void store(double* p, V v) { store_(p, v); }                                \
    static V sin(V v) { return Sleef_sind##W_##_u10##suffix(v); }                      \
    static V cos(V v) { return Sleef_cosd##W_##_u10##suffix(v); }                      \
    static V exp(V v) { return Sleef_expd##W_##_u10##suffix(v); }                     \
    static void sincos(V v, V& s, V& c) {                                              \
      const auto r = Sleef_sincosd##W_##_u10##suffix(v);                               \
      s = r.x;                                                                         \
      c = r.y;                                                                         \
    }                                                                                  \
  };                                                                                   \
  }                                                                                    \
  const Kernels name = Loops<Isa>::table();

}  // namespace rt::vec
