// The tuned identification window: a plant's equation, a disturbance, the
// sampling time, bounds of the plant's output and input, the band of its
// natural frequencies, the accuracies and limits of the filtering and the
// model orders; Run tunes and identifies the plant frequency by frequency.
#include "host/demo.hpp"
#include "windows/cordane/routines.hpp"

using namespace suite;

SUITE_MODULE(cordane)
SUITE_WINDOW_CONSTANTS()
static const Const& kError = module_.text("Error");
static const Const& kZero = module_.num(0);
static const Const& kString = module_.text("String");
static const Const& kThree = module_.num(3);
static const Const& kBadEquation = module_.text("Ur-ie not correct");
static const Const& kBadAmplitude = module_.text("Amplitude not correct");
static const Const& kBadFrequency = module_.text("Frequencie not correct");
static const Const& kBadPhase = module_.text("Phaze not correct");
static const Const& kBadStep = module_.text("Sampling time not correct");
static const Const& kBadOutputBound = module_.text("The boundary of plant output not correct");
static const Const& kBadInputBound = module_.text("The boundary of plant intput not correct");
static const Const& kBadLowerEnd = module_.text("The lower boundary of the natural frequencies not correct");
static const Const& kBadBand = module_.text("the interval of the natural frequencies of plant not correct");
static const Const& kBadEpsa = module_.text("epsa not correct");
static const Const& kBadEpsb = module_.text("epsb not correct");
static const Const& kProgress = module_.text("Выполнение cordane:");
static const Const& kWait = module_.text("Подождите...");
static const Const& kBackground = module_.text("BackgroundColor");
static const Const& kWhite = module_.text("white");
static const Const& kDefaultBackground = module_.text("defaultUicontrolBackgroundColor");
static const Const& kEmptyText = module_.empty_text();

// The request's values, kept in host-global variables; om, omu and pa are
// declared for the workspace shared with the other windows and not used.
namespace g {
static Global Tbegin("Tbegin"), d("d"), flag("flag"), h("h"), k("k"), m("m"), np("np"), om("om"), omL("omL"),
    omu("omu"), pa("pa"), par("par"), u_("u_"), x("x"), y_("y_");
}

SUITE_WINDOW(cordane, cordane_OpeningFcn, cordane_OutputFcn, 18, 21)

static void initerror(Var& s, Var& unused) { demo_warning(s); }
SUITE_LOCAL(cordane, initerror, 26, "s unused", "")

// Run: reads and tests every field, then runs one tuned identification
// experiment. Fields: edit10 epsa, edit11 epsb, edit12 Ptau, edit13 Pmax,
// edit14 np, edit15 gamp; edit16 is a note.
SUITE_CALLBACK(cordane, pushbutton1_Callback, 29) {
  // The callback's workspace starts empty: every value below is its own.
  FieldReader f(handles, cordane_initerror_spec);

  const auto plant = f.equation("edit1", kBadEquation);
  g::d = plant.d;
  g::k = plant.k;
  g::m = plant.m;
  g::np = plant.nd;

  g::par = zeros(1, 4);  // a fresh row, whatever the global held before
  g::par.mut().set(1, kThree);
  g::par.mut().set(2, f.checked_number("edit5", kBadAmplitude));
  g::par.mut().set(3, f.checked_number("edit6", kBadFrequency));
  g::par.mut().set(4, f.checked_number("edit7", kBadPhase));
  g::h = f.checked_number("edit2", kBadStep);
  g::y_ = f.checked_number("edit8", kBadOutputBound);
  g::u_ = f.checked_number("edit9", kBadInputBound);
  g::omL = f.checked_number("edit3", kBadLowerEnd);
  const Array M = f.checked_number("edit4", kBadBand);
  const Array epsa = f.checked_number("edit10", kBadEpsa);
  const Array epsb = f.checked_number("edit11", kBadEpsb);
  const Array Ptau = f.checked_number("edit12", kBadBand);
  const Array Pmax = f.checked_number("edit13", kBadBand);
  g::np = f.number("edit14");
  const Array gamp = f.number("edit15");
  g::flag = kZero;
  g::Tbegin = kZero;
  if (f.failed()) return;

  const double n = length(g::d) - 1;
  g::x = zeros(n, 1);
  close_own_window(cordane_spec, false);
  rt::disp(kProgress);
  rt::disp(kWait);
  auto [vk, vd, om, Tend, x] =
      call<5>(df113sad2_spec, g::d.get(), g::k.get(), g::m.get(), g::np.get(), gamp, g::par.get(), g::y_.get(),
              g::u_.get(), g::h.get(), g::omL.get(), M, epsa, epsb, Ptau, Pmax, g::Tbegin.get(), g::x.get(),
              g::flag.get());
  g::x = x;
  call0(cordane_spec);
}

SUITE_CALLBACK(cordane, pushbutton2_Callback, 143) { host("close", 0, {}); }

SUITE_FIELD(cordane, edit1, 145, 151)
SUITE_FIELD(cordane, edit2, 152, 159)
SUITE_FIELD(cordane, edit3, 160, 166)
SUITE_FIELD(cordane, edit4, 167, 173)
SUITE_FIELD(cordane, edit5, 174, 180)
SUITE_FIELD(cordane, edit6, 181, 188)
SUITE_FIELD(cordane, edit7, 189, 196)

// Clear: empties every field.
SUITE_CALLBACK(cordane, pushbutton3_Callback, 198) {
  demo_clear(handles, {"edit1", "edit7", "edit8", "edit9", "edit2", "edit11", "edit12", "edit3", "edit4", "edit10",
                       "edit13", "edit5", "edit6", "edit16", "edit15", "edit14"});
}

SUITE_FIELD(cordane, edit8, 216, 223)
SUITE_FIELD(cordane, edit9, 224, 231)

// Back to the identification menu.
SUITE_CALLBACK(cordane, pushbutton4_Callback, 233) { demo_back("virtane", cordane_spec); }

SUITE_FIELD(cordane, edit10, 236, 245)
SUITE_FIELD(cordane, edit11, 255, 270)
SUITE_FIELD(cordane, edit12, 280, 295)
SUITE_FIELD(cordane, edit13, 305, 320)
SUITE_FIELD(cordane, edit14, 330, 345)
SUITE_FIELD(cordane, edit15, 355, 370)
SUITE_FIELD(cordane, edit16, 380, 395)

SUITE_LOCAL_TABLE(cordane, cordane_OpeningFcn, cordane_OutputFcn, initerror, pushbutton1_Callback,
                  pushbutton2_Callback, edit1_CreateFcn, edit1_Callback, edit2_CreateFcn, edit2_Callback,
                  edit3_CreateFcn, edit3_Callback, edit4_CreateFcn, edit4_Callback, edit5_CreateFcn, edit5_Callback,
                  edit6_CreateFcn, edit6_Callback, edit7_CreateFcn, edit7_Callback, pushbutton3_Callback,
                  edit8_CreateFcn, edit8_Callback, edit9_CreateFcn, edit9_Callback, pushbutton4_Callback,
                  edit10_CreateFcn, edit10_Callback, edit11_CreateFcn, edit11_Callback, edit12_CreateFcn,
                  edit12_Callback, edit13_CreateFcn, edit13_Callback, edit14_CreateFcn, edit14_Callback,
                  edit15_CreateFcn, edit15_Callback, edit16_CreateFcn, edit16_Callback)
