// The chain kernel for 64-bit ARM: NEON's 16-byte vectors, part of every such processor.
#define MORVEX_VECTOR_BYTES 16
#define MORVEX_KERNEL_NAME chainKernel_neon
#define MORVEX_SINE_NAME chainSine_neon
#include "chain_kernel.h"
