/*
 * Holds the command line in one process-wide value that the startup code sets and later readers
 * get as a copy.
 */
#include "platform/RunArguments.h"

#include <algorithm>
#include <optional>
#include <QCoreApplication>
#include <QStringList>

namespace caldrix {

namespace {

// The optional tells a list set as empty from one never set: only the latter falls back to Qt's
// arguments.
std::optional<std::vector<std::string>> &stored() {
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}

} // namespace

std::vector<std::string> runArguments() {
    if (stored())
        return *stored();
    // Not set (tests): the application object's, which is all there is.
    std::vector<std::string> arguments;
    QStringList given = QCoreApplication::arguments();
    // Starts at 1 to skip the program's name, so a lone name gives an empty list.
    for (qsizetype index = 1; index < given.size(); ++index)
        arguments.push_back(given.at(index).toStdString());
    return arguments;
}

void setRunArguments(std::vector<std::string> arguments) {
    stored() = std::move(arguments);
}

bool isRenderRun() {
    std::vector<std::string> arguments = runArguments();
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string &argument) { return argument.starts_with("--render-"); });
}

} // namespace caldrix
