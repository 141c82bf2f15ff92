#pragma once
// Why an operation failed: a kind a caller can act on and a message for the user that
// names the file and carries the system's own text. Made here from the OS error and
// carried up unchanged; results stay bool or count, the Status goes beside them.

#include <cstdint>
#include <string>

namespace Platform {

enum class ErrorKind : uint8_t {
    None,             // success
    NotFound,         // the file or folder is missing
    Corruption,       // the bytes are there but do not hold what they should
    IOError,          // the system refused or failed a transfer, sync or size change
    Busy,             // held by another process or handle
    InvalidArgument,  // the request itself cannot be met (a path taken, a bad size)
};

class Status {
public:
    // Success.
    Status() = default;

    static Status NotFound(std::string message) { return Status(ErrorKind::NotFound, std::move(message)); }
    static Status Corruption(std::string message) { return Status(ErrorKind::Corruption, std::move(message)); }
    static Status IOError(std::string message) { return Status(ErrorKind::IOError, std::move(message)); }
    static Status Busy(std::string message) { return Status(ErrorKind::Busy, std::move(message)); }
    static Status InvalidArgument(std::string message) {
        return Status(ErrorKind::InvalidArgument, std::move(message));
    }
    // "<what> <path>: <system text>", its kind taken from the OS error number.
    static Status FromOsError(int error, const std::string& what, const std::string& path);

    bool IsOk() const { return kind_ == ErrorKind::None; }
    ErrorKind Kind() const { return kind_; }
    // Empty on success, never empty otherwise.
    const std::string& Message() const { return message_; }

private:
    Status(ErrorKind kind, std::string message);

    ErrorKind kind_ = ErrorKind::None;
    std::string message_;
};

// The system's text for an OS error number.
std::string ErrorText(int error);

}  // namespace Platform
