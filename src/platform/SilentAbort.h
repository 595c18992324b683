#pragma once

#include <exception>

// Ends the current user action without a message. Raised after the user has
// been told why (or when an event handler chooses to drop the action
// quietly); the application's error handling swallows it.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
