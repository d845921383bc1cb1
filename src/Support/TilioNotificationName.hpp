#pragma once

namespace tilio {

// Names of the in-process notifications posted on NotificationCenter::defaultCenter().
struct TilioNotificationName {
    // A writer other than the store replaced the layout file; the store reloads it.
    static constexpr const char* pagesDidChangeExternally = "Tilio.pagesDidChangeExternally";
    // Escape in the panel while no text field is editing.
    static constexpr const char* panelEscapeRequested = "TilioPanelEscapeRequested";
    // An open or save panel or an alert is about to open; the panel is gone before it returns.
    static constexpr const char* hideLaunchPanelForModalPresentation = "TilioHideLaunchPanelForModalPresentation";
    // An update check is about to show its window; the panel hides.
    static constexpr const char* hideLaunchPanelForUpdateCheck = "TilioHideLaunchPanelForUpdateCheck";
    // Posted by the application layer each time the program becomes the active one.
    static constexpr const char* applicationDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
};

}  // namespace tilio
