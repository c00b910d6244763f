// What the web toolchain's C++ library (libc++ 13, with emscripten 3.1.6) lacks of C++20 and
// the code uses, given from the compiler's own built-ins. Included before every source of the
// web build (-include); a later library that has them makes this empty.
#pragma once

#include <bit>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
// As C++20 defines it: the bits of `from` read as a `To` of the same size.
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// WebAssembly keeps no floating-point exception flags, so its C library names none. The names
// are given here so that the flag test compiles; it finds no flag raised (faults that the code
// checks for itself, such as an out-of-range conversion, are signalled as on any host).
#include <cfenv>
#ifndef FE_INVALID
#define FE_INVALID 1
#define FE_DIVBYZERO 4
#define FE_OVERFLOW 8
#endif
