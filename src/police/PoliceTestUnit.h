#pragma once
#include <optional>
#include <string>

// What the main window's test command of the police kind shows in its
// message box: the guest document of the installed driver's current guest.
// Nothing (nullopt) when no driver is installed or the driver has no guest;
// the window then shows no box. Raises what GuestToXml raises, for the
// window's error box.
std::optional<std::string> PoliceTestText();
