/*
 * Keeps one process-wide trace sink; DeveloperTrace hands each handler name to it, or drops the
 * name when no sink is set.
 */
#include "components/DeveloperTrace.h"

namespace components {

namespace {
TraceSink &sink()
{
    static TraceSink current;
    return current;
}
} // namespace

void SetDeveloperTrace(TraceSink s)
{
    sink() = std::move(s);
}

void DeveloperTrace(const char *handler)
{
    if (sink())
        sink()(handler);
}

} // namespace components
