// An allocator for the Markov chain's arrays of one entry per source character. On
// Linux, arrays of megabytes are mapped from the system on their own, on huge pages:
// their first touch costs a fault per 2 MB instead of one per 4 kB, and freeing one
// gives its memory back at once (the C library keeps freed blocks below 32 MB for
// reuse, which a series of such arrays never reuses). Covered by
// tests/engines/markov/MarkovChainTest.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace scrivola
{

template <typename T>
struct LargeArrayAllocator
{
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator (const LargeArrayAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t count)
    {
        if (count > (SIZE_MAX - hugePageBytes) / sizeof (T))
            throw std::bad_array_new_length();
#if defined(__linux__)
        if (isMapped (count))
            return static_cast<T*> (map (mappedBytes (count)));
#endif
        if (auto* memory = std::malloc (count == 0 ? 1 : count * sizeof (T)))
            return static_cast<T*> (memory);
        throw std::bad_alloc();
    }

    void deallocate (T* memory, std::size_t count) noexcept
    {
#if defined(__linux__)
        if (isMapped (count))
        {
            munmap (memory, mappedBytes (count));
            return;
        }
#endif
        std::free (memory);
    }

    template <typename U>
    bool operator== (const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const LargeArrayAllocator<U>&) const noexcept
    {
        return false;
    }

private:
    static constexpr std::size_t hugePageBytes = std::size_t (2) << 20;

#if defined(__linux__)
    static bool isMapped (std::size_t count) { return count * sizeof (T) >= hugePageBytes; }
    static std::size_t mappedBytes (std::size_t count) { return (count * sizeof (T) + hugePageBytes - 1) / hugePageBytes * hugePageBytes; }

    /** Maps bytes (a whole number of huge pages) at an address on a huge page boundary:
        maps a huge page more and gives back what lies before and after. */
    static void* map (std::size_t bytes)
    {
        auto* mapped = mmap (nullptr, bytes + hugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();

        const auto start = reinterpret_cast<std::uintptr_t> (mapped);
        const auto aligned = (start + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
        if (aligned > start)
            munmap (mapped, aligned - start);
        if (const auto after = start + bytes + hugePageBytes - (aligned + bytes); after > 0)
            munmap (reinterpret_cast<void*> (aligned + bytes), after);

        madvise (reinterpret_cast<void*> (aligned), bytes, MADV_HUGEPAGE); // only advice: without huge pages it works alike
        return reinterpret_cast<void*> (aligned);
    }
#endif
};

/** A vector of one entry per source character. */
template <typename T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

} // namespace scrivola
