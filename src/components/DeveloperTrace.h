#pragma once

#include <functional>

// Traces for a developer running the program under a debugger: the program
// installs where they go (its console while in developer mode); without an
// installed sink they are dropped. Controls name the handler they are in.
namespace components {

using TraceSink = std::function<void(const char *handler)>;
void SetDeveloperTrace(TraceSink sink);
void DeveloperTrace(const char *handler);

} // namespace components
