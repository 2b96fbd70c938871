#pragma once

#include "app/updates/UpdateEngine.h"
#include "app/updates/UpdateUserDriver.h"

#include <string>

// What the shell needs of the Linux engine, without its network headers.
namespace caldrix::LinuxUpdates {

// Makes this process's engine (LinuxUpdateEngine::buildEnvironment) with
// driver as its window.
UpdateEngineFactory factory(UpdateUserDriver *driver);
// The build's version and build texts (empty when it has none).
std::string buildVersion();
std::string buildNumber();

} // namespace caldrix::LinuxUpdates
