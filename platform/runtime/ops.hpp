// Arithmetic, comparisons, ranges, concatenation and the numeric functions of
// the host, with its rules: scalar expansion, the dimension error for sizes
// that do not fit, complex results narrowed to real where every imaginary
// part is zero.
#pragma once

#include <utility>
#include <vector>

#include "array.hpp"

namespace rt {

// Arithmetic.
RT_API Array plus(const Array& a, const Array& b);
RT_API Array minus(const Array& a, const Array& b);
RT_API Array uminus(const Array& a);
RT_API Array mtimes(const Array& a, const Array& b);    // a*b
RT_API Array times(const Array& a, const Array& b);     // a.*b
RT_API Array rdivide(const Array& a, const Array& b);   // a./b
RT_API Array ldivide(const Array& a, const Array& b);   // a.\b
RT_API Array mrdivide(const Array& a, const Array& b);  // a/b
RT_API Array mldivide(const Array& a, const Array& b);  // a\b: LU (square), column-pivoted QR (otherwise)
RT_API Array power(const Array& a, const Array& b);     // a.^b
RT_API Array mpower(const Array& a, const Array& b);    // a^b
RT_API Array transpose(const Array& a);                 // a.'
RT_API Array ctranspose(const Array& a);                // a'

// Comparisons and logic: logical results.
RT_API Array eq(const Array& a, const Array& b);
RT_API Array ne(const Array& a, const Array& b);
RT_API Array lt(const Array& a, const Array& b);
RT_API Array le(const Array& a, const Array& b);
RT_API Array gt(const Array& a, const Array& b);
RT_API Array ge(const Array& a, const Array& b);
RT_API Array and_(const Array& a, const Array& b);
RT_API Array or_(const Array& a, const Array& b);
RT_API Array not_(const Array& a);
// A condition holds when the value is not empty and every element is nonzero.
RT_API bool is_true(const Array& a);
// isequal: same size and every element equal.
RT_API bool is_equal(const Array& a, const Array& b);

// The elements of a range counted and taken one at a time, with no array; n
// may pass what an array can hold. A range whose every operand is text holds
// characters.
struct RangeSteps {
  double a = 0, d = 1, c = 0;  // first element, step, last element
  double n = 0;                // number of elements
  bool text = false;
  // Element k (from 0): from the left end in the left half, from the right end
  // in the right half, so that the last one is c itself.
  double at(double k) const {
    const double j = n - 1 - k;
    if (k < j) return a + k * d;
    if (j < k) return c - j * d;
    return (a + c) / 2;
  }
};
// NaN or an infinite bound raise the range's error.
RT_API RangeSteps range_steps(double a, double d, double b);
// Array operands: their first elements; an empty operand gives an empty range.
RT_API RangeSteps range_steps(const Array& a, const Array& b);
RT_API RangeSteps range_steps(const Array& a, const Array& d, const Array& b);

// Ranges a:b and a:d:b with the host's element count.
RT_API Array range(const RangeSteps& r);
RT_API Array range(double a, double b);
RT_API Array range(double a, double d, double b);
RT_API Array range(const Array& a, const Array& b);
RT_API Array range(const Array& a, const Array& d, const Array& b);
RT_API size_t range_count(double a, double d, double b);

// Concatenation; empty operands are skipped.
RT_API Array horzcat(const std::vector<Array>& parts);
RT_API Array vertcat(const std::vector<Array>& parts);

inline Array operator+(const Array& a, const Array& b) { return plus(a, b); }
inline Array operator-(const Array& a, const Array& b) { return minus(a, b); }
inline Array operator-(const Array& a) { return uminus(a); }
inline Array operator*(const Array& a, const Array& b) { return mtimes(a, b); }
inline Array operator/(const Array& a, const Array& b) { return mrdivide(a, b); }

// Numeric functions.
RT_API Array zeros(double rows, double cols);
RT_API Array ones(double rows, double cols);
RT_API Array eye(double n);
RT_API Array eye(double rows, double cols);
RT_API Array size(const Array& a);  // [rows cols]
RT_API double size(const Array& a, int dim);
RT_API double length(const Array& a);  // 0 when empty, else the larger dimension
RT_API double numel(const Array& a);
RT_API Array expm(const Array& a);
RT_API Array inv(const Array& a);
RT_API Array sort(const Array& a);                          // ascending
RT_API std::pair<Array, Array> sort2(const Array& a);       // values and indices
RT_API Array find(const Array& a);
RT_API Array fix(const Array& a);
RT_API Array floor(const Array& a);
RT_API Array ceil(const Array& a);
RT_API Array round(const Array& a);
RT_API Array abs(const Array& a);
RT_API Array real(const Array& a);
RT_API Array imag(const Array& a);
RT_API Array conj(const Array& a);
RT_API Array sqrt(const Array& a);  // complex for negative elements
RT_API Array exp(const Array& a);
RT_API Array log(const Array& a);
RT_API Array log10(const Array& a);
RT_API Array sin(const Array& a);
RT_API Array cos(const Array& a);
RT_API Array sign(const Array& a);
RT_API Array mod(const Array& a, const Array& b);
RT_API Array rem(const Array& a, const Array& b);
// max and min: complex values by modulus, NaN ignored, the first index of equal extremes.
RT_API Array max(const Array& a);
RT_API std::pair<Array, Array> max2(const Array& a);
RT_API Array max(const Array& a, const Array& b);
RT_API Array min(const Array& a);
RT_API std::pair<Array, Array> min2(const Array& a);
RT_API Array min(const Array& a, const Array& b);
RT_API Array sum(const Array& a);   // column sums; a row sums to a scalar
RT_API Array prod(const Array& a);  // 1 for empty
RT_API Array isnan(const Array& a);
RT_API Array isinf(const Array& a);
RT_API Array strcat(const std::vector<Array>& texts);
RT_API Array fliplr(const Array& a);

// Polynomials: rows highest power first.
RT_API Array roots(const Array& p);     // a column
RT_API Array poly(const Array& r);      // monic row; 1 for no roots
RT_API Array conv(const Array& a, const Array& b);
RT_API std::pair<Array, Array> deconv(const Array& b, const Array& a);  // quotient, remainder
RT_API Array polyval(const Array& p, const Array& x);

// Texts to numbers.
RT_API Array str2double(const Array& text);  // NaN for any text that is not one number
RT_API Array str2num(const Array& text);     // the value of a numeric expression; empty when none

RT_API double inf();
RT_API double nan();

}  // namespace rt
