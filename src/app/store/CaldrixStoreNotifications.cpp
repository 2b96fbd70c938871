// The store's desktop notifications: high CPU, thermal pressure and fans at
// takeoff, for fresh complete snapshots, once per key every 30 minutes.
#include "app/components/OutsideText.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"

#include <cmath>

namespace caldrix {

namespace {

constexpr double freshness = 15;     // seconds: older snapshots post nothing
constexpr double repeatLimit = 1800; // seconds between two posts of one key

struct Candidate {
    std::string key;
    std::string title;
    std::string body;
    bool names = false; // composed with outside names (a finding's)
};

std::vector<Candidate> candidates(const MonitorSnapshot &snapshot) {
    std::vector<Candidate> list;
    for (const Finding &finding : snapshot.findings)
        if (finding.kind == FindingKind::highCPU)
            list.push_back({finding.id, finding.title, finding.explanation, true});
    if (snapshot.thermal == Thermal::serious || snapshot.thermal == Thermal::critical)
        list.push_back({"thermal", "Your computer could use a breather",
                        std::string("The system reports ") +
                            (snapshot.thermal == Thermal::critical ? "critical" : "serious") + " thermal pressure."});
    if (snapshot.fans.availability == FanAvailability::available && snapshot.fans.level == FanLevel::takeoff)
        list.push_back({"fans", "Cabin crew, prepare for localhost.", "Open Caldrix to see current activity."});
    return list;
}

QDateTime toQt(Date date) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(date.unixSeconds() * 1000.0), Qt::UTC);
}

Date fromQt(const QDateTime &date) {
    return Date::fromUnix(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

void CaldrixStore::notifyIfNeeded(const MonitorSnapshot &snapshot) {
    if (snapshot.error || snapshot.processes.empty() || !(Date::now() - snapshot.date < freshness))
        return;
    for (const Candidate &candidate : candidates(snapshot)) {
        Date now = Date::now();
        QString key = QString::fromStdString(candidate.key);
        auto last = m_notificationDates.find(key);
        // A last post dated after now (clock set back) counts as none.
        if (last != m_notificationDates.end()) {
            double age = now - fromQt(last->second);
            if (age >= 0 && age <= repeatLimit)
                continue;
        }
        std::erase_if(m_notificationDates, [&](const auto &entry) {
            double age = now - fromQt(entry.second);
            return !(age < repeatLimit);
        });
        m_notificationDates[key] = toQt(Date::now());
        m_defaults.setDateMap("notificationDates", m_notificationDates);
        // Made on first use: a store that never posts opens no bus connection.
        if (!m_services.poster)
            m_services.poster = std::make_shared<DBusNotificationPoster>();
        AppLocalization &text = localization();
        auto shown = [&](const std::string &english) {
            return QString::fromStdString(candidate.names ? composedWithNames(english, text.language())
                                                          : text.text(std::string_view(english)));
        };
        m_services.poster->post(key, shown(candidate.title), shown(candidate.body));
    }
}

} // namespace caldrix
