// Fuzz target for the drive-table message a command sends back: any bytes are a table or
// nothing, and a table read is written and read again as the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/dos_drives.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto table =
      zanfly::parseDriveTable(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!table) {
    return 0;
  }
  const std::string once = zanfly::serializeDriveTable(*table);
  const auto again = zanfly::parseDriveTable(once);
  if (!again || zanfly::serializeDriveTable(*again) != once) {
    __builtin_trap();
  }
  return 0;
}
