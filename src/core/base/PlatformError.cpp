/*
 * Builds errors of two kinds that share one private constructor: a listed code gets its fixed
 * sentence from describe(), an errno value gets its text from errorText(). The domain is stored
 * beside the number because equality compares both, so equal numbers from different domains stay
 * different errors.
 */
#include "core/base/PlatformError.h"

#include "core/base/SystemText.h"

namespace caldrix {

namespace {

// English catalogue keys: the views translate them.
const char *describe(PlatformError::Code code) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new code without a sentence.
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
    case PlatformError::networkFailed:
        return "The network request failed.";
    case PlatformError::cancelled:
        return "The request was cancelled.";
    case PlatformError::timedOut:
        return "The request timed out.";
    case PlatformError::cannotFindHost:
        return "The server could not be found.";
    case PlatformError::cannotConnectToHost:
        return "Could not connect to the server.";
    case PlatformError::networkConnectionLost:
        return "The network connection was lost.";
    case PlatformError::notConnectedToInternet:
        return "The network connection is unavailable.";
    case PlatformError::secureConnectionFailed:
        return "A secure connection to the server could not be made.";
    }
    // Reached only by a value that matches no case, such as an integer cast to Code.
    return "The operation could not be completed.";
}

} // namespace

// Domain::platform is fixed here, so a public caller cannot pair a Code with the errno domain.
PlatformError::PlatformError(Code code) : PlatformError(Domain::platform, code, describe(code)) {}

PlatformError::PlatformError(Domain domain, int code, const std::string &description)
    : std::runtime_error(description), m_domain(domain), m_code(code) {}

// The number is kept as given, so code() returns the errno value itself.
PlatformError PlatformError::fromErrno(int error) {
    return PlatformError(Domain::posix, error, errorText(error));
}

} // namespace caldrix
