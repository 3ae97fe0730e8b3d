// The few pieces of the C++ runtime that the Linux module needs, on the C library alone.
// The module throws nothing, asks for no type information and allocates only the effect
// object, so it links no C++ runtime library: that library (and the unwinder inside it)
// needs C library symbol versions far newer than the module's own code does, which would
// keep the module from loading on older systems. The linker's --no-undefined flags
// anything else that a change starts to need.
#include <cstdlib>
#include <new>

namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

// A call through a pure virtual slot can only come from a destructor or constructor gone
// wrong; stop there rather than jump through a null pointer.
extern "C" void __cxa_pure_virtual() { std::abort(); }
