/*
 * Holds the process's title and name behind one mutex, and defines the flags that other code reads
 * directly, without that lock.
 */
#include "AppInfo.h"

#include <mutex>

namespace {

struct Identity {
    std::mutex lock;
    AnsiString title = "Orvanto";
    AnsiString name = "Orvanto";
};

// Built on first use, so it is ready even for calls made during static initialisation.
Identity& identity()
{
    static Identity instance;
    return instance;
}

} // namespace

std::atomic<bool> FatalErrorShown{false};
bool SaldoriaMode = false;
bool CaptionSet = false;

namespace orv::app {

void setApplicationTitle(const AnsiString& title)
{
    std::lock_guard guard(identity().lock);
    identity().title = title;
}

AnsiString applicationTitle()
{
    std::lock_guard guard(identity().lock);
    return identity().title;
}

void setProgramName(const AnsiString& name)
{
    std::lock_guard guard(identity().lock);
    identity().name = name;
}

AnsiString programName()
{
    std::lock_guard guard(identity().lock);
    return identity().name;
}

} // namespace orv::app
