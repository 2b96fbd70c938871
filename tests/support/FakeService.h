#pragma once

#include "ChildProcess.h"
#include "FixtureTree.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A web service on 127.0.0.1 for tests: fake_service.py under a test CA made
// by the openssl command, answering from rules the test sets (see the
// script's own description for the reply fields). Killed and reaped with the
// object; it quits by itself when the test process is gone.
class FakeService {
public:
    enum class Transport { tls, plain };

    explicit FakeService(Transport transport = Transport::tls);

    // Replaces the rules: {"/path": [reply, ...]}; written atomically.
    void setRules(const nlohmann::json &rules);
    // "https://127.0.0.1:PORT" (or http), without a trailing "/".
    std::string base() const;
    int port() const { return m_port; }
    // The test CA's certificate (PEM) that signed the service's certificate.
    std::string authorityPath() const { return m_tree.path("ca.pem").string(); }
    // One JSON object per request so far.
    std::vector<nlohmann::json> requests() const;

    // A CA of its own, unrelated to any service: for refusal tests.
    static void makeAuthority(const FixtureTree &tree, const std::string &name);

private:
    FixtureTree m_tree;
    Transport m_transport;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};
