// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppState;
class Journey;

// The voice and round note scenes: notes in a chat (idle, playing, broken), the record button
// in both modes, the recording bar held and locked, and the round recorder.
namespace note_scenes {

// A chat of Алиса with Борис holding two voice notes, a round note and a broken round note.
void seed(Journey &journey, AppState &previous);
bool openChat(Journey &journey);
bool playVoice(Journey &journey);
bool playRound(Journey &journey);
bool videoMode(Journey &journey);
bool recordingSliding(Journey &journey);
bool recordingLocked(Journey &journey);
bool recorderReady(Journey &journey);
bool recorderRecording(Journey &journey);
bool recorderError(Journey &journey);

} // namespace note_scenes
