// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppState;
class Journey;

// The privacy, devices, advanced and data pages of the settings, of a local profile (with a
// PIN set) and of an online account (with a cloud password and a second device).
namespace security_scenes {

// The demo profiles, the first one entered at start-up.
void seedLocal(Journey &journey, AppState &previous);
bool localPrivacy(Journey &journey);
bool localAdvanced(Journey &journey);
bool localData(Journey &journey);
bool onlinePrivacy(Journey &journey);
bool onlineDevices(Journey &journey);
bool onlineAdvanced(Journey &journey);
bool onlineData(Journey &journey);

} // namespace security_scenes
