// fun = dist(par, t, flag): one disturbance signal on the time grid t per row
// [type, amplitude, frequency, phase] of par: 0 zero, 1 a step from the time
// in the third column, 2 a sine, 3 the sign of that sine. A true flag plots
// the rows against t and waits for the user.
#include "numerics/routines.hpp"

using namespace suite;

SUITE_MODULE(dist)
static const Const& kZero = module_.num(0);
static const Const& kOne = module_.num(1);
static const Const& kTwo = module_.num(2);
static const Const& kThree = module_.num(3);
static const Const& kEmpty = module_.empty();
static const Const& kNoSuchType = module_.text("Ошибка в Dist: несуществующий тип функции.");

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
      const Array wave = sin(par->get(i, 3) * t + par->get(i, 4));
      f = par->get(i, 2) * (type == kTwo.num() ? wave : sign(wave));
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
