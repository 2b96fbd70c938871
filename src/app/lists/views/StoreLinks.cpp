#include "app/lists/views/StoreLinks.h"

#include "app/components/SearchField.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/store/CaldrixStore.h"

#include <vector>

namespace caldrix {

namespace {

InspectedLink inspectedGroup(CaldrixStore &store) {
    return {[&store](const std::string &id) { return store.selectedGroup.get() == id; },
            [&store](std::function<void()> changed) { return store.selectedGroup.observe(std::move(changed)); }};
}

InspectedLink inspectedService(CaldrixStore &store) {
    return {[&store](const std::string &id) { return store.selectedService.get() == id; },
            [&store](std::function<void()> changed) { return store.selectedService.observe(std::move(changed)); }};
}

// The field's subscriptions, as its child: they go with it.
class Following : public QObject {
public:
    using QObject::QObject;
    std::vector<Subscription> subscriptions;
};

} // namespace

ActionGroupRow::State groupRowState(const CaldrixStore &store, const ApplicationGroup &group) {
    return {store.snapshot.get().logicalCores, store.batchRequests(group), store.stopUnavailableReason(group)};
}

ActionGroupRow::Actions groupRowActions(CaldrixStore &store, StopSelection *selection) {
    return {[&store](const ApplicationGroup &group) { store.quit(*group.application, false); },
            // Against the snapshot of the click.
            [&store](const ApplicationGroup &group) { store.prepareBatchStop(store.batchRequests(group)); },
            [&store](const ApplicationGroup &group) { store.inspect(group); },
            inspectedGroup(store),
            selection != nullptr ? tickLinks(*selection) : TickLinks{}};
}

ActionServiceRow::State serviceRowState(const CaldrixStore &store, const Service &service) {
    return {ActionServiceRow::cpu(service, store.snapshot.get()), store.stopUnavailableReason(service.root)};
}

ActionServiceRow::Actions serviceRowActions(CaldrixStore &store, StopSelection &selection) {
    return {[&store](const Service &service) { store.prepareStop(service); },
            [&store](const Service &service) {
                store.setSelectedGroup(std::nullopt);
                store.setSelectedService(service.id());
                if (store.openMain.get())
                    store.openMain.get()();
            },
            inspectedService(store), tickLinks(selection)};
}

FindingRow::Actions findingRowActions(CaldrixStore &store) {
    return {[&store](const Finding &finding) { store.inspect(finding); },
            [&store](const Finding &finding) { store.ignore(finding); }};
}

SearchField *storeSearchField(CaldrixStore &store, std::string placeholder, bool inset, QWidget *parent) {
    auto *field = new SearchField(
        std::move(placeholder), store.search.get(), [&store](const std::string &text) { store.setSearch(text); },
        inset, parent);
    auto *following = new Following(field);
    following->subscriptions.push_back(store.search.observe([field, &store] { field->setText(store.search.get()); }));
    following->subscriptions.push_back(store.searchFocusRequest.observe(
        [field, &store] { field->requestFocus(store.searchFocusRequest.get() >= 1); }));
    field->requestFocus(store.searchFocusRequest.get() >= 1);
    return field;
}

} // namespace caldrix
