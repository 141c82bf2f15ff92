#pragma once
// The key that obscures a saved connector password. It lives in the user's settings
// ("ConnectorKey" under AppPaths), drawn at random the first time a password is saved, so
// no key is built into the program and a pod copied elsewhere does not carry it.

#include <string>

#include "engine/objects/ConnectorVorlet.h"

// The key, made and stored when there is none yet; empty when the settings cannot hold it
// (then no password is saved).
std::string ConnectorPasswordKey();

// The key when one is stored, without making one: for reading a saved password.
std::string ExistingConnectorPasswordKey();

// What SetSettings is told: save only when asked, with the settings' key.
Vorlet::ConnectorPasswordPolicy ConnectorPasswordPolicyFor(bool preservePassword);
