#include "PlatformError.h"

#include "SystemText.h"

namespace caldrix {

namespace {

// English catalogue keys: the views translate them.
const char *describe(PlatformError::Code code) {
    switch (code) {
    case PlatformError::fileReadUnknown:
        return "The file could not be read.";
    case PlatformError::fileReadNoPermission:
        return "There is no permission to read the file.";
    case PlatformError::fileReadCorruptFile:
        return "The file is damaged or in an unknown format.";
    case PlatformError::fileWriteUnknown:
        return "The file could not be written.";
    case PlatformError::fileWriteNoPermission:
        return "There is no permission to write the file.";
    case PlatformError::featureUnsupported:
        return "This feature is not supported.";
    case PlatformError::coderReadCorrupt:
        return "The data is damaged or in an unknown format.";
    case PlatformError::badServerResponse:
        return "The server sent a response that could not be read.";
    }
    return "The operation could not be completed.";
}

} // namespace

PlatformError::PlatformError(Code code) : PlatformError(Domain::platform, code, describe(code)) {}

PlatformError::PlatformError(Domain domain, int code, const std::string &description)
    : std::runtime_error(description), m_domain(domain), m_code(code) {}

PlatformError PlatformError::fromErrno(int error) { return PlatformError(Domain::posix, error, errorText(error)); }

} // namespace caldrix
