// The audio callback allocates nothing: every allocation made while processBlock runs is counted,
// with every parameter changing between blocks (from outside the callback, as a host does).
// Under the address and thread sanitizers the allocator belongs to the sanitizer, so the count
// is only taken in plain builds; the real-time sanitizer run covers locks and system calls.

#include <gtest/gtest.h>

#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"
#include "BuildFlavour.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Puts counting versions of the C allocation functions and of operator new in front of glibc's
// own, and raises a flag just around each processBlock call so that set-up and parameter moves
// stay out of the count. The test first makes two allocations on purpose to show that the hooks
// are live. It then runs a fresh processor through several bus layouts, rates and block sizes and
// expects a count of zero from each. The hooks, the flag and the counter are shared by the whole
// test binary.
#define TARVOLO_COUNT_ALLOCATIONS (! TARVOLO_SANITIZED_BUILD)

namespace
{
// Per thread, so allocations that other threads make while a block is being processed are left out
// of the count.
thread_local bool countingAllocations = false;
// The volatile pointers keep the compiler from removing the probe allocations, which it may do
// when a result is never observed.
int* volatile allocationProbe = nullptr;
void* volatile rawAllocationProbe = nullptr;
std::atomic<int> allocationCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if TARVOLO_COUNT_ALLOCATIONS
// glibc's own entry points. Calling malloc from inside the replacement would recurse without end.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void* operator new (size_t size)
{
    noteAllocation();
    // Goes past the counting malloc, so one new counts once and not twice. A size of 0 becomes 1
    // because operator new has to return a non-null pointer.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    std::abort();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

// The memory came from __libc_malloc, so free takes it back. Frees are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
#endif

namespace
{
struct Case
{
    int ins, outs;
    double sampleRate;
    int blockSize;
    int hostBlock; // larger than the prepared size exercises the chunking
};

int allocationsWhileProcessing (const Case& c, juce::Random& random)
{
    TarvoloAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outs));
    EXPECT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, c.sampleRate, 0.25, 2);
    juce::AudioBuffer<float> buffer (std::max (c.ins, c.outs), c.hostBlock);
    juce::MidiBuffer midi;
    int allocations = 0;

    const int blocks = (int) (c.sampleRate * 1.5) / c.hostBlock;
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 3 == 0)
            for (auto* p : processor.getParameters())
                p->setValueNotifyingHost (random.nextFloat());

        // Wraps early enough for a whole host block to fit: with 12000 input samples and blocks of
        // 1000 the start runs up to 10000, then returns to 0 at block 11.
        const int start = (b * c.hostBlock) % (input.getNumSamples() - c.hostBlock);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, input, ch % 2, start, c.hostBlock);

        allocationCount.store (0);
        countingAllocations = true;
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        allocations += allocationCount.load();
    }
    return allocations;
}
} // namespace

TEST (AudioThread, ProcessBlockAllocatesNothingWhileEveryParameterMoves)
{
    if (! TARVOLO_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under the address or thread sanitizer";

    // The counter itself must see an allocation, or the test could never fail.
    countingAllocations = true;
    allocationCount.store (0);
    allocationProbe = new int (1);
    rawAllocationProbe = std::malloc (64);
    countingAllocations = false;
    delete allocationProbe;
    std::free (rawAllocationProbe);
    // One from new and one from malloc. A new that went through the counting malloc would make
    // this 3.
    ASSERT_EQ (allocationCount.load(), 2);

    const Case cases[] = {
        { 2, 2, 48000.0, 512, 512 },  { 1, 2, 44100.0, 64, 64 },   { 1, 1, 96000.0, 256, 256 },
        { 2, 2, 48000.0, 128, 1000 }, { 2, 2, 22050.0, 1024, 1024 },
    };
    juce::Random random (11);
    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileProcessing (c, random), 0)
            << c.ins << " in, " << c.outs << " out, " << c.sampleRate << " Hz, block " << c.blockSize << " host "
            << c.hostBlock;
}
