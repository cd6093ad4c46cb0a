// Sound clips by name. A front-end synthesises the game's sounds and
// registers them (with samples); headless runs register clips with only a
// length, which is all an audio source needs to know when it ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AudioClip {
  std::string name;
  float length = 0;        // seconds
  int frequency = 44100;   // samples per second per channel
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1; may be empty
};

class AudioClips {
 public:
  // Adds or replaces a clip. A clip with no name, or a length that is
  // negative or not a number, is refused with a log line (null).
  static std::shared_ptr<const AudioClip> Register(AudioClip clip);
  // With samples only: the length follows from their count.
  static std::shared_ptr<const AudioClip> FromSamples(std::string name, std::vector<float> samples,
                                                      int frequency = 44100, int channels = 1);
  // Null with a log line when no clip has the name.
  static std::shared_ptr<const AudioClip> Find(std::string_view name);
  static void Clear();
};

}  // namespace engine
