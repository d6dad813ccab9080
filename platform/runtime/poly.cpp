// Polynomials as coefficient vectors, highest power first: roots (the
// eigenvalues of the balanced companion matrix), poly, conv, deconv, polyval.
#include <Eigen/Dense>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "elementwise.hpp"
#include "host.hpp"
#include "interruptible.hpp"
#include "ops.hpp"

namespace rt {
namespace {

using MatR = Eigen::MatrixXd;
using MatC = Eigen::MatrixXcd;

void need_numeric(const Array& a, const char* fn) {
  if (!a.is_numeric()) error(std::string(fn) + ": the argument must be numeric.");
}

void need_vector(const Array& a, const char* fn) {
  need_numeric(a, fn);
  if (!a.empty() && !a.is_vector()) error(std::string(fn) + ": the argument must be a vector.");
}

template <class T>
std::vector<T> elements(const Array& a) {
  std::vector<T> v(a.numel());
  for (size_t k = 0; k < v.size(); ++k) {
    check_interrupt_at(k + 1);
    if constexpr (std::is_same_v<T, double>)
      v[k] = a.re_at(k);
    else
      v[k] = a.at(k);
  }
  return v;
}

template <class T>
Array make(size_t rows, size_t cols, const std::vector<T>& v) {
  if constexpr (std::is_same_v<T, double>) {
    Array r = Array::zeros(rows, cols);
    if (!v.empty()) std::copy(v.begin(), v.end(), r.re_mut());
    return r;
  } else {
    Array r = Array::complex_zeros(rows, cols);
    if (!v.empty()) {
      double* re = r.re_mut();
      double* im = r.im_mut();
      for (size_t k = 0; k < v.size(); ++k) {
        re[k] = v[k].real();
        im[k] = v[k].imag();
      }
    }
    r.narrow();
    return r;
  }
}

template <class T>
Array make_vector(bool column, const std::vector<T>& v) {
  return column ? make(v.size(), 1, v) : make(1, v.size(), v);
}

// Runs f<double> on real arguments and f<cplx> when any of them is complex.
template <class F>
auto dispatch(bool complex, F&& f) {
  return complex ? f(cplx{}) : f(0.0);
}

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// ---- Eigenvalues ---------------------------------------------------------

// Diagonal similarity by powers of 2 that brings the norms of each row and
// its column close together (the classic balancing, scaling step only).
template <class M>
void balance(M& a) {
  const Eigen::Index n = a.rows();
  constexpr double radix = 2, factor = 0.95;
  const double sfmin1 = DBL_MIN / (DBL_EPSILON), sfmax1 = 1 / sfmin1;
  const double sfmin2 = sfmin1 * radix, sfmax2 = 1 / sfmin2;
  std::vector<double> scale(n, 1.0);
  bool noconv = true;
  for (int sweep = 0; noconv && sweep < 1000; ++sweep) {
    noconv = false;
    for (Eigen::Index i = 0; i < n; ++i) {
      double c = a.col(i).stableNorm(), r = a.row(i).stableNorm();
      double ca = a.col(i).cwiseAbs().maxCoeff(), ra = a.row(i).cwiseAbs().maxCoeff();
      if (c == 0 || r == 0) continue;
      double g = r / radix, f = 1;
      const double s = c + r;
      while (c < g && std::max({f, c, ca}) < sfmax2 && std::min({r, g, ra}) > sfmin2) {
        f *= radix, c *= radix, ca *= radix, r /= radix, g /= radix, ra /= radix;
      }
      g = c / radix;
      while (g >= r && std::max(r, ra) < sfmax2 && std::min({f, c, g, ca}) > sfmin2) {
        f /= radix, c /= radix, g /= radix, ca /= radix, r *= radix, ra *= radix;
      }
      if (c + r >= factor * s) continue;
      if (f < 1 && scale[i] < 1 && f * scale[i] <= sfmin1) continue;
      if (f > 1 && scale[i] > 1 && scale[i] >= sfmax1 / f) continue;
      scale[i] *= f;
      noconv = true;
      a.row(i) /= f;
      a.col(i) *= f;
    }
  }
}

std::vector<cplx> to_vector(const Eigen::VectorXcd& v) { return {v.data(), v.data() + v.size()}; }

// One run of the general solver S on a, with iterations per row (0: the
// solver's default); false when it does not converge.
template <class S, class M>
bool general(const M& a, int per_row, std::vector<cplx>& out) {
  S es;
  if (per_row) es.setMaxIterations(per_row * static_cast<int>(a.rows()));
  es.compute(a, false);
  if (es.info() != Eigen::Success) return false;
  out = to_vector(es.eigenvalues());
  return true;
}

// Eigenvalues of a square matrix: the symmetric solver for an exactly
// symmetric (Hermitian) one, else the general solver after balancing. Its
// QR iteration can stall on repeated eigenvalues (the companion matrix of a
// polynomial with repeated roots): it is run again with ten times the
// iterations, then on the unbalanced matrix, and a real matrix last with
// the complex solver.
template <class M>
std::vector<cplx> eigenvalues_now(M a) {
  if (!a.allFinite()) error("The matrix must not contain NaN or Inf.");
  if (a == M(a.adjoint())) {
    Eigen::SelfAdjointEigenSolver<M> es(a, Eigen::EigenvaluesOnly);
    return to_vector(es.eigenvalues().template cast<cplx>());
  }
  using S = std::conditional_t<std::is_same_v<M, MatR>, Eigen::EigenSolver<MatR>, Eigen::ComplexEigenSolver<MatC>>;
  constexpr int more = 400;
  M b = a;
  balance(b);
  std::vector<cplx> e;
  if (general<S>(b, 0, e) || general<S>(b, more, e) || general<S>(a, more, e)) return e;
  if constexpr (std::is_same_v<M, MatR>)
    if (general<Eigen::ComplexEigenSolver<MatC>>(MatC(b.template cast<cplx>()), more, e)) return e;
  error("The eigenvalue computation did not converge.");
}

template <class M>
std::vector<cplx> eigenvalues(M a) {
  if (a.size() == 0) return {};
  const double work = 10 * cubed(double(a.rows()));
  Interruptible job(work, copies<M>(6, a.size()));  // a, its balanced copy and the solver's matrices
  return job.run([a = std::move(a)]() mutable { return eigenvalues_now(std::move(a)); });
}

template <class T>
using Mat = std::conditional_t<std::is_same_v<T, double>, MatR, MatC>;

template <class T>
std::vector<cplx> eigenvalues_of(const Array& a) {
  Mat<T> m(a.rows(), a.cols());
  const std::vector<T> v = elements<T>(a);
  std::copy(v.begin(), v.end(), m.data());
  return eigenvalues(std::move(m));
}

// Roots of c, nonzero at both ends, as the eigenvalues of its companion matrix.
template <class T>
std::vector<cplx> companion_roots(std::vector<T> c) {
  // A relatively tiny leading coefficient would give infinite entries: drop it.
  for (;;) {
    bool overflow = false;
    for (size_t k = 1; k < c.size(); ++k) overflow = overflow || !finite(cplx(c[k] / c[0]));
    if (!overflow) break;
    c.erase(c.begin());
  }
  const Eigen::Index n = static_cast<Eigen::Index>(c.size()) - 1;
  if (n < 1) return {};
  if (static_cast<double>(n) * n > static_cast<double>(max_elements()))
    error("roots: the polynomial's degree is too large.");
  Mat<T> a = Mat<T>::Zero(n, n);
  for (Eigen::Index k = 0; k < n; ++k) a(0, k) = -(c[k + 1] / c[0]);
  for (Eigen::Index k = 1; k < n; ++k) a(k, k - 1) = 1;
  return eigenvalues(std::move(a));
}

}  // namespace

Array roots(const Array& p) {
  need_vector(p, "roots");
  if (p.empty()) return Array();
  for (size_t k = 0; k < p.numel(); ++k)
    if (!finite(p.at(k))) error("roots: the coefficients must not contain NaN or Inf.");
  return dispatch(p.is_complex(), [&](auto t) {
    using T = decltype(t);
    std::vector<T> c = elements<T>(p);
    const auto nonzero = [](T x) { return x != T(0); };
    const auto first = std::find_if(c.begin(), c.end(), nonzero);
    if (first == c.end()) return Array::zeros(0, 1);
    const auto last = std::find_if(c.rbegin(), c.rend(), nonzero).base();
    // Trailing zeros are roots at zero; they come first.
    std::vector<cplx> r(c.end() - last, cplx(0));
    const std::vector<cplx> rest = companion_roots(std::vector<T>(first, last));
    r.insert(r.end(), rest.begin(), rest.end());
    return make_vector(true, r);
  });
}

Array poly(const Array& x) {
  need_numeric(x, "poly");
  std::vector<cplx> e;
  if (x.rows() == x.cols())
    e = x.is_complex() ? eigenvalues_of<cplx>(x) : eigenvalues_of<double>(x);
  else if (x.is_vector())
    e = elements<cplx>(x);
  else
    error("poly: the argument must be a vector or a square matrix.");
  std::erase_if(e, [](cplx z) { return !finite(z); });

  // Real roots multiply out in real arithmetic.
  const bool real = std::all_of(e.begin(), e.end(), [](cplx z) { return z.imag() == 0; });
  return dispatch(!real, [&](auto t) {
    using T = decltype(t);
    std::vector<T> c(e.size() + 1, T(0));
    c[0] = 1;
    WorkPoll poll;
    for (size_t j = 0; j < e.size(); ++j) {
      poll.add(j + 1);
      T r;
      if constexpr (std::is_same_v<T, double>) r = e[j].real(); else r = e[j];
      for (size_t k = j + 1; k >= 1; --k) c[k] -= r * c[k - 1];
    }
    if constexpr (!std::is_same_v<T, double>) {
      // Roots closed under conjugation give a real polynomial.
      std::vector<cplx> up, down;
      for (cplx z : e) {
        if (z.imag() > 0) up.push_back(z);
        if (z.imag() < 0) down.push_back(std::conj(z));
      }
      const auto less = [](cplx u, cplx v) {
        return u.real() < v.real() || (u.real() == v.real() && u.imag() < v.imag());
      };
      std::sort(up.begin(), up.end(), less);
      std::sort(down.begin(), down.end(), less);
      if (up == down) {
        std::vector<double> cr(c.size());
        for (size_t k = 0; k < c.size(); ++k) cr[k] = c[k].real();
        return make_vector(false, cr);
      }
    }
    return make_vector(false, c);
  });
}

namespace {

template <class T>
std::vector<T> convolve(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<T> c(a.size() + b.size() - 1, T(0));
  WorkPoll poll;
  for (size_t i = 0; i < a.size(); ++i) {
    poll.add(b.size());
    for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  }
  return c;
}

}  // namespace

Array conv(const Array& a, const Array& b) {
  need_vector(a, "conv");
  need_vector(b, "conv");
  if (a.empty() || b.empty()) return Array();
  const bool column = a.cols() == 1 && b.cols() == 1;
  return dispatch(a.is_complex() || b.is_complex(), [&](auto t) {
    using T = decltype(t);
    return make_vector(column, convolve(elements<T>(a), elements<T>(b)));
  });
}

std::pair<Array, Array> deconv(const Array& b, const Array& a) {
  need_vector(b, "deconv");
  need_vector(a, "deconv");
  if (a.empty() || a.at(0) == cplx(0))
    error("deconv: the first coefficient of the divisor must be nonzero.");
  const size_t nb = b.numel(), na = a.numel();
  if (na > nb) return {Array(0.0), b};
  const bool column = b.rows() != 1;
  return dispatch(a.is_complex() || b.is_complex(), [&](auto t) -> std::pair<Array, Array> {
    using T = decltype(t);
    std::vector<T> bn = elements<T>(b), an = elements<T>(a);
    // The quotient is the impulse response of the filter b(z)/a(z), direct form II transposed.
    const T a0 = an[0];
    if (a0 != T(1)) {
      for (T& x : bn) x /= a0;
      for (T& x : an) x /= a0;
    }
    an.resize(nb, T(0));
    std::vector<T> q(nb - na + 1), z(nb - 1, T(0));
    WorkPoll poll;
    for (size_t n = 0; n < q.size(); ++n) {
      poll.add(z.size());
      const T x = n == 0 ? T(1) : T(0);
      const T y = bn[0] * x + (z.empty() ? T(0) : z[0]);
      for (size_t i = 0; i + 1 < z.size(); ++i) z[i] = bn[i + 1] * x + z[i + 1] - an[i + 1] * y;
      if (!z.empty()) z.back() = bn[nb - 1] * x - an[nb - 1] * y;
      q[n] = y;
    }
    // The remainder b - conv(a, q), in the shape of b.
    const std::vector<T> bq = convolve(elements<T>(a), q);
    std::vector<T> r = elements<T>(b);
    for (size_t k = 0; k < nb; ++k) r[k] -= bq[k];
    return {make_vector(column, q), make(b.rows(), b.cols(), r)};
  });
}

Array polyval(const Array& p, const Array& x) {
  need_vector(p, "polyval");
  need_numeric(x, "polyval");
  const ew::Num xs(x, "polyval");
  return dispatch(p.is_complex() || x.is_complex(), [&](auto t) {
    using T = decltype(t);
    const std::vector<T> c = elements<T>(p);
    WorkPoll poll;  // the result is fresh: it may be left unfinished
    const auto value = [&](size_t k) {
      poll.add(c.size());
      T s;
      if constexpr (std::is_same_v<T, double>) s = xs.re[k]; else s = xs.c(k);
      T v = c.empty() ? T(0) : c[0];
      for (size_t i = 1; i < c.size(); ++i) v = s * v + c[i];
      return v;
    };
    if constexpr (std::is_same_v<T, double>)
      return ew::real_result(xs.rows, xs.cols, value);
    else
      return ew::complex_result(xs.rows, xs.cols, value);
  });
}

}  // namespace rt
