// DOS names for host directory entries. A host name that already is a DOS name keeps it, upper-
// cased ("readme.txt" shows as README.TXT); any other gets a shortened 8.3 name with "~1", "~2"
// ... that is unique within its directory ("Long File Name.text" shows as LONGFI~1.TEX).
// Characters that code page 437 cannot show or that DOS names cannot hold become "_"; leading
// dots are dropped (".profile" shows as PROFILE~1) and the last remaining dot starts the
// extension.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zanfly {

struct ShortName {
  std::string base;  // code page 437, 1 to 8 bytes ("." and ".." for those entries)
  std::string ext;   // code page 437, 0 to 3 bytes

  // "BASE.EXT", or "BASE" without an extension.
  std::string text() const;
  // The 12 columns of a DIR line: the base padded to 8, a space, the extension padded to 3.
  std::string padded() const;

  friend bool operator==(const ShortName&, const ShortName&) = default;
};

// Whether code page 437 byte `byte` may stand in a DOS name.
bool isDosNameByte(unsigned char byte);

// The DOS names of the entries `host_names` of one directory, in the same order. Names that
// are already DOS names are served first, in the order given, so that a shortened name never
// takes one of them; then the others get the lowest free "~N". Give the names in a fixed order
// (sorted) to get the same short names every time.
std::vector<ShortName> assignShortNames(const std::vector<std::string>& host_names);

// A name typed at the prompt (code page 437) in the form that ShortName::text() has, for
// comparing: upper-cased, a dot with nothing after it dropped.
std::string normaliseTypedName(std::string_view typed);

}  // namespace zanfly
