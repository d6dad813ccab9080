// Linear algebra on Eigen: left division, the inverse, the matrix
// exponential and the matrix power.
#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "interruptible.hpp"
#include "host.hpp"
#include "ops.hpp"

namespace rt {
namespace {

using MatR = Eigen::MatrixXd;
using MatC = Eigen::MatrixXcd;

constexpr double kEps = std::numeric_limits<double>::epsilon();

void need_numeric(const Array& a, const char* fn) {
  if (!a.is_numeric()) error(std::string(fn) + ": the argument must be a numeric matrix.");
}

template <class M>
M to_eigen(const Array& a) {
  M m(a.rows(), a.cols());
  for (size_t k = 0; k < a.numel(); ++k) {
    if constexpr (std::is_same_v<M, MatR>)
      m.data()[k] = a.re_at(k);
    else
      m.data()[k] = a.at(k);
  }
  return m;
}

Array from_eigen(const MatR& m) {
  Array r = Array::zeros(m.rows(), m.cols());
  if (m.size()) std::copy(m.data(), m.data() + m.size(), r.re_mut());
  return r;
}

Array from_eigen(const MatC& m) {
  Array r = Array::complex_zeros(m.rows(), m.cols());
  if (m.size()) {
    double* re = r.re_mut();
    double* im = r.im_mut();
    for (Eigen::Index k = 0; k < m.size(); ++k) {
      re[k] = m.data()[k].real();
      im[k] = m.data()[k].imag();
    }
  }
  r.narrow();
  return r;
}

std::string format_e(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%e", v);
  return buf;
}

// What the host warns of after a square factorisation.
struct Conditioning {
  bool singular = false;
  double rcond = 1;
};

template <class LU>
Conditioning conditioning(const LU& lu) {
  const auto& u = lu.matrixLU();
  for (Eigen::Index k = 0; k < u.rows(); ++k)
    if (u(k, k) == typename LU::Scalar(0)) return {true, 0};
  return {false, lu.rcond()};
}

// The host's warnings; true when the matrix is exactly singular.
bool warn_conditioning(const Conditioning& c) {
  if (c.singular) {
    warning("Matrix is singular to working precision.");
    return true;
  }
  if (c.rcond < kEps)
    warning("Matrix is close to singular or badly scaled. Results may be inaccurate. RCOND = " +
            format_e(c.rcond) + ".");
  return false;
}

template <class M>
Array solve_square(const Array& a, const Array& b) {
  // a, b, the factors and the solution
  Interruptible job(cubed(double(a.rows())), copies<M>(2, a.numel() + b.numel()));
  auto [x, c] = job.run([a = to_eigen<M>(a), b = to_eigen<M>(b)] {
    Eigen::PartialPivLU<M> lu(a);
    return std::pair(M(lu.solve(b)), conditioning(lu));
  });
  warn_conditioning(c);
  return from_eigen(x);
}

// Least squares: the basic solution of a column-pivoted QR.
template <class M>
Array solve_least_squares(const Array& a, const Array& b) {
  struct Solution {
    M x;
    Eigen::Index rank, full;
    double tol;
  };
  const double m = double(a.rows()), n = double(a.cols());
  // a, b, the factors, Q'b and the solution
  Interruptible job(m * n * std::min(m, n), copies<M>(2, a.numel() + 2 * b.numel()));
  const Solution s = job.run([a = to_eigen<M>(a), b = to_eigen<M>(b)] {
    Eigen::ColPivHouseholderQR<M> qr(a.rows(), a.cols());
    qr.setThreshold(static_cast<double>(std::max(a.rows(), a.cols())) * kEps);
    qr.compute(a);
    const Eigen::Index rank = qr.rank();
    // Solve with the leading rank-by-rank block of R; the other unknowns are zero.
    const M c = qr.householderQ().adjoint() * b;
    M x = M::Zero(a.cols(), b.cols());
    if (rank > 0)
      x.topRows(rank) = qr.matrixR().topLeftCorner(rank, rank).template triangularView<Eigen::Upper>().solve(
          c.topRows(rank));
    return Solution{M(qr.colsPermutation() * x), rank, std::min(qr.rows(), qr.cols()),
                    qr.threshold() * qr.maxPivot()};
  });
  if (s.rank < s.full)
    warning("Rank deficient, rank = " + std::to_string(s.rank) + ", tol = " + format_e(s.tol) + ".");
  return from_eigen(s.x);
}

template <class M>
Array inverse(const Array& a) {
  Interruptible job(cubed(double(a.rows())), copies<M>(3, a.numel()));  // a, the factors and the inverse
  auto [x, c] = job.run([a = to_eigen<M>(a)] {
    Eigen::PartialPivLU<M> lu(a);
    const Conditioning c = conditioning(lu);
    return std::pair(c.singular ? M() : M(lu.inverse()), c);
  });
  if (warn_conditioning(c)) return Array::filled(a.rows(), a.cols(), inf());
  return from_eigen(x);
}

template <class M>
Array exponential(const Array& a) {
  // a, the result and the terms of the approximant
  Interruptible job(10 * cubed(double(a.rows())), copies<M>(8, a.numel()));
  return from_eigen(job.run([m = to_eigen<M>(a)] { return M(m.exp()); }));
}

bool is_square(const Array& a) { return a.rows() == a.cols(); }

}  // namespace

Array mldivide(const Array& a, const Array& b) {
  need_numeric(a, "mldivide");
  need_numeric(b, "mldivide");
  if (a.is_scalar()) return ldivide(a, b);
  if (a.rows() != b.rows()) error_dimensions("\\", a.rows(), a.cols(), b.rows(), b.cols());
  if (a.empty() || b.empty()) return Array::zeros(a.cols(), b.cols());
  const bool cx = a.is_complex() || b.is_complex();
  if (is_square(a)) return cx ? solve_square<MatC>(a, b) : solve_square<MatR>(a, b);
  return cx ? solve_least_squares<MatC>(a, b) : solve_least_squares<MatR>(a, b);
}

Array inv(const Array& a) {
  need_numeric(a, "inv");
  if (!is_square(a)) error("Matrix must be square.");
  if (a.empty()) return Array::zeros(a.rows(), a.cols());
  return a.is_complex() ? inverse<MatC>(a) : inverse<MatR>(a);
}

Array expm(const Array& a) {
  need_numeric(a, "expm");
  if (!is_square(a)) error("Matrix must be square.");
  if (a.empty()) return Array::zeros(a.rows(), a.cols());
  for (size_t k = 0; k < a.numel(); ++k) {
    const cplx z = a.at(k);
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
      return Array::filled(a.rows(), a.cols(), nan());
  }
  return a.is_complex() ? exponential<MatC>(a) : exponential<MatR>(a);
}

namespace {

// a^p for a square matrix and a whole p >= 0, by repeated squaring.
Array integer_power(Array base, double p) {
  Array result = eye(static_cast<double>(base.rows()));
  bool first = true;
  while (p > 0) {
    const double half = std::floor(p / 2);
    if (p - 2 * half == 1) {
      result = first ? base : mtimes(result, base);
      first = false;
    }
    p = half;
    if (p > 0) base = mtimes(base, base);
  }
  return result;
}

}  // namespace

Array mpower(const Array& a, const Array& b) {
  need_numeric(a, "mpower");
  need_numeric(b, "mpower");
  if (a.is_scalar() && b.is_scalar()) return power(a, b);
  if (a.is_scalar()) error("A scalar to a matrix power is not supported.");
  if (!b.is_scalar() || !is_square(a))
    error("Matrix power needs a square matrix and a scalar power; use .^ for an element-wise power.");
  const double p = b.re_at(0);
  if (b.is_complex() || !std::isfinite(p) || p != std::floor(p))
    error("Matrix power with a power that is not a whole number is not supported.");
  return p < 0 ? integer_power(inv(a), -p) : integer_power(a, p);
}

}  // namespace rt
