// While an object of this type lives, subnormal results are flushed to zero and subnormal
// operands read as zero; the caller's mode comes back when it dies. A filter ringing out
// into silence decays through the subnormal range, which costs many times the usual time
// per operation on most processors. On x86 with SSE these are the MXCSR's FTZ and DAZ bits;
// on 64-bit ARM the FPCR's FZ bit does both. Elsewhere this does nothing.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define MORVEX_HAVE_MXCSR 1
#else
#define MORVEX_HAVE_MXCSR 0
#endif

#if defined(__aarch64__)
#define MORVEX_HAVE_FPCR 1
#else
#define MORVEX_HAVE_FPCR 0
#endif

class DenormalsFlushed {
public:
#if MORVEX_HAVE_MXCSR
    DenormalsFlushed() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalsFlushed() { _mm_setcsr(saved_); }
#elif MORVEX_HAVE_FPCR
    DenormalsFlushed() : saved_(fpcr()) { setFpcr(saved_ | kFlushToZero); }
    ~DenormalsFlushed() { setFpcr(saved_); }
#else
    DenormalsFlushed() {}
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

#if MORVEX_HAVE_MXCSR
    static constexpr unsigned kFlushToZero = 1u << 15;
    static constexpr unsigned kDenormalsAreZero = 1u << 6;

private:
    unsigned saved_;
#elif MORVEX_HAVE_FPCR
    static constexpr unsigned long long kFlushToZero = 1ull << 24;
    // The FPCR's current value; volatile so that no floating-point work moves across.
    static unsigned long long fpcr() {
        unsigned long long value;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void setFpcr(unsigned long long value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value) : "memory"); }

private:
    unsigned long long saved_;
#endif
};
