// Whether the tests were built with a sanitizer, which changes what some failures
// look like from outside: a sanitizer catches a crash signal, reports it and exits.
#pragma once

#include <string>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define SCRIVOLA_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define SCRIVOLA_SANITIZED 1
 #endif
#endif

#ifdef SCRIVOLA_SANITIZED
inline constexpr bool builtWithSanitizer = true;
#else
inline constexpr bool builtWithSanitizer = false;
#endif

/** How a worker that a test killed with SIGSEGV is said to have ended: by the signal,
    or, where a sanitizer caught it, by the sanitizer's exit. */
inline bool describesACrash (const std::string& line, const std::string& prefix)
{
    if (! builtWithSanitizer)
        return line == prefix + "Segmentation fault\n";
    return line.rfind (prefix, 0) == 0 && line.size() > prefix.size();
}
