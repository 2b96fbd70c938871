/*
 * Each public operation records its own fact first and then asks openIfReady, so whichever arrives
 * last gets the true answer.
 */
#include "core/launch/WindowPresentationRequests.h"

namespace caldrix {

bool WindowPresentationRequests::openIfReady() {
    if (!(launched && actionReady && pending))
        return false;
    pending = false;
    return true;
}

bool WindowPresentationRequests::finishedLaunching(bool showWindow) {
    launched = true;
    // Passing false must not drop a request made earlier.
    pending = pending || showWindow;
    return openIfReady();
}

bool WindowPresentationRequests::registeredWindowAction() {
    actionReady = true;
    return openIfReady();
}

bool WindowPresentationRequests::requestOpen() {
    pending = true;
    return openIfReady();
}

} // namespace caldrix
