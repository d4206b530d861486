#pragma once

// Whether this test binary was built with the address or thread sanitizer, whose builds own the
// allocator and compile the arithmetic differently from the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLO_SANITIZED_BUILD 1
#endif
#endif
#ifndef TARVOLO_SANITIZED_BUILD
#define TARVOLO_SANITIZED_BUILD 0
#endif
