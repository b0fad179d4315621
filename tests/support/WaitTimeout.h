#pragma once

namespace ulvo::test {

// How long a test waits for something to happen before it fails: QTRY_* (QtTry.h), windows
// being shown, servers and pages starting. CI runs the whole suite on two loaded cores, where a
// page load of the web engine under AddressSanitizer has taken more than ten seconds. A test
// that passes waits no longer than it must; one that fails reports the wait after this long,
// well within the time CTest allows a display test (tests/CMakeLists.txt).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int waitTimeoutMs = 60000;
#else
inline constexpr int waitTimeoutMs = 20000;
#endif

} // namespace ulvo::test
