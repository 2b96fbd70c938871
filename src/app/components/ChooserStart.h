#pragma once

#include <QString>

namespace caldrix {

// Where every file and folder chooser of the program opens: the person's
// home (homeFolder()), never the working folder the program was started in
// (the clone's folder after `make run`); "/" when no home is known.
QString chooserStartFolder();

} // namespace caldrix
