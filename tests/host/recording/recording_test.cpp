// The recording on virtual time: its queue never holds more frames than its limit over many
// minutes, its files are the same bytes whatever the number of encoder threads, its indexed
// PNGs decode to the adapter's own picture in every kind of mode at the depth the mode needs,
// the same pictures numbered in the CGA colours (as a GIF shows them) keep their colours, and
// its folder holds one run.
#include "host/recording/recording.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_script/scripted_keys.hpp"
#include "host/recording/png_writer.hpp"
#include "host/recording/private/indexed_picture.hpp"
#include "machine/cga_look.hpp"
#include "machine/machine_clock.hpp"

#include "support/files.hpp"
#include "support/recorded_run.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("zanfly-recording-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

using zanfly::testing::readTree;

using zanfly::testing::RecordedRun;

// A screen that changes every `period` display refreshes (a dot moves in mode 6) while a tone
// sounds now and then, recorded for `length` of machine time.
RecordedRun recordMovingDot(const RecordingOptions& options, MachineTime length, int period = 1) {
  return testing::recordRun(
      options, length,
      [period](CgaAdapter& adapter, SpeakerTimeline& speaker, MachineTime due, int n) {
        if (n % period == 0) {
          CgaAdapter::Edit edit(adapter);
          edit.setPixel(n % 640, (n / 640) % 200, 1);
        }
        if (n % 30 == 0) {
          speaker.soundDivisor(due, static_cast<std::uint16_t>(1000 + n % 2000));
        } else if (n % 30 == 10) {
          speaker.silence(due);
        }
      });
}

TEST(Recording, TheQueueNeverHoldsMoreThanItsLimitOverMinutesOfMachineTime) {
  const fs::path dir = scratchDir("bounded");
  RecordingOptions options;
  options.dir = dir;
  options.queue_limit = 3;
  options.encoder_threads = 2;
  const MachineTime minutes = 5 * 60 * kTimerInputHz;
  const RecordedRun run = recordMovingDot(options, minutes, 8);
  EXPECT_LE(run.most_queued, 3U);
  EXPECT_EQ(run.most_queued, 3U) << "the queue was never full: the test did not press it";
  EXPECT_GE(run.frames, minutes / kDisplayRefreshCounts / 8);
  EXPECT_EQ(run.frames, static_cast<std::uint64_t>(std::distance(
                            fs::directory_iterator(dir / "frames"), fs::directory_iterator{})));
  fs::remove_all(dir);
}

TEST(Recording, TheFilesAreTheSameBytesWithOneEncoderThreadOrSeveral) {
  std::map<std::string, std::string> trees[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path dir = scratchDir("threads" + std::to_string(i));
    RecordingOptions options;
    options.dir = dir;
    options.encoder_threads = i == 0 ? 1 : 4;
    recordMovingDot(options, 20 * kTimerInputHz, 3);
    trees[i] = readTree(dir);
    fs::remove_all(dir);
  }
  EXPECT_GT(trees[0].size(), 350U);
  EXPECT_TRUE(trees[0] == trees[1]) << "one thread and four wrote different files";
}

// Looking only where something may have changed (as under real time) gives the same files as
// a look at every refresh, with the picture changing at every refresh, every third, and less
// often than the sound and the video must go out; and it looks about once per frame, not 60
// times a second.
TEST(Recording, LookingOnlyAtChangesWritesTheSameFilesAsLookingAtEveryRefresh) {
  struct Case {
    int period;
    bool video;
    MachineTime length;
  };
  const Case cases[] = {{1, false, 5 * kTimerInputHz},
                        {3, true, 8 * kTimerInputHz},
                        {150, false, 20 * kTimerInputHz},
                        {150, true, 20 * kTimerInputHz}};
  for (const Case& c : cases) {
    SCOPED_TRACE("every " + std::to_string(c.period) + " refreshes" + (c.video ? ", GIF" : ""));
    std::map<std::string, std::string> trees[2];
    RecordedRun runs[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path dir = scratchDir("changes" + std::to_string(i));
      RecordingOptions options;
      options.dir = dir / "recording";
      if (c.video) {
        options.video = dir / "video.gif";
      }
      options.looks_at_changes = i == 1;
      runs[i] = recordMovingDot(options, c.length, c.period);
      trees[i] = readTree(dir);
      fs::remove_all(dir);
    }
    EXPECT_GT(runs[0].frames,
              c.length / kDisplayRefreshCounts / static_cast<MachineTime>(c.period));
    EXPECT_TRUE(trees[0] == trees[1]) << "looking only at changes wrote different files";
    EXPECT_EQ(runs[0].looks, c.length / kDisplayRefreshCounts + 1);
    if (c.period > 1) {
      // One look per frame, one a second for the sound or the video, a few more where a
      // look found the speaker changing.
      EXPECT_LE(runs[1].looks, runs[1].frames + 3 * c.length / kTimerInputHz);
      EXPECT_LT(runs[1].looks, runs[0].looks / 2);
    }
  }
}

