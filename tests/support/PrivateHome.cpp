// Every test process keeps its settings, data and cache in folders of its
// own, removed when it ends: tests switch the language and save window
// state, which neither the person's own settings nor a test running beside
// this one may see. A test program a test starts as its child shares its
// parent's folders; a test that needs other folders sets them itself.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

class PrivateHome {
public:
    PrivateHome() {
        if (std::getenv(marker) != nullptr)
            return;
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "caldrix-test-home-XXXXXX").string();
        if (error || mkdtemp(pattern.data()) == nullptr)
            return;
        m_root = pattern;
        setenv(marker, m_root.c_str(), 1);
        for (auto [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                        std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
            std::filesystem::create_directory(m_root / folder, error);
            setenv(variable, (m_root / folder).c_str(), 1);
        }
    }
    ~PrivateHome() {
        // A forked child that exits runs this too: only the process that made the folders removes them.
        std::error_code error;
        if (!m_root.empty() && getpid() == m_owner)
            std::filesystem::remove_all(m_root, error);
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

private:
    static constexpr const char *marker = "CALDRIX_TEST_HOME";
    std::filesystem::path m_root;
    pid_t m_owner = getpid();
};

const PrivateHome privateHome;

} // namespace
