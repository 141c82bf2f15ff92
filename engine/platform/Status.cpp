/*
 * Builds failure values from OS error numbers: a fixed table picks the kind, and the system's text
 * for the number ends the message.
 */
#include "engine/platform/Status.h"

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

ErrorKind KindOfOsError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::NotFound;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
        return ErrorKind::Busy;
    case EINVAL:
    case EEXIST:
    case EISDIR:
    case ENAMETOOLONG:
    case EFBIG:
        return ErrorKind::InvalidArgument;
    default:
        // Whatever the table does not name lands here, for example EACCES or ENOSPC.
        return ErrorKind::IOError;
    }
}

}  // namespace

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r may return a static text rather than filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof(buffer));
    return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

Status::Status(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {
    // Upholds the rule that a failure's message is never empty.
    if (kind_ != ErrorKind::None && message_.empty()) message_ = "Unknown failure";
}

Status Status::FromOsError(int error, const std::string& what, const std::string& path) {
    return Status(KindOfOsError(error), what + " " + path + ": " + ErrorText(error));
}

}  // namespace Platform