// Screens of every kind of mode, with colours that test the palette.
struct ModeCase {
  const char* what;
  AdapterKind kind;
  std::uint16_t mode;
  int bit_depth;
};

const ModeCase kModeCases[] = {
    {"640x200 two colours", AdapterKind::Color, 6, 1},
    {"320x200 palette 0, dim, blue background", AdapterKind::Color, 4, 2},
    {"320x200 mode 5", AdapterKind::Color, 5, 2},
    {"40-column text", AdapterKind::Color, 1, 4},
    {"80-column text", AdapterKind::Color, 3, 4},
    {"mono text", AdapterKind::Monochrome, 7, 4},
};

void paint(CgaAdapter& adapter, std::uint16_t mode) {
  if (mode == 4 || mode == 5) {
    adapter.setBackgroundColor(1);
    adapter.setPalette(0);
    adapter.setIntensity(false);
  }
  CgaAdapter::Edit edit(adapter);
  if (edit.info().graphics) {
    for (int y = 0; y < edit.info().pixel_height; ++y) {
      for (int x = 0; x < edit.info().pixel_width; ++x) {
        edit.setPixel(x, y, static_cast<std::uint8_t>((x / 7 + y / 5) & 3));
      }
    }
    return;
  }
  for (int i = 0; i < edit.info().rows * edit.info().columns; ++i) {
    edit.setCell(i / edit.info().columns, i % edit.info().columns,
                 TextCell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i)});
  }
}

TEST(Recording, IndexedFramesDecodeToTheAdaptersPictureAtTheirModesDepth) {
  const fs::path dir = scratchDir("modes");
  fs::create_directories(dir);
  for (const ModeCase& c : kModeCases) {
    CgaAdapter adapter(c.kind, c.mode);
    paint(adapter, c.mode);
    const AdapterSnapshot snapshot = adapter.snapshot();
    std::vector<std::uint8_t> png;
    encodeIndexedPng(recording::indexedPicture(snapshot), png);
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(png[24], c.bit_depth) << c.what;  // IHDR bit depth
    EXPECT_EQ(png[25], 3) << c.what;            // palette colour
    const fs::path path = dir / "frame.png";
    writeFileBytes(path, png);
    EXPECT_EQ(readPng(path), rgbImage(snapshot.picture())) << c.what;
  }
  fs::remove_all(dir);
}

TEST(Recording, CgaNumberingGivesEveryModesPictureItsColoursUnderTheOneCgaPalette) {
  std::vector<std::uint32_t> cga;
  for (int c = 0; c < 16; ++c) {
    cga.push_back(cgaColorRgb(c));
  }
  for (const ModeCase& c : kModeCases) {
    CgaAdapter adapter(c.kind, c.mode);
    paint(adapter, c.mode);
    const IndexedImage own = recording::indexedPicture(adapter.snapshot());
    const IndexedImage numbered = recording::cgaNumbered(own);
    EXPECT_EQ(numbered.palette, cga) << c.what;
    ASSERT_EQ(numbered.indices.size(), own.indices.size()) << c.what;
    for (std::size_t i = 0; i < own.indices.size(); ++i) {
      ASSERT_EQ(numbered.palette[numbered.indices[i]], own.palette[own.indices[i]])
          << c.what << ", pixel " << i;
    }
  }
  // A colour no CGA shows, used by a pixel, is refused; in an entry no pixel uses it is not.
  const IndexedImage foreign{2, 1, {0x000000, 0x123456}, {0, 1}};
  EXPECT_THROW(recording::cgaNumbered(foreign), std::runtime_error);
  const IndexedImage unused{2, 1, {0x000000, 0x123456}, {0, 0}};
  EXPECT_NO_THROW(recording::cgaNumbered(unused));
}

