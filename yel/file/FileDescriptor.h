// An open file descriptor that is closed when its owner goes, so that every way out of a
// walk or an update gives its descriptors back.
#pragma once

#include <utility>

namespace yel {

/// Owns one descriptor, or none (-1). Movable, not copyable.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    /// Closes the descriptor now; true when the system reports no error (a delayed write
    /// error shows here), or when none was open.
    bool Close();

private:
    int fd_ = -1;
};

}  // namespace yel
