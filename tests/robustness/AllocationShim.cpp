// Preloaded into a run of the tool, makes every allocation of at least ALLOCATION_LIMIT
// bytes fail, as when memory has run out, so that a test can show how the run ends then.
// Smaller allocations, and every run without the variable, go through unchanged.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {

// The C library's own allocator, which the shim falls back on.
void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

void* malloc(std::size_t size) {
    static const char* const limit = std::getenv("ALLOCATION_LIMIT");
    if (limit != nullptr && size >= std::strtoull(limit, nullptr, 10)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

}  // extern "C"