// Bytes this process has written so far (all its threads), or nothing where the kernel does not
// tell.
std::optional<std::uint64_t> bytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  while (io >> field >> value) {
    if (field == "wchar:") {
      return value;
    }
  }
  return std::nullopt;
}

// keys.txt is there, empty, from the recording's start (a run ended by a signal before any key
// leaves it), and grows by one line a key: what is written stays in proportion to the keys, and
// each line gives its key's machine time back exactly.
TEST(Recording, KeysTxtIsThereFromTheStartAndGrowsByOneLineAKey) {
  const fs::path dir = scratchDir("keys");
  VirtualClock clock;
  CgaAdapter adapter;
  SpeakerTimeline speaker;
  RecordingOptions options;
  options.dir = dir;
  Recording recording(options, adapter, speaker, clock);
  ASSERT_TRUE(fs::exists(dir / "keys.txt"));
  EXPECT_EQ(testing::readFile(dir / "keys.txt"), "");

  constexpr int kKeys = 3000;
  const auto before = bytesWritten();
  std::vector<MachineTime> times;
  for (int k = 0; k < kKeys; ++k) {
    clock.waitUntil(clock.now() + 12'345 + static_cast<MachineTime>(k % 7));
    times.push_back(clock.now());
    recording.keyTyped(PcKey{k % 2 == 0 ? std::uint8_t{'a'} : std::uint8_t{13},
                             k % 2 == 0 ? std::uint8_t{0x1E} : std::uint8_t{0x1C}});
  }
  const auto after = bytesWritten();
  const std::string keys = testing::readFile(dir / "keys.txt");
  const auto logged = parseKeyScriptFile(keys);
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), kKeys);
  for (int k = 0; k < kKeys; ++k) {
    ASSERT_EQ(logged[static_cast<std::size_t>(k)].at, times[static_cast<std::size_t>(k)]) << k;
  }
  if (before && after) {
    // Rewriting the whole file on each key would write some 1,500 times as much.
    EXPECT_LT(*after - *before, 2 * keys.size());
  }
  recording.finish(clock.now());
  EXPECT_EQ(testing::readFile(dir / "keys.txt"), keys);
  fs::remove_all(dir);
}

TEST(RecordingFolder, AFolderHoldingARecordingIsRefusedAndForceRemovesOnlyTheRecordingsFiles) {
  const fs::path dir = scratchDir("folder");
  RecordingOptions options;
  options.dir = dir;
  recordMovingDot(options, kTimerInputHz);
  ASSERT_TRUE(fs::exists(dir / "audio.wav"));
  {
    std::ofstream(dir / "notes.txt") << "mine";
    std::ofstream(dir / "frames" / "holiday.png") << "mine too";
  }
  VirtualClock clock;
  CgaAdapter adapter;
  SpeakerTimeline speaker;
  try {
    Recording again(options, adapter, speaker, clock);
    FAIL() << "a second recording went into the same folder";
  } catch (const RecordingError& error) {
    EXPECT_NE(std::string(error.what()).find("already holds a recording"), std::string::npos)
        << error.what();
  }
  options.replace = true;
  { Recording replacing(options, adapter, speaker, clock); }
  const auto left = readTree(dir);
  const std::map<std::string, std::string> expected = {
      {"audio.wav", left.contains("audio.wav") ? left.at("audio.wav") : ""},
      {"keys.txt", ""},
      {"notes.txt", "mine"},
      {"frames/holiday.png", "mine too"}};
  EXPECT_EQ(left, expected) << "only the new, empty WAV and key log and the files that were not "
                               "the recording's may be left";
  fs::remove_all(dir);
}

