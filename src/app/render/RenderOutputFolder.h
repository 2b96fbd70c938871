#pragma once

#include <QString>
#include <string>

namespace caldrix {

// The folder a render mode writes into.
struct RenderOutputFolder {
    QString path;         // absolute, without "." segments or a trailing "/"
    bool created = false; // it exists as a folder now
};

// The one output folder step of every render mode: argument made absolute
// against the working folder and cleaned of "." segments, empty segments and
// a trailing "/" (links are not resolved, ".." stays), then created with its
// parents. On failure prints "caldrix: could not create FOLDER: REASON" on
// standard error; the mode still attempts its files.
RenderOutputFolder renderOutputFolder(const QString &argument);

// A render mode's line for a file it could not write:
// "caldrix: could not write FILE: REASON" on standard error.
void printNotWritten(const QString &file, const std::string &reason);

} // namespace caldrix
