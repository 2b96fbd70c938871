/*
 * Builds the state and callback bundles that the list rows take, and the search field, so that
 * these widgets need not know the store's parts. The state functions read their values once, at
 * the moment of the call. The action functions return lambdas that hold references and go back to
 * the store's parts each time they run. The search field is tied both ways: edits go out through
 * setSearch, and changes of the search text come back through a subscription.
 */
#include "app/lists/views/StoreLinks.h"

#include "app/components/SearchField.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreNavigation.h"

#include <vector>

namespace caldrix {

namespace {

InspectedLink inspectedGroup(const StoreNavigation &navigation) {
    // The first function compares against the selection at the time it is asked; the second passes
    // on the caller's callback and leaves the returned subscription to the caller.
    return {
        [&navigation](const std::string &id) { return navigation.selectedGroup.get() == id; },
        [&navigation](std::function<void()> changed) { return navigation.selectedGroup.observe(std::move(changed)); }};
}

InspectedLink inspectedService(const StoreNavigation &navigation) {
    return {[&navigation](const std::string &id) { return navigation.selectedService.get() == id; },
            [&navigation](std::function<void()> changed) {
                return navigation.selectedService.observe(std::move(changed));
            }};
}

// The field's subscriptions, as its child: they go with it.
class Following : public QObject {
public:
    using QObject::QObject;
    std::vector<Subscription> subscriptions;
};

} // namespace

ActionGroupRow::State groupRowState(const StoreMonitoring &monitoring, const StopActions &stops,
                                    const ApplicationGroup &group) {
    // These batch requests describe the group as the row shows it. The batch action in
    // groupRowActions asks for them anew on the click, so it does not act on this older list.
    return {monitoring.snapshot.get().logicalCores, stops.batchRequests(group), stops.stopUnavailableReason(group)};
}

ActionGroupRow::Actions groupRowActions(const StoreNavigation &navigation, PageActions &pages, StopActions &stops,
                                        StopSelection *selection) {
    // The quit action dereferences group.application, so it may run only for a group that has one.
    return {[&stops](const ApplicationGroup &group) { stops.quit(*group.application, false); },
            // Against the snapshot of the click.
            [&stops](const ApplicationGroup &group) { stops.prepareBatchStop(stops.batchRequests(group)); },
            [&pages](const ApplicationGroup &group) { pages.inspect(group); }, inspectedGroup(navigation),
            selection != nullptr ? tickLinks(*selection) : TickLinks{}};
}

ActionServiceRow::State serviceRowState(const StoreMonitoring &monitoring, const StopActions &stops,
                                        const Service &service) {
    return {ActionServiceRow::cpu(service, monitoring.snapshot.get()), stops.stopUnavailableReason(service.root)};
}

ActionServiceRow::Actions serviceRowActions(const StoreNavigation &navigation, PageActions &pages, StopActions &stops,
                                            StopSelection &selection) {
    return {[&stops](const Service &service) { stops.prepareStop(service); },
            [&pages](const Service &service) { pages.openServer(service.id()); }, inspectedService(navigation),
            tickLinks(selection)};
}

FindingRow::Actions findingRowActions(PageActions &pages) {
    return {[&pages](const Finding &finding) { pages.inspect(finding); },
            [&pages](const Finding &finding) { pages.ignore(finding); }};
}

SearchField *storeSearchField(StoreNavigation &navigation, std::string placeholder, bool inset, QWidget *parent) {
    auto *field = new SearchField(
        std::move(placeholder), navigation.search.get(),
        [&navigation](const std::string &text) { navigation.setSearch(text); }, inset, parent);
    auto *following = new Following(field);
    // The lambda keeps a plain pointer to the field, which holds because the subscription belongs
    // to the field's own child.
    following->subscriptions.push_back(
        navigation.search.observe([field, &navigation] { field->setText(navigation.search.get()); }));
    field->followFocusRequests(navigation.searchFocusRequest);
    return field;
}

} // namespace caldrix
