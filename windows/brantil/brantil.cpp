// The identification window: a plant's equation, a sampling time, test
// frequencies and amplitudes, the identification time, the start of
// filtering, a disturbance and the model orders; Run identifies the plant.
#include "host/demo.hpp"
#include "numerics/routines.hpp"

using namespace suite;

SUITE_MODULE(brantil)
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
static const Const& kMinusOne = module_.num(-1);
static const Const& kBadFrequencies = module_.text("Test frequencies not correct");
static const Const& kBadAmplitudes = module_.text("Amplitudes of the test frequencies not correct");
static const Const& kBadTime = module_.text("Identification time not correct");
static const Const& kBadFilterStart = module_.text("Start time of filtration not correct");
static const Const& kProgress = module_.text("Выполнение brantil:...");
static const Const& kBackground = module_.text("BackgroundColor");
static const Const& kWhite = module_.text("white");
static const Const& kDefaultBackground = module_.text("defaultUicontrolBackgroundColor");
static const Const& kEmptyText = module_.empty_text();

// The request's values, kept in host-global variables.
namespace g {
static Global Tbegin("Tbegin"), d("d"), flag("flag"), gamp("gamp"), h("h"), k("k"), m("m"), np("np"),
    om("om"), par("par"), rho("rho"), vd("vd"), vk("vk"), x("x");
}

SUITE_WINDOW(brantil, brantil_OpeningFcn, brantil_OutputFcn, 18, 21)

static void initerror(Var& s, Var& unused) { demo_warning(s); }
SUITE_LOCAL(brantil, initerror, 26, "s unused", "")

// Run: reads and tests every field, then runs one identification experiment.
SUITE_CALLBACK(brantil, pushbutton1_Callback, 29) {
  // The callback's workspace starts empty: every value below is its own.
  FieldReader f(handles, brantil_initerror_spec);

  const auto plant = f.equation("edit1", kBadEquation);
  g::d = plant.d;
  g::k = plant.k;
  g::m = plant.m;
  g::np = plant.nd;
  g::gamp = plant.nk;

  g::par = zeros(1, 4);  // a fresh row, whatever the global held before
  g::par.mut().set(1, kThree);
  g::par.mut().set(2, f.checked_number("edit7", kBadAmplitude));
  g::par.mut().set(3, f.checked_number("edit8", kBadFrequency));
  g::par.mut().set(4, f.checked_number("edit9", kBadPhase));
  g::h = f.checked_number("edit2", kBadStep);

  g::om = f.list("edit3", kBadFrequencies);
  g::rho = f.list("edit4", kBadAmplitudes);

  Array Ptau = f.checked_number("edit5", kBadTime);
  Array Tfi = f.checked_number("edit6", kBadFilterStart);
  g::np = f.number("edit11");
  g::gamp = f.number("edit12");
  if (f.failed()) return;

  g::flag = kZero;
  g::Tbegin = kZero;
  const double n = length(g::d) - 1;
  g::x = zeros(n, 1);
  close_own_window(brantil_spec, false);
  rt::disp(kProgress);
  auto [vk, vd, Tend, x] = call<4>(df113_spec, g::d.get(), g::k.get(), g::m.get(), g::np.get(), g::gamp.get(),
                                   g::par.get(), g::h.get(), g::om.get(), g::rho.get(), Ptau, Tfi,
                                   g::Tbegin.get(), g::x.get(), g::flag.get());
  g::vk = vk;
  g::vd = vd;
  g::x = x;
  call0(brantil_spec);
}

SUITE_CALLBACK(brantil, pushbutton2_Callback, 119) { host("close", 0, {}); }

SUITE_FIELD(brantil, edit1, 122, 129)
SUITE_FIELD(brantil, edit2, 131, 139)
SUITE_FIELD(brantil, edit3, 140, 150)
SUITE_FIELD(brantil, edit4, 151, 160)
SUITE_FIELD(brantil, edit5, 161, 168)
SUITE_FIELD(brantil, edit6, 169, 175)
SUITE_FIELD(brantil, edit7, 176, 183)
SUITE_FIELD(brantil, edit8, 184, 190)
SUITE_FIELD(brantil, edit9, 191, 197)

// Clear: empties every field.
SUITE_CALLBACK(brantil, pushbutton3_Callback, 199) {
  demo_clear(handles, {"edit1", "edit5", "edit6", "edit7", "edit8", "edit9", "edit2", "edit3", "edit4", "edit10",
                       "edit11", "edit12"});
}

// Back to the identification menu.
SUITE_CALLBACK(brantil, pushbutton4_Callback, 213) { demo_back("virtane", brantil_spec); }

SUITE_FIELD(brantil, edit10, 217, 223)
SUITE_FIELD(brantil, edit11, 224, 230)
SUITE_FIELD(brantil, edit12, 231, 237)

SUITE_LOCAL_TABLE(brantil, brantil_OpeningFcn, brantil_OutputFcn, initerror, pushbutton1_Callback,
                  pushbutton2_Callback, edit1_CreateFcn, edit1_Callback, edit2_CreateFcn, edit2_Callback,
                  edit3_CreateFcn, edit3_Callback, edit4_CreateFcn, edit4_Callback, edit5_CreateFcn, edit5_Callback,
                  edit6_CreateFcn, edit6_Callback, edit7_CreateFcn, edit7_Callback, edit8_CreateFcn, edit8_Callback,
                  edit9_CreateFcn, edit9_Callback, pushbutton3_Callback, pushbutton4_Callback, edit10_CreateFcn,
                  edit10_Callback, edit11_CreateFcn, edit11_Callback, edit12_CreateFcn, edit12_Callback)
