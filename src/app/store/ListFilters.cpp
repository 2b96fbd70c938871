#include "app/store/ListFilters.h"

#include "core/base/NaturalOrder.h"
#include "core/base/UnicodeText.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace caldrix {

// Collators are costly to make and the list redraws often: one per locale.
const NaturalOrder &naturalOrder(std::string_view locale) {
    static std::map<std::string, std::unique_ptr<NaturalOrder>, std::less<>> orders;
    auto found = orders.find(locale);
    if (found == orders.end())
        found = orders.emplace(std::string(locale), std::make_unique<NaturalOrder>(locale)).first;
    return *found->second;
}

// Folding splits some letters into a base and a combining mark ("ǰ" is "j"
// and a caron): a match that stops right before a mark matched only the
// base, and accents count.
bool containsFolded(const std::string &text, const std::string &needle) {
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        std::size_t end = at + needle.size();
        if (end == text.size())
            return true;
        UChar32 next = 0;
        int32_t offset = static_cast<int32_t>(end);
        U8_NEXT(text.data(), offset, static_cast<int32_t>(text.size()), next);
        if (u_getCombiningClass(next) == 0)
            return true;
    }
    return false;
}

namespace {

bool pagePasses(Page page, const ApplicationGroup &group) {
    if (page == Page::projects)
        return group.kind == GroupKind::project;
    if (page == Page::apps)
        return group.kind != GroupKind::project;
    return true;
}

bool agentPasses(const std::string &agentFilter, const ApplicationGroup &group) {
    if (agentFilter == "All agents")
        return true;
    std::vector<std::string> agents = group.agents();
    return std::find(agents.begin(), agents.end(), agentFilter) != agents.end();
}

// Equal figures keep one order from pass to pass: by name, then id (UTF-8
// byte order is scalar order).
bool tieLess(const ApplicationGroup &a, const ApplicationGroup &b) {
    if (a.name != b.name)
        return unicode::scalarLess(a.name, b.name);
    return unicode::scalarLess(a.id, b.id);
}

// Stable sort of kept groups by a key made once per group.
template <class Key, class MakeKey, class Less>
void sortByKey(std::vector<GroupRef> &groups, MakeKey makeKey, Less less) {
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        keys.emplace_back(makeKey(groups[i].get()), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) { return less(a.first, b.first); });
    std::vector<GroupRef> sorted;
    sorted.reserve(groups.size());
    for (const auto &entry : keys)
        sorted.push_back(groups[entry.second]);
    groups = std::move(sorted);
}

// Largest figure first, a figure (even 0) before none, equal figures by the
// tie rule. Many rows share a figure (every "0.0%"), so the names' composed
// forms, which the tie rule compares first, are made once per group, and
// only positions move while sorting.
template <class Figure> void sortByFigure(std::vector<GroupRef> &groups, Figure figureOf) {
    struct FigureKey {
        std::optional<double> figure;
        std::string composedName;
    };
    std::vector<FigureKey> keys;
    keys.reserve(groups.size());
    for (const ApplicationGroup &group : groups)
        keys.push_back({figureOf(group), unicode::normalized(group.name)});
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const FigureKey &a = keys[left], &b = keys[right];
        if (a.figure.has_value() != b.figure.has_value())
            return a.figure.has_value();
        if (a.figure && *a.figure != *b.figure)
            return *a.figure > *b.figure;
        // The tie rule: names in scalarLess's order (composed, then bytes), then ids.
        if (int names = a.composedName.compare(b.composedName); names != 0)
            return names < 0;
        const ApplicationGroup &first = groups[left], &second = groups[right];
        if (first.name != second.name)
            return first.name < second.name;
        return unicode::scalarLess(first.id, second.id);
    });
    std::vector<GroupRef> sorted;
    sorted.reserve(groups.size());
    for (std::size_t index : order)
        sorted.push_back(groups[index]);
    groups = std::move(sorted);
}

// As a group's row shows its CPU: of the whole machine, rounded as read.
void sortByShownCPU(std::vector<GroupRef> &groups, int cores) {
    sortByFigure(groups, [cores](const ApplicationGroup &group) {
        std::optional<double> share = group.cpu();
        if (share)
            *share /= cores < 2 ? 1 : cores;
        return Display::shownCPU(share);
    });
}

} // namespace

