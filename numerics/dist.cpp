// fun = dist(par, t, flag): one disturbance signal on the time grid t per row
// [type, amplitude, frequency, phase] of par: 0 zero, 1 a step from the time
// in the third column, 2 a sine, 3 the sign of that sine. A true flag plots
// the rows against t and waits for the user.
#include "numerics/routines.hpp"

#include <algorithm>

#include "platform/runtime/vecmath.hpp"

using namespace suite;

SUITE_MODULE(dist)
static const Const& kZero = module_.num(0);
static const Const& kOne = module_.num(1);
static const Const& kTwo = module_.num(2);
static const Const& kThree = module_.num(3);
static const Const& kEmpty = module_.empty();
static const Const& kNoSuchType = module_.text("Ошибка в Dist: несуществующий тип функции.");

static bool real_value(const Array& a) { return a.is_double() && !a.is_complex(); }

// amplitude·sin(frequency·t + phase), or its sign, sample by sample into f:
// the numbers of the whole-array expression, without its temporaries. False
// where t is not a long real row or a parameter not a real number.
static bool wave_on_storage(const Array& amplitude, const Array& frequency, const Array& phase, bool square,
                            const Array& t, Array& f) {
  const size_t L = t.numel();
  if (!real_value(t) || t.rows() != 1 || L < rt::vec::kVectorFrom || !real_value(amplitude) ||
      !real_value(frequency) || !real_value(phase))
    return false;
  const double a = amplitude.scalar(), w = frequency.scalar(), ph = phase.scalar();
  f = Array::unset(1, L);
  double* o = f.re_mut();
  const double* tv = t.re();
  for (size_t k = 0; k < L; ++k) o[k] = w * tv[k] + ph;
  constexpr size_t kRun = 4096;  // the interrupt polled before each run
  for (size_t k0 = 0; k0 < L; k0 += kRun) {
    rt::check_interrupt();
    rt::vec::sin(o + k0, o + k0, std::min(kRun, L - k0));
  }
  for (size_t k = 0; k < L; ++k) o[k] = a * (square ? rt::vec::sign(o[k]) : o[k]);
  return true;
}

static void dist(Var& par, Var& t, Var& flag, Var& fun) {
  fun = kEmpty;
  const double k = length(t);
  const double n = size(par, 1);
  Var f("f");
  for (double i = 1; i <= n; ++i) {
    const double type = par->num(i, 1);
    if (type == kZero.num()) {
      f = zeros(1, k);
    } else if (type == kOne.num()) {
      const double on = par->num(i, 3);
      const Array amplitude = par->get(i, 2);
      for (double j = 1; j <= k; ++j) {
        rt::check_interrupt_at(static_cast<size_t>(j));
        f.mut_or_empty().set(j, t->num(j) < on ? kZero.get() : amplitude);
      }
    } else if (type == kTwo.num() || type == kThree.num()) {
      const Array amplitude = par->get(i, 2), frequency = par->get(i, 3), phase = par->get(i, 4);
      if (!wave_on_storage(amplitude, frequency, phase, type == kThree.num(), t, f.mut_or_empty())) {
        const Array wave = sin(frequency * t + phase);
        f = amplitude * (type == kTwo.num() ? wave : sign(wave));
      }
    } else {
      disp(kNoSuchType);
    }
    fun = vertcat({fun, f});
  }
  if (is_true(flag)) {
    host("plot", 0, {t, fun});
    host("pause", 0);
  }
}
SUITE_FUNCTION(dist, 27, "par t flag", "fun")
