#pragma once

namespace tilio {

// Names of the in-process notifications posted on NotificationCenter::defaultCenter().
struct TilioNotificationName {
    // A writer other than the store replaced the layout file; the store reloads it.
    static constexpr const char* pagesDidChangeExternally = "Tilio.pagesDidChangeExternally";
    // Escape in the panel while no text field is editing.
    static constexpr const char* panelEscapeRequested = "TilioPanelEscapeRequested";
};

}  // namespace tilio
