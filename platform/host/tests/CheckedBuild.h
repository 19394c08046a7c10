#pragma once
// Whether this is a build with the address and undefined-behaviour checks, for tests that bound a
// cost (TestTime.h gives them with the rest; a test of a library without windows includes this).

namespace testtime {

// Builds with the address and undefined-behaviour checks spend several times the processor time
// of the program as shipped, and hold freed memory back in a quarantine of their own: a bound on
// CPU is stretched there, and what the process holds says nothing of what the program holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif
#else
constexpr bool kChecked = false;
#endif
constexpr double kCpuStretch = kChecked ? 10.0 : 1.0;

} // namespace testtime
