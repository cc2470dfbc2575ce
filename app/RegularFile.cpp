#include "app/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "yel/FileDescriptor.h"
#include "yel/Exception.h"

namespace harlowmere {

void RefuseIfNotRegularFile(const std::string& path) {
    const yel::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (file.IsOpen() && ::fstat(file.Get(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw yel::Exception("Not a regular file: " + path);
    }
}

}  // namespace harlowmere
