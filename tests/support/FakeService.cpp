/*
 * Runs a Python web service as a child process and talks to it through files in a fixture tree:
 * rules go in through rules.json, and requests come back as JSON lines in requests.log. For TLS,
 * the openssl command first makes an authority and a host certificate signed by it. The child
 * reports its port on its output, and base() builds the address from that.
 */
#include "FakeService.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace {

// Throws with the command's output, so a failed openssl step stops the constructor before the
// service is started.
void run(const std::vector<std::string> &arguments) {
    CommandResult result = runCommand(arguments);
    if (result.status != 0)
        throw std::runtime_error("fake service: " + arguments[0] + " failed: " + result.output);
}

} // namespace

void FakeService::makeAuthority(const FixtureTree &tree, const std::string &name) {
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
         "-subj", "/CN=Caldrix test CA", "-keyout", tree.path(name + "-key.pem").string(), "-out",
         tree.path(name + ".pem").string()});
}

FakeService::FakeService(Transport transport) : m_transport(transport) {
    // Both files exist before the child starts, since their paths are among its arguments.
    setRules(nlohmann::json::object());
    m_tree.write("requests.log", "");
    std::vector<std::string> arguments = {TEST_PYTHON, FAKE_SERVICE_SCRIPT, m_tree.path("rules.json").string(),
                                          m_tree.path("requests.log").string()};
    if (transport == Transport::tls) {
        makeAuthority(m_tree, "ca");
        // Clients check an IP address against the certificate's alternative names, so the common
        // name alone would not do.
        m_tree.write("host.cnf", "subjectAltName=IP:127.0.0.1\n");
        run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
             "/CN=127.0.0.1", "-keyout", m_tree.path("host-key.pem").string(), "-out",
             m_tree.path("host.csr").string()});
        run({"openssl", "x509", "-req", "-in", m_tree.path("host.csr").string(), "-CA", authorityPath(), "-CAkey",
             m_tree.path("ca-key.pem").string(), "-CAcreateserial", "-days", "2", "-extfile",
             m_tree.path("host.cnf").string(), "-out", m_tree.path("host.pem").string()});
        arguments.push_back(m_tree.path("host.pem").string());
        arguments.push_back(m_tree.path("host-key.pem").string());
    }
    m_process = std::make_unique<ChildProcess>(arguments);
    // Blocks until the child prints its first line, the port; a line that is no number makes stoi
    // throw.
    m_port = std::stoi(m_process->readLine());
}

void FakeService::setRules(const nlohmann::json &rules) {
    m_tree.write("rules.json.new", rules.dump());
    // A rename within one folder replaces the target in one step: a reader sees the old rules or
    // the new ones, never half a file.
    std::filesystem::rename(m_tree.path("rules.json.new"), m_tree.path("rules.json"));
}

std::string FakeService::base() const {
    return std::string(m_transport == Transport::tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<nlohmann::json> FakeService::requests() const {
    std::ifstream log(m_tree.path("requests.log"));
    std::vector<nlohmann::json> lines;
    // A last line without its newline is still being written.
    for (std::string line; std::getline(log, line) && !log.eof();)
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    return lines;
}
