#pragma once

#include "engine/MonitorEngine.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace caldrix {

class ApplicationCatalog;

// What the command-line modes that drive an engine of their own share.

// A folder of a mode's state that is a symbolic link; what() is the line
// for standard error: "caldrix: artifacts/… is a link; not following it".
class LinkedStateFolder : public std::runtime_error {
public:
    explicit LinkedStateFolder(const std::string &relative);
};

// The working folder with relative appended: where a mode's engine keeps its
// files. Each folder of relative is opened without following a link, and
// the missing ones are made (0700), so nothing lands in a link's target.
// Throws LinkedStateFolder for a link, before anything is made; a folder
// that cannot be made is left to the engine's own rules (its saves fail).
std::string modeEngineFolder(const std::string &relative);
// As modeEngineFolder, a link told on standard error: absent then, and the
// mode ends with status 1.
std::optional<std::string> modeEngineFolderOrRefusal(const std::string &relative);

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
