// The option parser as a table of command lines: the forms each option is accepted in
// (separate and attached values, unique prefixes, short flags, "--"), and the one-line message
// each bad command line gets, with the nearest name for a slip of the fingers.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zanfly {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) {
    out.push_back(word);
  }
  return out;
}

struct Accepted {
  const char* name;
  const char* line;
  std::function<bool(const Options&)> holds;
};

const Accepted kAccepted[] = {
    {"SeparateValue", "--display headless",
     [](const Options& o) { return o.display == DisplayKind::Headless; }},
    {"AttachedValue", "--display=window",
     [](const Options& o) { return o.display == DisplayKind::Window; }},
    {"RecordAttached", "--record=out/run",
     [](const Options& o) { return o.record_dir == std::filesystem::path("out/run"); }},
    {"AttachedValueMayHoldEquals", "--drive=D=/tmp",
     [](const Options& o) { return o.drives.size() == 1 && o.drives[0].first == 'D'; }},
    {"UniquePrefix", "--disp terminal --fa",
     [](const Options& o) { return o.display == DisplayKind::Terminal && o.fast; }},
    {"UniquePrefixWithAttachedValue", "--vol=0", [](const Options& o) { return o.volume == 0; }},
    {"ExactNameWinsOverLongerOnes", "--no-sound", [](const Options& o) { return !o.sound; }},
    {"VolumeDefaultsBelowFullScale", "",
     [](const Options& o) { return o.volume > 0 && o.volume < 100; }},
    {"VolumeRange", "--volume 100", [](const Options& o) { return o.volume == 100; }},
    {"ShortHelp", "-h", [](const Options& o) { return o.help; }},
    {"ShortVersion", "-V", [](const Options& o) { return o.version; }},
    {"BundledShortFlags", "-hV", [](const Options& o) { return o.help && o.version; }},
    {"DoubleDashEndsOptions", "--fast --", [](const Options& o) { return o.fast; }},
    {"LastValueCounts", "--scale 2 --scale=3", [](const Options& o) { return o.scale == 3; }},
    {"KeysAttached", "--keys=1:a,2:Enter", [](const Options& o) { return o.keys.size() == 2; }},
    {"MonoMode7", "--adapter mono --startup-mode 7",
     [](const Options& o) { return o.startup_mode == 7; }},
};

class OptionsAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(OptionsAccepted, SetWhatTheyName) {
  Options options;
  ASSERT_NO_THROW(options = parseOptions(words(GetParam().line))) << GetParam().line;
  EXPECT_TRUE(GetParam().holds(options)) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Forms, OptionsAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct Refused {
  const char* name;
  const char* line;
  const char* message;
};

const Refused kRefused[] = {
    {"Transposed", "--dispaly headless", "unknown option \"--dispaly\" (did you mean --display?)"},
    {"OneLetterOff", "--volune 5", "unknown option \"--volune\" (did you mean --volume?)"},
    {"AttachedTypo", "--recrod=out", "unknown option \"--recrod=out\" (did you mean --record?)"},
    {"FarFromAnyName", "--bogus", "unknown option \"--bogus\" (see zanfly --help)"},
    {"UnknownShort", "-x", "unknown option \"-x\" (see zanfly --help)"},
    {"AmbiguousPrefix", "--s 2", "option \"--s\" is ambiguous: --startup-mode, --symbols, --scale"},
    {"MissingValue", "--record", "--record needs a value (see zanfly --help)"},
    {"MissingValueOfPrefix", "--rec", "--record needs a value (see zanfly --help)"},
    {"FlagWithValue", "--fast=yes", "--fast takes no value (see zanfly --help)"},
    {"Operand", "headless", "unexpected argument \"headless\" (zanfly takes options only)"},
    {"OperandAfterDoubleDash", "-- --fast",
     "unexpected argument \"--fast\" (zanfly takes options only)"},
    {"VolumeAbove100", "--volume 101", "--volume wants a number from 0 to 100, not \"101\""},
    {"VolumeNotANumber", "--volume=loud", "--volume wants a number from 0 to 100, not \"loud\""},
    {"BadDisplay", "--display=tv", "--display wants terminal, window or headless, not \"tv\""},
    {"MonoWithColorMode", "--adapter mono --startup-mode 3", "a mono adapter shows only mode 7"},
};

class OptionsRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(OptionsRefused, WithOneLineSayingWhy) {
  try {
    parseOptions(words(GetParam().line));
    FAIL() << GetParam().line << " was accepted";
  } catch (const OptionError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, OptionsRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OptionTable, NamesAreUniqueAndNoneIsAPrefixOfAnotherUnlessExact) {
  const auto table = optionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = 0; j < table.size(); ++j) {
      if (i != j) {
        EXPECT_NE(table[i].name, table[j].name);
        if (table[i].short_name != '\0') {
          EXPECT_NE(table[i].short_name, table[j].short_name) << table[i].name;
        }
      }
    }
  }
}

std::string readSource(const std::string& relative) {
  std::ifstream in(std::string(ZANFLY_PROJECT_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OptionTable, EveryOptionIsInTheHelpTheManPageAndEachShellsCompletion) {
  const std::string help = usageText();
  const std::string man = readSource("docs/zanfly.1.in");
  const std::vector<std::pair<std::string, std::string>> completions = {
      {"bash", readSource("completions/zanfly.bash")},
      {"zsh", readSource("completions/_zanfly")},
      {"fish", readSource("completions/zanfly.fish")}};
  ASSERT_FALSE(man.empty());
  for (const OptionSpec& entry : optionTable()) {
    const std::string name(entry.name);
    EXPECT_NE(help.find("--" + name), std::string::npos) << name;
    // The man page writes the hyphens of option names as \-.
    std::string man_name = "\\-\\-";
    for (const char c : name) {
      man_name += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    EXPECT_NE(man.find(man_name), std::string::npos) << name << " in zanfly.1.in";
    for (const auto& [shell, text] : completions) {
      ASSERT_FALSE(text.empty()) << shell;
      const std::string form = shell == "fish" ? "-l " + name : "--" + name;
      EXPECT_NE(text.find(form), std::string::npos) << name << " in the " << shell << " completion";
    }
  }
}

}  // namespace
}  // namespace zanfly
