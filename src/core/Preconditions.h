// Checks of stated preconditions whose breach would read or write out of bounds.
// They are on in debug builds and in every sanitizer build (which define NDEBUG like
// the release build), and cost nothing in the release build. A breach prints the
// condition and where it failed on standard error and aborts.
// Covered by tests/engines/markov/SuffixArrayTest.cpp.
#pragma once

namespace scrivola
{

#if ! defined (NDEBUG) || defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define SCRIVOLA_CHECKS_PRECONDITIONS 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define SCRIVOLA_CHECKS_PRECONDITIONS 1
 #endif
#endif

#ifdef SCRIVOLA_CHECKS_PRECONDITIONS
inline constexpr bool checksPreconditions = true;
#else
inline constexpr bool checksPreconditions = false;
#endif

/** Reports the failed condition on standard error and aborts the process. */
[[noreturn]] void preconditionFailed (const char* condition, const char* file, int line);

} // namespace scrivola

/** Checks a caller's promise where checks are on; the condition is not evaluated elsewhere. */
#ifdef SCRIVOLA_CHECKS_PRECONDITIONS
 #define SCRIVOLA_PRECONDITION(condition) \
     ((condition) ? (void) 0 : ::scrivola::preconditionFailed (#condition, __FILE__, __LINE__))
#else
 #define SCRIVOLA_PRECONDITION(condition) ((void) 0)
#endif
