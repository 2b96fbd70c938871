#include "core/base/SystemText.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <map>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace caldrix {

namespace {

// Null: English. Locales are made once per name and kept for the process, so
// a text another thread is reading never loses its locale.
std::atomic<locale_t> errorLocale{nullptr};

locale_t madeLocale(const std::string &name) {
    static std::mutex lock;
    // Never destroyed, so the locales stay reachable to the end.
    static auto *made = new std::map<std::string, locale_t>;
    std::lock_guard guard(lock);
    if (auto found = made->find(name); found != made->end())
        return found->second;
    locale_t result = nullptr;
    for (const char *suffix : {".UTF-8", ".utf8", ""}) {
        result = newlocale(LC_ALL_MASK, (name + suffix).c_str(), nullptr);
        if (result != nullptr)
            break;
    }
    made->emplace(name, result);
    return result;
}

} // namespace

std::string errorText(int error) {
    if (locale_t where = errorLocale.load(); where != nullptr)
        return strerror_l(error, where);
    const char *text = strerrordesc_np(error);
    return text != nullptr ? text : "Unknown error " + std::to_string(error);
}

void setErrorTextLocale(const std::string &locale) {
    // English needs no catalogue, and a LANGUAGE variable must not turn it into another language.
    bool english = locale.empty() || locale.starts_with("en");
    errorLocale.store(english ? nullptr : madeLocale(locale));
}

double bootClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string parentFolder(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string ownExecutable() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path))
        return {}; // unreadable, or possibly cut short
    std::string text(path, static_cast<std::size_t>(length));
    // An upgrade replaced the file while this program ran: its new copy has the old name.
    constexpr std::string_view deleted = " (deleted)";
    if (text.ends_with(deleted))
        text.resize(text.size() - deleted.size());
    return text;
}

} // namespace caldrix
