// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppState;
class Journey;

// The update banner, the update dialog's stages, the About page and what's new. The offer is put
// in place by hand over a local profile; the package comes from the test server.
namespace update_scenes {

// Before the window opens: the last version seen was 0.6.1, so what's new lists four releases.
void seenOlderVersion(AppState &previous);

bool banner(Journey &journey);
bool dialogReady(Journey &journey);
bool dialogDownloading(Journey &journey);
bool dialogFailed(Journey &journey);
bool dialogInstalling(Journey &journey);
bool about(Journey &journey);
bool aboutOnline(Journey &journey);
bool whatsNew(Journey &journey);

} // namespace update_scenes