std::vector<GroupRef> rankedByShownCPU(const std::vector<ApplicationGroup> &groups, int cores) {
    std::vector<GroupRef> ranked(groups.begin(), groups.end());
    sortByShownCPU(ranked, cores);
    return ranked;
}

std::vector<GroupRef> filterGroups(const std::vector<ApplicationGroup> &groups, Page page, const std::string &search,
                                   const std::string &agentFilter, SortOrder sort, std::string_view locale, int cores) {
    std::string needle = search.empty() ? std::string() : unicode::caseFolded(search);
    std::vector<GroupRef> kept;
    for (const ApplicationGroup &group : groups) {
        if (!pagePasses(page, group))
            continue;
        if (!needle.empty() && !containsFolded(unicode::caseFolded(group.name + " " + group.subtitle), needle))
            continue;
        if (!agentPasses(agentFilter, group))
            continue;
        kept.emplace_back(group);
    }

    switch (sort) {
    // By the figures as the rows show them, so rows whose figures read the
    // same keep one order while the raw values beneath them trade places.
    case SortOrder::cpu:
        sortByShownCPU(kept, cores);
        break;
    case SortOrder::memory:
        sortByFigure(kept, [](const ApplicationGroup &group) { return Display::shownMemory(group.memory()); });
        break;
    case SortOrder::name: {
        const NaturalOrder &order = naturalOrder(locale);
        using NameKey = std::pair<std::string, const ApplicationGroup *>;
        sortByKey<NameKey>(
            kept, [&](const ApplicationGroup &group) { return NameKey(order.key(group.name), &group); },
            [](const NameKey &a, const NameKey &b) {
                if (a.first != b.first)
                    return a.first < b.first;
                return tieLess(*a.second, *b.second); // names that collate alike
            });
        break;
    }
    }
    return kept;
}

std::string serviceSearchText(const Service &service) {
    std::string text = service.name() + " " + (service.project() ? service.project()->name : std::string()) + " ";
    std::vector<int> ports = service.ports();
    for (std::size_t i = 0; i < ports.size(); ++i)
        text += (i == 0 ? "" : " ") + std::to_string(ports[i]);
    return text;
}

std::vector<ServiceRef> filterServices(const std::vector<Service> &services, const std::string &search, SortOrder sort,
                                       std::string_view locale, int cores) {
    std::string needle = search.empty() ? std::string() : unicode::caseFolded(search);
    // A key per kept server, made once: the figure as its row shows it or
    // the name's collation key; the name and then the id break ties.
    struct Keyed {
        const Service *service;
        std::optional<double> figure;
        std::string name;
        std::string label;
        std::string id;
    };
    const NaturalOrder *order = sort == SortOrder::name ? &naturalOrder(locale) : nullptr;
    std::vector<Keyed> kept;
    for (const Service &service : services) {
        if (!needle.empty() && !containsFolded(unicode::caseFolded(serviceSearchText(service)), needle))
            continue;
        Keyed keyed{&service, std::nullopt, {}, service.name(), service.id()};
        if (sort == SortOrder::cpu)
            keyed.figure = Display::shownCPU(MonitorSnapshot::normalized(service.cpu(), cores));
        else if (sort == SortOrder::memory)
            keyed.figure = Display::shownMemory(service.memory());
        else
            keyed.name = order->key(service.name());
        kept.push_back(std::move(keyed));
    }
    // Ids are unique in a snapshot, so this order is total.
    std::sort(kept.begin(), kept.end(), [](const Keyed &a, const Keyed &b) {
        if (a.figure.value_or(-1) != b.figure.value_or(-1))
            return a.figure.value_or(-1) > b.figure.value_or(-1); // a figure, even 0, before none
        if (a.name != b.name)
            return a.name < b.name;
        if (a.label != b.label)
            return unicode::scalarLess(a.label, b.label);
        return unicode::scalarLess(a.id, b.id);
    });
    std::vector<ServiceRef> sorted;
    sorted.reserve(kept.size());
    for (const Keyed &keyed : kept)
        sorted.emplace_back(*keyed.service);
    return sorted;
}

} // namespace caldrix