// Links planted in the recording's folder lead outside it: whatever the run does, the files
// outside are the same bytes afterwards and nothing new appears there.
struct PlantedLinkCase {
  const char* what;
  void (*plant)(const fs::path& dir, const fs::path& outside);
  bool replace;
  bool refused;  // the recording does not start
};

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const PlantedLinkCase kPlantedLinkCases[] = {
    {"frames/ a link to a folder of photos named like frames, with --force",
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(dir);
       writeText(outside / "00000000.png", "photo one");
       writeText(outside / "00000017.png.part", "photo two");
       fs::create_directory_symlink(outside, dir / "frames");
     },
     true, true},
    {"keys.txt.part a link to a file outside, while keys are typed",
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(dir / "frames");
       writeText(outside / "precious.txt", "precious");
       fs::create_symlink(outside / "precious.txt", dir / "keys.txt.part");
     },
     false, false},
    {"audio.wav a dangling link to a name outside",
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(dir);
       fs::create_symlink(outside / "made.wav", dir / "audio.wav");
     },
     false, true},
    {"audio.wav a link to a file outside, with --force",
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(dir);
       writeText(outside / "song.wav", "a song");
       fs::create_symlink(outside / "song.wav", dir / "audio.wav");
     },
     true, true},
    {"a frame's name and its .part links to files outside, with --force",
     [](const fs::path& dir, const fs::path& outside) {
       fs::create_directories(dir / "frames");
       writeText(outside / "a.txt", "first");
       writeText(outside / "b.txt", "second");
       fs::create_symlink(outside / "a.txt", dir / "frames" / "00000000.png");
       fs::create_symlink(outside / "b.txt", dir / "frames" / "00000016.png.part");
     },
     true, false},
};

TEST(RecordingFolder, APlantedLinkNeverLetsTheRecordingTouchAFileOutsideItsFolder) {
  for (const PlantedLinkCase& c : kPlantedLinkCases) {
    const fs::path root = scratchDir("planted");
    const fs::path dir = root / "recording";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    c.plant(dir, outside);
    const auto before = readTree(outside);
    RecordingOptions options;
    options.dir = dir;
    options.replace = c.replace;
    bool refused = false;
    try {
      VirtualClock clock;
      CgaAdapter adapter(AdapterKind::Color, 6);
      SpeakerTimeline speaker;
      Recording recording(options, adapter, speaker, clock);
      recording.start();
      clock.scheduler().scheduleAt(kDisplayRefreshCounts * 2, [&](MachineTime) {
        recording.keyTyped(PcKey{'a', 0x1E});
        CgaAdapter::Edit(adapter).setPixel(1, 1, 1);
      });
      clock.waitUntil(kTimerInputHz / 2);
      const std::string line = recording.finish(clock.now());
      EXPECT_FALSE(recording.failed()) << c.what << ": " << line;
    } catch (const RecordingError& error) {
      refused = true;
      const std::string what = error.what();
      EXPECT_EQ(what.find('\n'), std::string::npos) << c.what << ": " << what;
    }
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_EQ(readTree(outside), before) << c.what;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(outside)) {
      ++entries;
    }
    EXPECT_EQ(entries, before.size()) << c.what << ": a file appeared outside the folder";
    if (!c.refused) {
      EXPECT_EQ(fs::symlink_status(dir / "keys.txt").type(), fs::file_type::regular) << c.what;
      EXPECT_EQ(fs::symlink_status(dir / "frames" / "00000000.png").type(), fs::file_type::regular)
          << c.what;
    }
    fs::remove_all(root);
  }
}

TEST(RecordingFolder, AFolderThatCannotBeMadeIsToldInOneLine) {
  VirtualClock clock;
  CgaAdapter adapter;
  SpeakerTimeline speaker;
  RecordingOptions options;
  options.dir = "/dev/null/recording";
  try {
    Recording recording(options, adapter, speaker, clock);
    FAIL() << "no error";
  } catch (const RecordingError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("/dev/null/recording"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace zanfly
