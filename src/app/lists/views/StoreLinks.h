#pragma once

#include "app/components/ActionRows.h"
#include "app/components/FindingRow.h"

#include <string>

class QWidget;

namespace caldrix {

class PageActions;
class SearchField;
class StopActions;
class StopSelection;
class StoreMonitoring;
class StoreNavigation;

// The shared rows and the search field wired to the store: what they show
// read from its parts, what their buttons do sent to its actions. The store
// and selection must outlive what is wired to them.

// A group's row state against the store's snapshot.
ActionGroupRow::State groupRowState(const StoreMonitoring &monitoring, const StopActions &stops,
                                    const ApplicationGroup &group);
// navigation: which group is inspected. selection: none for rows without a box.
ActionGroupRow::Actions groupRowActions(const StoreNavigation &navigation, PageActions &pages, StopActions &stops,
                                        StopSelection *selection);

ActionServiceRow::State serviceRowState(const StoreMonitoring &monitoring, const StopActions &stops,
                                        const Service &service);
ActionServiceRow::Actions serviceRowActions(const StoreNavigation &navigation, PageActions &pages, StopActions &stops,
                                            StopSelection &selection);

FindingRow::Actions findingRowActions(PageActions &pages);

// The field over the store's search text that follows its search command.
SearchField *storeSearchField(StoreNavigation &navigation, std::string placeholder, bool inset,
                              QWidget *parent = nullptr);

} // namespace caldrix
