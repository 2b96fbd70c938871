#pragma once

#include "app/components/ActionRows.h"
#include "app/components/FindingRow.h"

#include <string>

class QWidget;

namespace caldrix {

class CaldrixStore;
class SearchField;
class StopSelection;

// The shared rows and the search field wired to the store: what they show
// read from it, what their buttons do sent to it. Store and selection must
// outlive what is wired to them.

// A group's row state against the store's snapshot.
ActionGroupRow::State groupRowState(const CaldrixStore &store, const ApplicationGroup &group);
// selection: none for rows without a box.
ActionGroupRow::Actions groupRowActions(CaldrixStore &store, StopSelection *selection);

ActionServiceRow::State serviceRowState(const CaldrixStore &store, const Service &service);
ActionServiceRow::Actions serviceRowActions(CaldrixStore &store, StopSelection &selection);

FindingRow::Actions findingRowActions(CaldrixStore &store);

// The field over the store's search text that follows its search command.
SearchField *storeSearchField(CaldrixStore &store, std::string placeholder, bool inset, QWidget *parent = nullptr);

} // namespace caldrix
