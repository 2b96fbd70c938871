// The usage-statistics choice and its schedule: the consent message after
// every change of the switch, and while sharing is on one usage report a day
// or after an update. Both messages fail silently; the schedule tries again.

#include "app/cloud/ServiceClient.h"
#include "app/cloud/ServicePost.h"
#include "BuildInfo.h"
#include "core/base/SystemText.h"
#include "core/base/WallClock.h"
#include "platform/HttpsRequest.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace caldrix {

namespace {

bool held(const std::weak_ptr<bool> &alive) {
    auto owner = alive.lock();
    return owner && *owner;
}

} // namespace

void ServiceClient::setUsageServices(UsageServices services) {
    if (!services.monotonic)
        services.monotonic = bootClockSeconds;
    if (!services.wall)
        services.wall = [] { return WallClock::now().unixSeconds(); };
    if (!services.after)
        services.after = [](double seconds, std::function<void()> next) {
            // Qt's timers run on the monotonic clock.
            if (QCoreApplication::instance() != nullptr)
                QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), std::move(next));
        };
    if (!services.version)
        services.version = std::string(BuildInfo::version);
    if (!services.build)
        services.build = std::string(BuildInfo::build);
    m_usage = std::move(services);
}

bool ServiceClient::setTelemetry(bool enabled) {
    // Without a service the choice could never be delivered: no identity
    // is made or stored for it.
    if (!serviceAvailable())
        return false;
    // The choice is stored with the identity, so one is made first.
    if (!m_record) {
        try {
            identity();
        } catch (const std::exception &) {
            return false;
        }
    }
    m_telemetry = enabled;
    m_record->telemetry = enabled;
    setPending(true);
    saveRecord();
    sendConsent({});
    return true;
}

void ServiceClient::setPending(bool pending) {
    m_record->consentPending = pending;
    m_consentPending = pending;
}

// A failed save keeps the record in memory as it is: an opt-out must not
// turn back into sharing at the next launch, so the schedule saves again.
void ServiceClient::saveRecord() {
    try {
        m_store.write(identityService(), identityAccount, m_record->encode());
        m_unsaved = false;
    } catch (const std::exception &) {
        m_unsaved = true;
    }
}

void ServiceClient::startUsage() {
    if (m_usageStarted)
        return;
    m_usageStarted = true;
    usagePass();
}

void ServiceClient::usagePass() {
    std::weak_ptr<bool> alive = m_alive;
    auto next = [this, alive] {
        if (held(alive))
            m_usage.after(usagePassInterval, [this, alive] {
                if (held(alive))
                    usagePass();
            });
    };
    if (m_record && unsaved.get())
        saveRecord();
    double now = m_usage.monotonic();
    if (!m_record || (m_lastAttempt && now - *m_lastAttempt <= usageAttemptSpacing)) {
        next();
        return;
    }
    m_lastAttempt = now;
    usageAttempt(next);
}

// The consent first when one is pending; a report only once none is.
void ServiceClient::usageAttempt(std::function<void()> done) {
    std::weak_ptr<bool> alive = m_alive;
    auto report = [this, alive, done](bool) {
        if (!held(alive))
            return;
        if (m_record && telemetry.get() && !m_record->consentPending && reportDue())
            sendReport([done](bool) { done(); });
        else
            done();
    };
    if (m_record->consentPending)
        sendConsent(report);
    else
        report(true);
}

// A wall clock set back makes a report due, so a clock change cannot
// silence reporting for days.
bool ServiceClient::reportDue() const {
    double since = m_usage.wall() - m_record->lastTelemetry;
    return since > usageReportInterval || since < 0 || m_record->reportedBuild != *m_usage.build;
}

void ServiceClient::sendConsent(std::function<void(bool)> done) {
    bool carried = telemetry.get();
    postUsage("consent", {{"consent", carried}}, [this, carried, done](bool accepted) {
        if (accepted && m_record) {
            // An older choice accepted after a newer one may now be what the
            // service holds: the current one is sent again.
            setPending(carried != telemetry.get());
            saveRecord();
        }
        if (done)
            done(accepted);
    });
}

void ServiceClient::sendReport(std::function<void(bool)> done) {
    postUsage("telemetry", {{"version", *m_usage.version}, {"build", *m_usage.build}}, [this, done](bool accepted) {
        if (accepted && m_record) {
            m_record->lastTelemetry = m_usage.wall();
            m_record->reportedBuild = *m_usage.build;
            saveRecord();
        }
        done(accepted);
    });
}

// Posts a signed message to "api/usage/OPERATION"; done gets whether the
// service answered 200, later on the main thread, while the client lives.
void ServiceClient::postUsage(std::string_view operation, const nlohmann::json &values,
                              std::function<void(bool)> done) {
    std::optional<Prepared> prepared;
    try {
        std::string url = serviceURL("api/usage/" + std::string(operation));
        prepared.emplace(post(
            std::move(url), CloudEnvelope::make(*m_record, operation, values, CloudEnvelope::Platform::omitted).body));
    } catch (const std::exception &) {
        done(false);
        return;
    }
    HttpsRequest::Options &options = prepared->options;
    options.idleTimeout = m_usage.timeout;
    options.totalTimeout = m_usage.timeout;
    options.bodyCap = usageReplyCap;
    // Judged at the head: the reply's body means nothing here.
    options.onHead = [](const HttpsRequest::Head &head) { return head.status == 200; };
    prepared->request.start(prepared->url, std::move(options), m_alive, [done](HttpsRequest::Outcome outcome) {
        auto *result = std::get_if<HttpsRequest::Result>(&outcome);
        done(result != nullptr && result->status == 200);
    });
}

} // namespace caldrix
