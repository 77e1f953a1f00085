// SUITE_TESTS_UNDER_SANITIZER: defined when AddressSanitizer or ThreadSanitizer instruments
// the build (GCC's and Clang's ways of saying so).
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define SUITE_TESTS_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define SUITE_TESTS_UNDER_SANITIZER 1
#endif
