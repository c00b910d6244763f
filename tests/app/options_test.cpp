// The option parser as a table of command lines: the forms each option is accepted in
// (separate and attached values, unique prefixes, short flags, "--"), and the one-line message
// each bad command line gets, with the nearest name for a slip of the fingers.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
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
    {"BadDisplay", "--display=tv", "--display wants terminal, window, headless or web, not \"tv\""},
    {"MonoWithColorMode", "--adapter mono --startup-mode 3", "a mono adapter shows only mode 7"},
    {"KeysFromAFolder", "--keys @/tmp", "--keys @/tmp: is a folder, not a key script file"},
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

// A key script file is read as it streams in: a NUL or a control byte in a bad item is shown
// escaped, with all of the item after it.
TEST(KeysFile, ABadItemIsToldWholeWithItsControlBytesEscaped) {
  const std::string path = ::testing::TempDir() + "zanfly-keys-with-nul.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "1:a\n2:b";
    out.write("\0", 1);
    out << "\x1b]2;x\x07tail\n";
  }
  try {
    parseOptions({"--keys", "@" + path});
    FAIL() << "accepted";
  } catch (const OptionError& error) {
    EXPECT_EQ(std::string(error.what()),
              "--keys: unknown key name \"b\\x00\\x1B]2;x\\x07tail\" in key script item "
              "\"2:b\\x00\\x1B]2;x\\x07tail\"");
  }
  std::remove(path.c_str());
}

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

// The lines of the manual page's section `name`, up to the next section.
std::vector<std::string> manSection(const std::string& man, const std::string& name) {
  std::istringstream in(man);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH " + name;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The names a section's entries stand for: the bold words of the line after each ".TP".
std::set<std::string> manEntries(const std::vector<std::string>& section) {
  std::set<std::string> names;
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i] != ".TP") {
      continue;
    }
    static const std::regex kWord(R"([A-Za-z0-9_+]+)");
    const std::string& entry = section[i + 1];
    const std::string words = entry.substr(entry.find(' ') + 1);
    for (std::sregex_iterator it(words.begin(), words.end(), kWord), end; it != end; ++it) {
      names.insert(it->str());
    }
  }
  return names;
}

// The environment variables the program's own sources read by name (the bundled interpreter,
// a program of its own, and the web edition, which runs in a browser, apart); COMSPEC from the
// DOS environment the program is given.
std::set<std::string> variablesReadBySources() {
  std::set<std::string> names{"COMSPEC"};
  static const std::regex kRead(R"re((?:getenv|environment)\("([A-Z_]+)"\))re");
  static const std::regex kList(R"re(for \(const char\* name : \{([^}]*)\}\))re");
  static const std::regex kQuoted(R"re("([A-Z_]+)")re");
  const std::filesystem::path src = std::filesystem::path(ZANFLY_PROJECT_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string path = entry.path().generic_string();
    if (entry.path().extension() != ".cpp" || path.find("/src/command/") != std::string::npos ||
        path.find("/src/host/web/") != std::string::npos) {
      continue;
    }
    const std::string text =
        readSource(entry.path().lexically_relative(ZANFLY_PROJECT_SOURCE_DIR).string());
    for (std::sregex_iterator it(text.begin(), text.end(), kRead), end; it != end; ++it) {
      names.insert((*it)[1].str());
    }
    for (std::sregex_iterator it(text.begin(), text.end(), kList), end; it != end; ++it) {
      const std::string list = (*it)[1].str();
      for (std::sregex_iterator q(list.begin(), list.end(), kQuoted); q != end; ++q) {
        names.insert((*q)[1].str());
      }
    }
  }
  return names;
}

TEST(ManPage, EnvironmentNamesEachVariableTheProgramReadsAndNoOther) {
  const std::set<std::string> documented =
      manEntries(manSection(readSource("docs/zanfly.1.in"), "ENVIRONMENT"));
  const std::set<std::string> read = variablesReadBySources();
  ASSERT_TRUE(read.count("TERM") == 1 && read.count("DISPLAY") == 1) << "the scan found nothing";
  for (const std::string& name : read) {
    EXPECT_EQ(documented.count(name), 1U) << name << " is read but not in ENVIRONMENT";
  }
  // The libraries' own variables that decide what zanfly does.
  const std::set<std::string> libraries{"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"};
  for (const std::string& name : documented) {
    EXPECT_TRUE(read.count(name) == 1 || libraries.count(name) == 1)
        << name << " is in ENVIRONMENT but nothing reads it";
  }
}

TEST(ManPage, ExitStatusListsTheStatusesTheHelpGives) {
  const auto section = manSection(readSource("docs/zanfly.1.in"), "EXIT STATUS");
  EXPECT_EQ(manEntries(section), (std::set<std::string>{"0", "1", "2", "128+N"}));
  std::string text;
  for (const auto& line : section) {
    text += line + "\n";
  }
  // A display that cannot be used ends with 2, as a bad option does (Launcher tests run both).
  EXPECT_NE(text.find("a display that cannot be used"), std::string::npos) << text;
  EXPECT_NE(usageText().find("2 for bad options or a display that cannot be used"),
            std::string::npos);
}

}  // namespace
}  // namespace zanfly
