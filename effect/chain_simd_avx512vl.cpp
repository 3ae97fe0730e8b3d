// The chain kernel for AVX-512 on 256-bit vectors (built with the matching instruction-set
// flags): the AVX2 kernel's width with AVX-512's registers, masks and instructions, and
// without the cost some processors charge for 512-bit operations.
#define MORVEX_VECTOR_BYTES 32
#define MORVEX_KERNEL_NAME chainKernel_avx512vl
#define MORVEX_SINE_NAME chainSine_avx512vl
#include "chain_kernel.h"
