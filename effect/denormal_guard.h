// While an object of this type lives, the chain's own floating-point mode holds: subnormal
// results are flushed to zero and subnormal operands read as zero, rounding is to nearest,
// and no exception traps. A filter ringing out into silence decays through the subnormal
// range, which costs many times the usual time per operation on most processors; the
// sine's argument reduction needs rounding to nearest; and a host that unmasks, say,
// division by zero must not crash on a cutoff of 0. When it dies the caller's mode comes
// back. The exception flags the block raised stay raised (as after any floating-point
// code), for the exceptions the caller masks: clearing them again costs the next block
// dearly on some processors, since raising a clear flag is slow there.
// On x86 with SSE this is the MXCSR; on 64-bit ARM the FPCR, whose FZ bit does both
// flushes (its flags live in the FPSR, which is left alone). Elsewhere this does nothing.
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
    DenormalsFlushed() : saved_(_mm_getcsr()) { _mm_setcsr(kChainMode | (saved_ & kExceptionFlags)); }
    ~DenormalsFlushed() { _mm_setcsr(saved_ | (_mm_getcsr() & kExceptionFlags & saved_ >> kMaskShift)); }
#elif MORVEX_HAVE_FPCR
    DenormalsFlushed() : saved_(fpcr()) { setFpcr((saved_ & ~(kRoundingMode | kTrapEnables)) | kFlushToZero); }
    ~DenormalsFlushed() { setFpcr(saved_); }
#else
    DenormalsFlushed() {}
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

#if MORVEX_HAVE_MXCSR
    static constexpr unsigned kFlushToZero = 1u << 15;
    static constexpr unsigned kDenormalsAreZero = 1u << 6;
    static constexpr unsigned kExceptionFlags = 0x3fu;
    static constexpr unsigned kExceptionMasks = 0x1f80u;  // each flag's mask, 7 bits up
    static constexpr unsigned kMaskShift = 7;
    // Round to nearest (rounding bits 0), every exception masked, both flushes.
    static constexpr unsigned kChainMode = kExceptionMasks | kFlushToZero | kDenormalsAreZero;

private:
    unsigned saved_;
#elif MORVEX_HAVE_FPCR
    static constexpr unsigned long long kFlushToZero = 1ull << 24;
    static constexpr unsigned long long kRoundingMode = 3ull << 22;  // 0: to nearest
    // Invalid, division by zero, overflow, underflow, inexact and input denormal.
    static constexpr unsigned long long kTrapEnables = 0x1full << 8 | 1ull << 15;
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
