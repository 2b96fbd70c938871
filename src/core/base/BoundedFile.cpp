/*
 * Reads a regular file up to a size cap and reports failures as values. read() checks the path,
 * opens it, confirms it got the same file and then counts the bytes; readAttribute() trims that
 * result, and readInteger() parses the trimmed text.
 */
#include "core/base/BoundedFile.h"

#include "core/base/FileDescriptor.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix::boundedFile {

namespace {} // namespace

std::variant<std::string, Error> read(const std::string &path, std::size_t cap) {
    // Look before opening: opening a device or a FIFO can block or have effects.
    struct stat before;
    if (stat(path.c_str(), &before) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Error::missing : Error::readError;
    if (!S_ISREG(before.st_mode))
        return Error::notRegular;
    if (static_cast<std::size_t>(before.st_size) > cap)
        return Error::tooLarge;
    // O_NONBLOCK keeps the open from waiting on a FIFO swapped in since the look, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT ? Error::missing : Error::readError;
    // The path may have been swapped between the look and the open.
    struct stat opened;
    if (fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino)
        return Error::notRegular;
    std::string content;
    char chunk[8192];
    for (;;) {
        ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Error::readError;
        if (count == 0)
            break;
        // Checked before appending, so content never exceeds cap: with a cap of 10000, 8192 bytes
        // fit but 2000 more give tooLarge.
        if (content.size() + static_cast<std::size_t>(count) > cap)
            return Error::tooLarge; // it grew after the look
        content.append(chunk, static_cast<std::size_t>(count));
    }
    return content;
}

std::optional<std::string> readAttribute(const std::string &path, std::size_t cap) {
    auto content = read(path, cap);
    std::string *text = std::get_if<std::string>(&content);
    if (text == nullptr)
        return std::nullopt;
    // Only line feeds and spaces at the end go; a tab or leading blank stays and makes
    // readInteger() fail.
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    return std::move(*text);
}

std::optional<std::int64_t> readInteger(const std::string &path, std::size_t cap) {
    std::optional<std::string> text = readAttribute(path, cap);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be consumed: "12" is accepted, "12 kB" stops early, and a number beyond
    // 64 bits reports an error.
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

} // namespace caldrix::boundedFile
