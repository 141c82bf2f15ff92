#pragma once
// Raised inside the values blocks when an add would bring a reference count to its limit;
// the values manager catches it and answers false. It never leaves the storage layer.

#include <exception>

namespace Exceptions {

class MaxRefCountException : public std::exception {
public:
    const char* what() const noexcept override { return "reference count limit reached"; }
};

}  // namespace Exceptions
