#pragma once

// Every sheet and dialog of the program, each opened as the program opens
// it over a store of fakes, for the checks that go through all of them.

#include "FixtureTree.h"
#include "platform/SecretStore.h"

#include <functional>
#include <memory>
#include <ostream>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class CloudStore;

// A sheet as its row opened it: its window, and what the keys did so far in
// the row's words ("open" while nothing happened).
struct OpenSheet {
    QPointer<QWidget> window;
    std::function<std::string()> state;
};
using SheetCheck = std::function<void(OpenSheet &)>;

// One sheet or dialog: how the program opens it (a fresh one for each check,
// put away after it), the text of the button Return presses from the first
// focus (none where Return does nothing) and the state Return and Escape
// leave; the button Return presses with the focus on no button (the named
// default, none where there is none), and the buttons that never answer
// Return: every other push button answers it while it has the focus.
struct SheetCase {
    const char *name;
    std::function<void(const SheetCheck &)> open;
    const char *returnPresses;
    std::string afterReturn;
    std::string afterEscape;
    const char *namedDefault = nullptr;
    std::vector<std::string> refuseReturn = {};
};

inline void PrintTo(const SheetCase &row, std::ostream *out) {
    *out << row.name;
}

// The table of every sheet and dialog, made on first use.
const std::vector<SheetCase> &everySheet();

// A cloud store over a file keychain of its own, signed in or not, that
// never reaches a service.
class CloudAccount {
public:
    explicit CloudAccount(bool signedIn);
    ~CloudAccount();

    CloudStore &store() { return *m_store; }

private:
    FixtureTree m_folder;
    FileSecretStore m_secrets{m_folder.root().string()};
    std::unique_ptr<CloudStore> m_store;
};

} // namespace caldrix
