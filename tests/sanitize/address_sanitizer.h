// Whether this build has AddressSanitizer, under GCC or Clang. Its shadow
// memory needs more address space than the tests of a small limit leave.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZUZUZAVEV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUZUZAVEV_ADDRESS_SANITIZER 1
#endif
#endif
