#pragma once

namespace caldrix {

// Joins two conditions that arrive in either order, launching finished and
// the open-window action registered: a request to open the main window made
// before both hold waits, and is carried out once as soon as both hold. Each
// operation answers whether the window is to be opened now.
struct WindowPresentationRequests {
    bool launched = false;
    bool actionReady = false;
    bool pending = false; // a request waits

    bool finishedLaunching(bool showWindow);
    bool registeredWindowAction();
    bool requestOpen();

private:
    // Opens when both conditions hold and a request waits; the answer
    // consumes the request.
    bool openIfReady();
};

} // namespace caldrix
