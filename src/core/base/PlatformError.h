#pragma once

#include <stdexcept>
#include <string>

namespace caldrix {

// An error that callers tell apart by its code: the file, coder and network
// codes that stores turn into their own messages, or an errno value of a
// failed file-system call. what() is the English description.
class PlatformError : public std::runtime_error {
public:
    enum class Domain {
        platform, // the codes below
        posix,    // an errno value
    };

    enum Code : int {
        fileReadUnknown = 256,
        fileReadNoPermission = 257,
        fileReadCorruptFile = 259,
        fileWriteUnknown = 512,
        fileWriteNoPermission = 513,
        featureUnsupported = 3328,
        coderReadCorrupt = 4864,
        // Network codes of the HTTPS helper.
        networkFailed = -1,
        cancelled = -999,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
    };

    explicit PlatformError(Code code);
    // The errno value with the C library's text of it.
    static PlatformError fromErrno(int error);

    Domain domain() const { return m_domain; }
    int code() const { return m_code; }
    std::string description() const { return what(); }

    friend bool operator==(const PlatformError &a, const PlatformError &b) {
        return a.m_domain == b.m_domain && a.m_code == b.m_code;
    }

private:
    PlatformError(Domain domain, int code, const std::string &description);

    Domain m_domain;
    int m_code;
};

} // namespace caldrix
