// [vk, vd, om, Tend, x] = df113sad2(d, k, m, np, gamp, par, y_, u_, h, omL, M,
// epsa, epsb, Ptau, Pmax, Tbegin, x, flag): one tuned identification
// experiment on the plant d(s)·y = k(s)·u + m(s)·f. It chooses np test
// frequencies in the band omL..omL·M and treats them one after another,
// tuning the amplitude and then the filter length at each, in one continuous
// run from the state x at Tbegin; the model of orders np and gamp identified
// from the measured frequency parameters is printed and checked for stability.
#include "numerics/identified.hpp"
#include "windows/cordane/routines.hpp"

using namespace suite;

SUITE_MODULE(df113sad2)
static const Const& kEmpty = module_.empty();
static const Const& kMinusOne = module_.num(-1);
static const Const& kThree = module_.num(3);
static const Const& kZero = module_.num(0);
static const Const& kTuneAmplitude = module_.text("Самонастройка амплитуд для ");
static const Const& kOfFrequency = module_.text("частоты");
static const Const& kTuneFilter = module_.text("Самонастройка времени фильтрации");
static const Const& kAndAmplitude = module_.text("и амплитуды");
static const Const& kResults = module_.text("Результаты идентификации::");
static const Const& kLeft = module_.text("Левая часть дифференциального уравнения");
static const Const& kRight = module_.text("Правая часть дифференциального уравнения");
static const Const& kUnstable = module_.text("Объект не устойчив. Требуется увеличение времени идентификации");

static void df113sad2(Var& d, Var& k, Var& m, Var& np, Var& gamp, Var& par, Var& y_, Var& u_, Var& h, Var& omL,
                      Var& M, Var& epsa, Var& epsb, Var& Ptau, Var& Pmax, Var& Tbegin, Var& x, Var& flag, Var& vk,
                      Var& vd, Var& om, Var& Tend) {
  const auto [A, B, C, D] = call<4>(cauchy1_spec, d, k, m);
  const Array omlow = omL;
  const Array omup = omL * M;
  om = call1(testom2_spec, np, omlow, omup, h);
  display("om", om);
  om = call1(omm_spec, om, h);
  const Array ommin = min(om);

  // Time and state run on from each tuning run into the next.
  Array vvalf = kEmpty, vvbet = kEmpty;
  const double frequencies = np->scalar();
  for (double i = 1; i <= frequencies; ++i) {
    rt::check_interrupt();
    disp(kTuneAmplitude);
    disp(kOfFrequency);
    Array omega = om->get(i);
    display("omega", omega);
    Array rho = u_;
    auto [rho_t, Tend_a, x_a] = call<3>(tunamp4_spec, A, B, C, D, par, h, omega, rho, y_, u_, Ptau, ommin, Tbegin,
                                        x, flag);
    rho = rho_t;
    Tend = Tend_a;
    x = x_a;
    disp(kTuneFilter);
    disp(kOfFrequency);
    omega = om->get(i);
    display("omega", omega);
    disp(kAndAmplitude);
    display("rho", rho);
    Tbegin = Tend;
    auto [valf, vbet, Ka, Kb, Tend_f, x_f] = call<6>(tunfour4_spec, A, B, C, D, par, h, omega, rho, epsa, epsb,
                                                     Ptau, Pmax, ommin, Tbegin, x, flag);
    Tend = Tend_f;
    x = x_f;
    Tbegin = Tend;
    vvalf = vertcat({vvalf, valf});
    vvbet = vertcat({vvbet, vbet});
  }

  const auto [vdn, vkn] = identify_model(np, gamp, om, vvalf, vvbet);
  vd = vdn;
  vk = vkn;

  print_model(vd, vk, kResults, kLeft, kRight);
  check_stable(vd, frequencies, kUnstable);
}
SUITE_FUNCTION(df113sad2, 1, "d k m np gamp par y_ u_ h omL M epsa epsb Ptau Pmax Tbegin x flag", "vk vd om Tend x")
