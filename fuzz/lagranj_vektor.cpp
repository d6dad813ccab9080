// Random texts for the equation parser and the number-list reader: neither
// may crash or loop; an error raised through the runtime is a fine outcome.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSUITE_FUZZ=ON
//   cmake --build build-fuzz --target brantil fuzz_lagranj_vektor
//   build-fuzz/fuzz/fuzz_lagranj_vektor -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/harness.hpp"

namespace {

// The first byte chooses the reading of the rest: UTF-8 or Latin-1.
rt::Array text_of(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) return rt::Array::text(std::string_view(bytes));
  std::u16string latin1;
  for (unsigned char c : bytes) latin1.push_back(c);
  return rt::Array::text(std::u16string_view(latin1));
}

// An order of many digits, such as Y(99999999), asks for a row of that many
// elements; keep such texts out so that a run stays within its memory limit.
bool has_long_digit_run(const rt::Array& t) {
  int run = 0;
  for (size_t i = 0; i < t.numel(); ++i) {
    const double c = t.re_at(i);
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run > 5) return true;
  }
  return false;
}

}  // namespace

// Arrays of up to 2^24 elements (128 MiB), 1 GiB for all of them: every run
// stays inside the memory limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::set_max_elements(size_t(1) << 24);
  rt::set_memory_budget(size_t(1) << 30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (suite_test::load({"brantil"}), true);
  (void)loaded;
  if (size < 1) return 0;
  try {
    const rt::Array text = text_of(data, size);
    if (has_long_digit_run(text)) return 0;
    rt::CaptureConsole quiet;
    try {
      suite_test::call("lagranj", 7, {text});
    } catch (const rt::Error&) {
    }
    try {
      suite_test::call("vektor", 3, {text});
    } catch (const rt::Error&) {
    }
  } catch (const rt::Error&) {  // a text that is not UTF-8
  }
  return 0;
}
