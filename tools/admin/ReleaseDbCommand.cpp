#include "Commands.h"
#include "CommandLine.h"

#include <stdexcept>

int createReleaseDbCommand(int, char **)
{
    throw std::runtime_error("not built yet");
}
