#include "Commands.h"
#include "CommandLine.h"

#include <stdexcept>

int keygenCommand(int, char **)
{
    throw std::runtime_error("not built yet");
}

int signCommand(int, char **)
{
    throw std::runtime_error("not built yet");
}

int stampVersionCommand(int, char **)
{
    throw std::runtime_error("not built yet");
}
