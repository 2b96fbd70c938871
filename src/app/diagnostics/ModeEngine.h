#pragma once

#include "MonitorEngine.h"

#include <string>

namespace caldrix {

class ApplicationCatalog;

// What the command-line modes that drive an engine of their own share.

// The working folder with relative appended: where a mode's engine keeps its
// files, created by the engine's own rules.
std::string modeEngineFolder(const std::string &relative);

// One pass of a mode's engine with the running applications. The catalogue
// learns them from the pass, as in the application; a mode has no event
// loop, so the caller loads its entries first (ApplicationCatalog::loadNow).
SharedSnapshot sampleWithApplications(MonitorEngine &engine, ApplicationCatalog &catalog, Thermal thermal,
                                       bool isUIVisible);

// Sleeps on the boot clock, which counts through a suspend. False when a
// signal cut the sleep short.
bool sleepOnBootClock(double seconds);

// The whole process's user and system CPU seconds from getrusage; a failed
// reading leaves its figures at 0.
double ownCPUSeconds();

} // namespace caldrix
