/*
 * Takes the installed driver's current guest and renders it with GuestToXml, stopping at whichever
 * of the two is missing.
 */
#include "police/PoliceTestUnit.h"

#include "police/BasePoliceUnit.h"
#include "shell/InterfaceUnit.h"

std::optional<std::string> PoliceTestText() {
  TBasePolice* driver = PoliceDriver;
  if (!driver) return std::nullopt;
  const TPoliceGuest* guest = driver->GetGuest();
  if (!guest) return std::nullopt;
  return GuestToXml(*guest);
}
