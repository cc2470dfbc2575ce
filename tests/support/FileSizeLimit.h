// A lower limit on the size of the files this process writes, for tests of a full disk.
#pragma once

#include <sys/resource.h>

namespace testkit {

/// Lets no write make a file longer than `bytes` while it lives. SIGXFSZ, which would end
/// the process, is ignored meanwhile, so that the write fails with EFBIG instead; the limit
/// and the signal's disposition are restored at the end.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    void (*previousHandler_)(int);
    rlimit previous_;
};

}  // namespace testkit
