#include "core/FileDescriptor.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <random>

namespace veltrane {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
}

std::string RandomFileSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 12> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string out;
    for (const unsigned char b : bytes) out += kChars[b % (sizeof(kChars) - 1)];
    return out;
}

} // namespace veltrane
