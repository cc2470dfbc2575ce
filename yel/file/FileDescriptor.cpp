#include "yel/file/FileDescriptor.h"

#include "yel/file/System.h"

namespace yel {

FileDescriptor::~FileDescriptor() { Close(); }

bool FileDescriptor::Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || CurrentSystem().Close(fd) == 0;
}

}  // namespace yel
