// The speaker on Windows: zanfly.exe has no sound device yet, so a run is silent and says so
// once, after its end.
#include "host/audio/audio_sink.hpp"

namespace zanfly {

std::unique_ptr<AudioSink> openSpeakerSink(SpeakerTimeline&, std::function<MachineTime()>,
                                           const std::function<void(std::string_view)>& notice,
                                           float) {
  notice("zanfly.exe plays no sound yet: the run is silent");
  return std::make_unique<NullAudioSink>();
}

}  // namespace zanfly
